#include "tracked_heap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>

#include "guard_map.h"
#include "page_size.h"

namespace modhost {

namespace {

// Fresh blocks are filled with this, so code that relies on zeroed memory
// from kmalloc shows it.
constexpr int kFreshFill = 0xA5;
// The second fill, every bit of it the other way: output that changes with
// the fill comes from bytes the module never wrote.
constexpr int kSecondFill = 0x5A;
// Freed plain blocks are filled with this; a changed byte is a write after
// kfree.
constexpr uint8_t kFreedPoison = 0xDF;
// The quarantine's bound: this many blocks or bytes (of blocks, or of
// mappings in guard mode), whichever comes first; a larger block goes back
// at once.
constexpr size_t kQuarantineBlocks = 64;
constexpr size_t kQuarantineBytes = 16u << 20;

// A guarded block counts with its whole mapping: with 4096-byte pages, a 1-byte block holds 8192
// bytes.
size_t held_bytes(const Block &block) {
  return block.mapping != nullptr ? block.mapping_size : block.size;
}

std::string heap_calls(uint64_t calls) {
  return std::to_string(calls) + (calls == 1 ? " heap call" : " heap calls");
}

std::string pointer_text(const void *p) {
  char text[24];
  snprintf(text, sizeof text, "0x%08lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// A block whose last byte is the last byte before an inaccessible page.
void *guarded_allocation(uint32_t size, Block *block) {
  GuardMap map;
  if (!map_guarded(size, Guards::kAfter, 0, &map)) return nullptr;
  block->mapping = map.mapping;
  block->mapping_size = map.mapping_size;
  return map.data_end() - size;
}

// Outside guard mode a block still gets pages of its own, away from the
// process heap, between two inaccessible pages: a module that writes past its block then
// cannot reach the C library's heap records or the host's own data kept there (the mutation runs
// met heap aborts in host code from exactly that). A sanitizer build keeps malloc, whose red zones
// catch the overrun at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnPages = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnPages = false;
#else
constexpr bool kOwnPages = true;
#endif
#else
constexpr bool kOwnPages = true;
#endif

void *plain_allocation(uint32_t size, bool own_pages, Block *block) {
  if (!kOwnPages || !own_pages) return malloc(size);
  // The block's pages between two inaccessible ones, so a write that runs
  // on past the block's pages, either way, faults rather than reach
  // whatever mapping lies next; a zero-byte block still gets a page.
  GuardMap map;
  if (!map_guarded(size == 0 ? page_size() : size, Guards::kBoth, 0, &map)) return nullptr;
  block->pages = map.mapping;
  block->pages_size = map.mapping_size;  // the guard pages included
  return map.data;
}

}  // namespace

void *Heap::allocate(uint32_t size, bool from_module) {
  ++clock;
  if (from_module) {
    ++calls_since_injection;
    const bool injected = fail_all || (fail_at != 0 && calls_since_injection == fail_at);
    if (injected || size > largest_block) {
      ++stats.failed;
      return nullptr;
    }
  }
  Block block;
  // malloc(0) still gives a unique block with no usable byte, so a sanitizer
  // catches a write into a zero-byte buffer.
  void *p = guard ? guarded_allocation(size, &block) : plain_allocation(size, own_pages, &block);
  if (p == nullptr) {
    ++stats.failed;
    return nullptr;
  }
  if (fresh_fill) memset(p, second_fill ? kSecondFill : kFreshFill, size);
  block.size = size;
  block.sequence = next_sequence++;
  const uintptr_t key = reinterpret_cast<uintptr_t>(p);
  live[key] = block;
  freed.erase(key);
  ++stats.allocations;
  ++stats.live_blocks;
  stats.live_bytes += size;
  return p;
}

void Heap::release(void *p) {
  if (p == nullptr) return;
  ++clock;
  const uintptr_t key = reinterpret_cast<uintptr_t>(p);
  auto it = live.find(key);
  // An address that is not the start of a live block, even one inside a block, is only recorded
  // and never reaches free.
  if (it == live.end()) {
    ++stats.bad_frees;
    if (freed.count(key) != 0) {
      errors.push_back("kfree: double free of " + pointer_text(p));
    } else {
      errors.push_back("kfree: " + pointer_text(p) + " was not returned by kmalloc");
    }
    return;
  }
  const Block block = it->second;
  live.erase(it);
  freed.insert(key);
  --stats.live_blocks;
  stats.live_bytes -= block.size;
  if (!quarantine || held_bytes(block) > kQuarantineBytes) {
    give_back(key, block);
    return;
  }
  if (block.mapping != nullptr) {
    mprotect(block.mapping, block.mapping_size, PROT_NONE);
  } else {
    memset(p, kFreedPoison, block.size);
  }
  quarantined[key] = FreedBlock{block, clock};
  quarantine_order.push_back(key);
  quarantine_bytes += held_bytes(block);
  // The oldest goes first: with small blocks, the 65th pushes out the first. The block just added
  // stays, since alone it is within both bounds.
  while (quarantine_order.size() > kQuarantineBlocks || quarantine_bytes > kQuarantineBytes)
    leave_quarantine(quarantine_order.front(), true);
}

void Heap::give_back(uintptr_t key, const Block &block) {
  if (block.mapping != nullptr) {
    munmap(block.mapping, block.mapping_size);  // later use of the block faults too
  } else if (block.pages != nullptr) {
    munmap(block.pages, block.pages_size);
  } else {
    free(reinterpret_cast<void *>(key));
  }
}

bool Heap::poison_intact(uintptr_t key, const FreedBlock &freed) {
  if (freed.block.mapping != nullptr) return true;  // inaccessible: a use faulted
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(key);
  uint32_t first = freed.block.size, changed = 0;
  for (uint32_t i = 0; i < freed.block.size; ++i) {
    if (bytes[i] == kFreedPoison) continue;
    if (changed++ == 0) first = i;
  }
  if (changed == 0) return true;
  char offset[16];
  snprintf(offset, sizeof offset, "0x%x", static_cast<unsigned>(first));
  errors.push_back("kfree: block#" + std::to_string(freed.block.sequence) + " (" +
                   std::to_string(freed.block.size) +
                   " bytes) was written after its kfree: " + std::to_string(changed) +
                   (changed == 1 ? " byte changed at +" : " bytes changed from +") + offset +
                   ", found " + heap_calls(clock - freed.freed_at) + " after its kfree");
  return false;
}

// key has to be a copy: callers pass quarantine_order.front(), which is erased here before
// give_back needs the address. check is false when the block has already been reported, so that it
// is not reported twice.
void Heap::leave_quarantine(uintptr_t key, bool check) {
  auto it = quarantined.find(key);
  if (it == quarantined.end()) return;
  const FreedBlock freed = it->second;
  if (check) poison_intact(key, freed);
  quarantined.erase(it);
  quarantine_order.erase(std::find(quarantine_order.begin(), quarantine_order.end(), key));
  quarantine_bytes -= held_bytes(freed.block);
  give_back(key, freed.block);
}

// Written blocks are collected first, since leaving the quarantine erases from the map being
// walked. They leave so that the next check does not report them again; intact ones stay.
void Heap::check_quarantine() {
  std::vector<uintptr_t> written;
  for (const auto &entry : quarantined) {
    if (!poison_intact(entry.first, entry.second)) written.push_back(entry.first);
  }
  for (uintptr_t key : written) leave_quarantine(key, false);
}

void Heap::empty_quarantine() {
  while (!quarantine_order.empty()) leave_quarantine(quarantine_order.front(), true);
}

std::string Heap::freed_place(uintptr_t address) const {
  // upper_bound finds the first block starting above address, so the one before it is the only
  // candidate. Its start matches even when its size is 0.
  auto it = quarantined.upper_bound(address);
  if (it == quarantined.begin()) return "";
  --it;
  const Block &block = it->second.block;
  if (address - it->first >= block.size && address != it->first) return "";
  std::string name = "block#" + std::to_string(block.sequence);
  if (address != it->first) {
    char offset[16];
    snprintf(offset, sizeof offset, "+0x%x", static_cast<unsigned>(address - it->first));
    name += offset;
  }
  // The kfree itself is the first of the calls counted.
  return name + ", freed " + heap_calls(clock - it->second.freed_at + 1) + " ago";
}

bool Heap::is_live_block(const void *p, uint32_t size) const {
  auto it = live.find(reinterpret_cast<uintptr_t>(p));
  return it != live.end() && it->second.size == size;
}

std::vector<uint32_t> Heap::live_sizes() const {
  std::vector<const Block *> blocks;
  for (const auto &entry : live) blocks.push_back(&entry.second);
  // live is ordered by address; sorting by sequence gives the order of allocation.
  std::sort(blocks.begin(), blocks.end(),
            [](const Block *a, const Block *b) { return a->sequence < b->sequence; });
  std::vector<uint32_t> sizes;
  for (const Block *block : blocks) sizes.push_back(block->size);
  return sizes;
}

void Heap::fail_at_call(uint32_t n) {
  fail_at = n;
  calls_since_injection = 0;
}

}  // namespace modhost
