// Every module call runs on a 4 KiB stack with an unmapped guard page below
// it: one stack for a call made by the kernel, one for a call the timer
// handler makes while the first is running. Each stack is painted before the
// call and scanned after it, and the deepest use of every export is kept.
#pragma once

#include <stdint.h>

namespace call_stack {

constexpr uint32_t kStackBytes = 4096;

void init();

// Calls fn with `count` 32-bit arguments on the next free call stack and
// returns its EAX. module/symbol name the call in the stack marks and in an
// overflow report; they must stay valid.
uint32_t call(const char *module, const char *symbol, const void *fn, const uint32_t *args,
              uint32_t count);

// Stack bytes the last call that returned used.
uint32_t last_use();

// True when the address lies in a guard page; buf then holds the report:
// the running call ran past its stack's bottom or moved its stack pointer
// above its top ("stack overflow: ..."), read past its top with the stack
// pointer still inside, where arguments would be ("call stack: ..."), or hit
// another stack's guard, or reached the guard page above the kernel's own
// stack ("kernel stack: ...", a service told to run far past a record the
// kernel handed the call). esp is the stack pointer the call had.
bool guard_hit(uint32_t address, uint32_t esp, char *buf, uint32_t cap);

// True while a call at depth 0 is running (the timer handler's cue).
bool module_running();

// One line per export: "ring0: stack MODULE SYMBOL: N of 4096 bytes (C calls)".
void print_marks();

}  // namespace call_stack
