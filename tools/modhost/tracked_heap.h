// The tracked heap behind a module's kmalloc and kfree: every live block is
// known with its size and allocation number, so frees of unknown pointers are
// reported instead of reaching the C library, leaks can be listed, and a
// check can ask whether (p, size) is exactly a live block. In guard mode each
// block gets its own mapping whose next page is inaccessible, with the
// block's last byte right before it. Freed blocks wait in a bounded
// quarantine before they go back: guarded ones made inaccessible (a later
// read or write faults, and the fault names the freed block), plain ones
// filled with a poison that is checked when they leave it and whenever the
// errors are taken. It depends on nothing else of the host,
// so the native fuzz build runs the module sources against this same heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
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
  // Outside guard mode, the block's own pages (null where blocks come from
  // malloc, under a sanitizer).
  void *pages = nullptr;
  size_t pages_size = 0;
};

// A freed block kept back from reuse; freed_at is the heap's clock then.
struct FreedBlock {
  Block block;
  uint64_t freed_at = 0;
};

struct Heap {
  std::map<uintptr_t, Block> live;
  std::map<uintptr_t, FreedBlock> quarantined;
  std::deque<uintptr_t> quarantine_order;  // oldest first
  size_t quarantine_bytes = 0;
  // Module and host kmalloc and kfree calls so far: how long ago a block was
  // freed is told in these.
  uint64_t clock = 0;
  std::set<uintptr_t> freed;  // released and not handed out again
  std::vector<std::string> errors;
  HeapStats stats;
  uint64_t next_sequence = 1;  // block#1 is the first block of the process
  uint32_t calls_since_injection = 0;
  uint32_t fail_at = 0;
  bool fail_all = false;
  bool guard = false;
  bool fresh_fill = true;
  bool second_fill = false;  // fresh blocks get the second pattern
  // Off for runs with a quarantine of their own (a sanitizer's) or none
  // wanted (the benchmark, which times reuse of warm blocks).
  bool quarantine = true;
  // Off: plain blocks come from malloc, whose freed memory is handed out
  // again warm as a kernel's kmalloc would (use_timing_heap); on, each gets
  // pages of its own between inaccessible ones.
  bool own_pages = true;
  // Policy: module requests above this many bytes get null, as from a
  // kernel short of memory (the fuzz build keeps its runs small this way).
  uint32_t largest_block = UINT32_MAX;

  // Module calls count towards failure injection and meet largest_block;
  // host-side calls do neither.
  void *allocate(uint32_t size, bool from_module);
  // Null is ignored, like the kernel's kfree; a double or foreign free is
  // counted and described in errors, and nothing is released.
  void release(void *p);
  // Checks the poison of every plain quarantined block, releasing the ones
  // written after their kfree with an error each.
  void check_quarantine();
  // Releases every quarantined block, checked first.
  void empty_quarantine();
  // "block#3+0x4, freed 2 heap calls ago" for an address inside a
  // quarantined block, else empty.
  std::string freed_place(uintptr_t address) const;
  // True when p is the start of a live block of exactly size bytes.
  bool is_live_block(const void *p, uint32_t size) const;
  // Sizes of the live blocks, oldest first.
  std::vector<uint32_t> live_sizes() const;
  // Makes the n-th module call from now fail (0: none) and restarts the count.
  void fail_at_call(uint32_t n);

 private:
  void give_back(uintptr_t key, const Block &block);
  // False, with an error, when a plain freed block's poison was written over.
  bool poison_intact(uintptr_t key, const FreedBlock &freed);
  void leave_quarantine(uintptr_t key, bool check);
};

// The process heap that modhost's kmalloc and kfree services use.
Heap &module_heap();

}  // namespace modhost
