// The kernel services modhost offers modules, as the host side sees them:
// call counters, the console, abort, the tracked heap. Services are plain C
// functions, so their state is process-wide and shared by every module loaded
// at the same time.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "host_service_list.h"

namespace modhost {

// Calls of each service since the last reset_counts(), one counter per row
// of the service list.
struct ServiceCounts {
#define MODHOST_COUNTER(id, ...) uint32_t id = 0;
  HOST_SERVICE_LIST(MODHOST_COUNTER)
#undef MODHOST_COUNTER
  uint32_t divisions() const { return udivdi3 + umoddi3; }
};
ServiceCounts counts();
void reset_counts();

// Console: complete lines printed by modules, without their line feed, in
// order. Text after the last line feed is kept until one follows. A long
// console keeps its first and last thousand lines, with a line in between
// that counts those not kept ("[console: N lines not kept]"); a line keeps
// its first 8 KiB, with a note of how many bytes were not kept.
const std::vector<std::string> &console_lines();
// Returns the lines and clears them.
std::vector<std::string> take_console();
// Text after the last line feed; returns it and clears it.
std::string take_console_partial();
// When set, every line is also written to standard output as it completes,
// and so is every abort message, as "abort: MESSAGE".
void set_console_echo(bool echo);
bool console_echo();
// Echoes to `to` instead of standard output (null: standard output again).
void set_echo_stream(FILE *to);
// From now on every service call of a module loaded afterwards is written to
// `to` as one line, as it happens ("trace: kmalloc(132300) = block#1"); null
// turns it off for modules loaded afterwards. Modules loaded while it is off
// are bound to the plain services and pay nothing for it.
void set_trace(FILE *to);

// What abort does once it has recorded the message.
enum class AbortMode {
  kReturn,   // returns to the module, which goes on
  kEndLoad,  // unwinds out of init_module; the load then fails (outside
             // init_module abort returns, as with kReturn)
};
void set_abort_mode(AbortMode mode);
AbortMode abort_mode();
const std::vector<std::string> &abort_messages();
void clear_abort_messages();

// Tracked heap.
struct HeapStats {
  uint32_t live_blocks = 0;  // blocks allocated and not yet freed
  uint64_t live_bytes = 0;   // their requested sizes
  uint32_t allocations = 0;  // successful kmalloc calls
  uint32_t failed = 0;       // kmalloc calls answered with null
  uint32_t bad_frees = 0;    // double frees and frees of foreign pointers
};
HeapStats heap_stats();
// Messages about double and foreign frees, in order; cleared by the call.
std::vector<std::string> take_heap_errors();
// Makes the n-th kmalloc call from now (1 = the next one) return null; 0 turns
// injection off. Counting restarts with every call of this function.
void fail_kmalloc_at(uint32_t n);
// Makes every kmalloc call from now return null (true) or not (false).
void fail_all_kmalloc(bool fail);
// When on, every block ends exactly at an inaccessible page, so the first
// byte written or read past it faults.
void set_guard_pages(bool on);
// Fresh blocks are filled with a pattern (on by default) so output a module
// forgot to write shows; a kernel's kmalloc makes no such pass, so timing
// runs turn it off.
void set_fresh_fill(bool on);
// Fresh blocks get a second pattern (0x5A) instead of the usual one (0xA5),
// which differs from it in every bit: a module whose output changes with it
// reads memory it never wrote.
void set_second_fill(bool on);
// Freed blocks wait in a bounded quarantine before reuse (on by default), so
// a use after kfree is caught; off releases them at once.
void set_quarantine(bool on);
// The heap of a timing run, for good: blocks from malloc (not pages of
// their own between inaccessible ones), no fill, no quarantine, and freed
// memory kept in the process off mmap, so a block asked for again is handed
// out warm as by a kernel's kmalloc and a timed call does not time the page
// faults of fresh memory.
void use_timing_heap();
// Sizes of the blocks still live, for leak reports.
std::vector<uint32_t> live_block_sizes();
// True when p is the start of a live block of exactly size bytes.
bool is_live_block(const void *p, uint32_t size);
// Releases every live block; returns how many. For a test whose module call
// faulted, so what the call left cannot spill into the next case.
uint32_t release_live_blocks();

// Host-side access to the module heap, e.g. to release a buffer a module
// handed over (the same as the module calling kfree).
void *host_kmalloc(uint32_t size);
void host_kfree(void *block);

// Resets console, abort messages, counters (services and heap) and injection;
// frees nothing and keeps the modes (abort mode, guard pages, echo).
void reset_services();

// The services a module may import (contract/host_service_list.h keeps the list).
const std::vector<std::string> &service_names();

}  // namespace modhost
