// The tracked module heap behind kmalloc and kfree. Every live block is
// known with its size, so frees of unknown pointers are caught and reported
// instead of reaching the C library, and leaks can be listed at unload.
// In guard mode each block gets its own mapping whose next page is
// inaccessible, with the block's last byte right before it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modhost.h"
#include "page_size.h"
#include "service_state.h"

namespace modhost {

namespace {

// Fresh blocks are filled with this, so code that relies on zeroed memory
// from kmalloc shows it.
constexpr int kFreshFill = 0xA5;

struct Block {
  uint32_t size = 0;
  uint64_t sequence = 0;    // allocation order, for leak reports
  void *mapping = nullptr;  // guard mode: the whole mapping, else null
  size_t mapping_size = 0;
};

struct Heap {
  std::map<uintptr_t, Block> live;
  std::set<uintptr_t> freed;  // released and not handed out again
  std::vector<std::string> errors;
  HeapStats stats;
  uint64_t next_sequence = 0;
  uint32_t calls_since_injection = 0;
  uint32_t fail_at = 0;
  bool fail_all = false;
  bool guard = false;
  bool fresh_fill = true;
};

Heap &heap() {
  static Heap *instance = new Heap();  // never destroyed: modules may outlive statics
  return *instance;
}

std::string pointer_text(const void *p) {
  char text[24];
  snprintf(text, sizeof text, "0x%08lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

bool injected_failure(Heap &h) {
  ++h.calls_since_injection;
  if (h.fail_all) return true;
  return h.fail_at != 0 && h.calls_since_injection == h.fail_at;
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

// Module calls count towards failure injection; host-side calls do not.
void *allocate(uint32_t size, bool from_module) {
  Heap &h = heap();
  if (from_module && injected_failure(h)) {
    ++h.stats.failed;
    return nullptr;
  }
  Block block;
  void *p = h.guard ? guarded_allocation(size, &block) : malloc(size == 0 ? 1 : size);
  if (p == nullptr) {
    ++h.stats.failed;
    return nullptr;
  }
  if (h.fresh_fill) memset(p, kFreshFill, size);
  block.size = size;
  block.sequence = h.next_sequence++;
  const uintptr_t key = reinterpret_cast<uintptr_t>(p);
  h.live[key] = block;
  h.freed.erase(key);
  ++h.stats.allocations;
  ++h.stats.live_blocks;
  h.stats.live_bytes += size;
  return p;
}

void release(void *p) {
  if (p == nullptr) return;  // like the kernel's kfree
  Heap &h = heap();
  const uintptr_t key = reinterpret_cast<uintptr_t>(p);
  auto it = h.live.find(key);
  if (it == h.live.end()) {
    ++h.stats.bad_frees;
    if (h.freed.count(key) != 0) {
      h.errors.push_back("kfree: double free of " + pointer_text(p));
    } else {
      h.errors.push_back("kfree: " + pointer_text(p) + " was not returned by kmalloc");
    }
    return;
  }
  const Block block = it->second;
  h.live.erase(it);
  h.freed.insert(key);
  --h.stats.live_blocks;
  h.stats.live_bytes -= block.size;
  if (block.mapping != nullptr) {
    munmap(block.mapping, block.mapping_size);  // later use of the block faults too
  } else {
    free(p);
  }
}

}  // namespace

HeapStats heap_stats() { return heap().stats; }

std::vector<std::string> take_heap_errors() {
  std::vector<std::string> errors;
  errors.swap(heap().errors);
  return errors;
}

void fail_kmalloc_at(uint32_t n) {
  heap().fail_at = n;
  heap().calls_since_injection = 0;
}

void fail_all_kmalloc(bool fail) { heap().fail_all = fail; }

void set_guard_pages(bool on) { heap().guard = on; }
void set_fresh_fill(bool on) { heap().fresh_fill = on; }

std::vector<uint32_t> live_block_sizes() {
  std::vector<const Block *> blocks;
  for (const auto &entry : heap().live) blocks.push_back(&entry.second);
  std::sort(blocks.begin(), blocks.end(),
            [](const Block *a, const Block *b) { return a->sequence < b->sequence; });
  std::vector<uint32_t> sizes;
  for (const Block *block : blocks) sizes.push_back(block->size);
  return sizes;
}

void *host_kmalloc(uint32_t size) { return allocate(size, false); }
void host_kfree(void *block) { release(block); }

void reset_heap_counters() {
  Heap &h = heap();
  h.errors.clear();
  h.stats.allocations = 0;
  h.stats.failed = 0;
  h.stats.bad_frees = 0;
  h.fail_at = 0;
  h.fail_all = false;
  h.calls_since_injection = 0;
}

}  // namespace modhost

extern "C" void *modhost_service_kmalloc(uint32_t size) {
  ++modhost::service_counts().kmalloc;
  return modhost::allocate(size, true);
}

extern "C" void modhost_service_kfree(void *block) {
  ++modhost::service_counts().kfree;
  modhost::release(block);
}
