// The modules' kmalloc/kfree: a first-fit heap over one region, each block
// behind a header that records its size and the caller that allocated it.
// kfree checks the pointer against the chain of blocks, so a double free or
// a pointer the heap never handed out ends the boot with a report naming the
// caller; blocks still live when the modules are gone are reported as leaks.
// Freed blocks are held back, poisoned, in a bounded quarantine: a write
// after kfree ends the boot when the block leaves it or at the leak report.
#pragma once

#include <stdint.h>

namespace heap {

void init(uint32_t start, uint32_t end);
void *allocate(uint32_t size, uint32_t caller);
void release(void *block, uint32_t caller);

// The n-th allocation from now (1 = the next) is refused; 0 = off.
void fail_at(uint32_t n);
// Fresh blocks are handed out as they are (off, the default) or filled with
// 0x5A (on): output that changes between the two comes from bytes the module
// never wrote.
void set_second_fill(bool on);
uint32_t live_blocks();
// Checks the held blocks, then reports every live block (size and caller);
// returns how many there were.
uint32_t report_leaks();

}  // namespace heap
