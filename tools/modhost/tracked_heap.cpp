#include "tracked_heap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>

#include "page_size.h"

namespace modhost {

namespace {

// Fresh blocks are filled with this, so code that relies on zeroed memory
// from kmalloc shows it.
constexpr int kFreshFill = 0xA5;

std::string pointer_text(const void *p) {
  char text[24];
  snprintf(text, sizeof text, "0x%08lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// A block whose last byte is the last byte before an inaccessible page.
void *guarded_allocation(uint32_t size, Block *block) {
  const size_t page = page_size();
  const uint64_t data_pages = (static_cast<uint64_t>(size) + page - 1) / page;
  const uint64_t total = (data_pages + 1) * page;
  if (total > SIZE_MAX) return nullptr;
  void *mapping = mmap(nullptr, static_cast<size_t>(total), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  uint8_t *guard = static_cast<uint8_t *>(mapping) + data_pages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(mapping, static_cast<size_t>(total));
    return nullptr;
  }
  block->mapping = mapping;
  block->mapping_size = static_cast<size_t>(total);
  return guard - size;
}

}  // namespace

void *Heap::allocate(uint32_t size, bool from_module) {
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
  void *p = guard ? guarded_allocation(size, &block) : malloc(size);
  if (p == nullptr) {
    ++stats.failed;
    return nullptr;
  }
  if (fresh_fill) memset(p, kFreshFill, size);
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
  const uintptr_t key = reinterpret_cast<uintptr_t>(p);
  auto it = live.find(key);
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
  if (block.mapping != nullptr) {
    munmap(block.mapping, block.mapping_size);  // later use of the block faults too
  } else {
    free(p);
  }
}

bool Heap::is_live_block(const void *p, uint32_t size) const {
  auto it = live.find(reinterpret_cast<uintptr_t>(p));
  return it != live.end() && it->second.size == size;
}

std::vector<uint32_t> Heap::live_sizes() const {
  std::vector<const Block *> blocks;
  for (const auto &entry : live) blocks.push_back(&entry.second);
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
