// The tracked heap behind a module's kmalloc and kfree: every live block is
// known with its size and allocation number, so frees of unknown pointers are
// reported instead of reaching the C library, leaks can be listed, and a
// check can ask whether (p, size) is exactly a live block. In guard mode each
// block gets its own mapping whose next page is inaccessible, with the
// block's last byte right before it. It depends on nothing else of the host,
// so the native fuzz build runs the module sources against this same heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "modhost_services.h"

namespace modhost {

struct Block {
  uint32_t size = 0;
  uint64_t sequence = 0;    // allocation order: names the block in reports
  void *mapping = nullptr;  // guard mode: the whole mapping, else null
  size_t mapping_size = 0;
};

struct Heap {
  std::map<uintptr_t, Block> live;
  std::set<uintptr_t> freed;  // released and not handed out again
  std::vector<std::string> errors;
  HeapStats stats;
  uint64_t next_sequence = 1;  // block#1 is the first block of the process
  uint32_t calls_since_injection = 0;
  uint32_t fail_at = 0;
  bool fail_all = false;
  bool guard = false;
  bool fresh_fill = true;
  // Policy: module requests above this many bytes get null, as from a
  // kernel short of memory (the fuzz build keeps its runs small this way).
  uint32_t largest_block = UINT32_MAX;

  // Module calls count towards failure injection and meet largest_block;
  // host-side calls do neither.
  void *allocate(uint32_t size, bool from_module);
  // Null is ignored, like the kernel's kfree; a double or foreign free is
  // counted and described in errors, and nothing is released.
  void release(void *p);
  // True when p is the start of a live block of exactly size bytes.
  bool is_live_block(const void *p, uint32_t size) const;
  // Sizes of the live blocks, oldest first.
  std::vector<uint32_t> live_sizes() const;
  // Makes the n-th module call from now fail (0: none) and restarts the count.
  void fail_at_call(uint32_t n);
};

// The process heap that modhost's kmalloc and kfree services use.
Heap &module_heap();

}  // namespace modhost
