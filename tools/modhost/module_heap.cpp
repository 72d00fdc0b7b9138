// The one module heap of this process behind the kmalloc and kfree services,
// and the host side's view of it (statistics, leak lists, failure injection,
// guard pages). The heap as a data structure, which the fuzz build uses
// without the rest of modhost, is tracked_heap.cpp.
#include <malloc.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fault_places.h"
#include "modhost_services.h"
#include "page_size.h"
#include "service_functions.h"
#include "tracked_heap.h"

namespace modhost {

Heap &module_heap() {
  static Heap *instance = new Heap();  // never destroyed: modules may outlive statics
  return *instance;
}

HeapStats heap_stats() { return module_heap().stats; }

std::vector<std::string> take_heap_errors() {
  module_heap().check_quarantine();
  std::vector<std::string> errors;
  errors.swap(module_heap().errors);
  return errors;
}

void fail_kmalloc_at(uint32_t n) { module_heap().fail_at_call(n); }
void fail_all_kmalloc(bool fail) { module_heap().fail_all = fail; }

void set_guard_pages(bool on) { module_heap().guard = on; }
void set_fresh_fill(bool on) { module_heap().fresh_fill = on; }
void set_second_fill(bool on) { module_heap().second_fill = on; }
void use_timing_heap() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  set_fresh_fill(false);
  set_quarantine(false);
  module_heap().own_pages = false;
}
void set_quarantine(bool on) {
  if (!on) module_heap().empty_quarantine();
  module_heap().quarantine = on;
}

std::vector<uint32_t> live_block_sizes() { return module_heap().live_sizes(); }

uint32_t release_live_blocks() {
  Heap &heap = module_heap();
  uint32_t released = 0;
  while (!heap.live.empty()) {
    heap.release(reinterpret_cast<void *>(heap.live.begin()->first));
    ++released;
  }
  return released;
}

bool is_live_block(const void *p, uint32_t size) { return module_heap().is_live_block(p, size); }

bool heap_place(uintptr_t address, std::string *name) {
  const Heap &h = module_heap();
  const std::string freed = h.freed_place(address);
  if (!freed.empty()) {
    *name = freed;
    return true;
  }
  auto it = h.live.upper_bound(address);
  if (it == h.live.begin()) return false;
  --it;
  const Block &block = it->second;
  const std::string label = "block#" + std::to_string(block.sequence);
  const uintptr_t start = it->first;
  if (address - start < block.size || address == start) {  // a 0-byte block has its start
    *name = with_offset(label, address - start);
    return true;
  }
  // A block in pages of its own knows what lies after it: the rest of its
  // last page, then its guard page.
  if (block.mapping != nullptr) {
    const uintptr_t mapping_end = reinterpret_cast<uintptr_t>(block.mapping) + block.mapping_size;
    if (address >= mapping_end) return false;
    *name = beside_text(label, start, block.size, address) + ", its guard page";
    return true;
  }
  if (block.pages == nullptr) return false;
  const uintptr_t pages_end = reinterpret_cast<uintptr_t>(block.pages) + block.pages_size;
  if (address >= pages_end) return false;  // before the block: the block below names it
  *name = beside_text(label, start, block.size, address) +
          (address >= pages_end - page_size() ? ", its guard page" : "");
  return true;
}

void *host_kmalloc(uint32_t size) { return module_heap().allocate(size, false); }
void host_kfree(void *block) { module_heap().release(block); }

void reset_heap_counters() {
  Heap &h = module_heap();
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
  MODHOST_SERVICE_SCOPE;
  ++modhost::service_counts().kmalloc;
  return modhost::module_heap().allocate(size, true);
}

extern "C" void modhost_service_kfree(void *block) {
  MODHOST_SERVICE_SCOPE;
  ++modhost::service_counts().kfree;
  modhost::module_heap().release(block);
}
