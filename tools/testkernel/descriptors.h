// Segments, task state segments and the interrupt table. Exceptions arrive
// through interrupt gates, except #PF and #DF: those are task gates, so a
// fault on an exhausted stack (the guard page below a module call stack) is
// handled on a stack of its own instead of ending in a triple fault.
#pragma once

#include <stdint.h>

namespace descriptors {

struct Tss {
  uint16_t link, reserved0;
  uint32_t esp0;
  uint16_t ss0, reserved1;
  uint32_t esp1;
  uint16_t ss1, reserved2;
  uint32_t esp2;
  uint16_t ss2, reserved3;
  uint32_t cr3, eip, eflags, eax, ecx, edx, ebx, esp, ebp, esi, edi;
  uint16_t es, reserved4, cs, reserved5, ss, reserved6, ds, reserved7, fs, reserved8, gs, reserved9,
      ldt, reserved10, trap, iomap;
};
static_assert(sizeof(Tss) == 104, "i386 TSS layout");

constexpr uint8_t kTimerVector = 0x20;

// Loads the GDT, the task register and the IDT. cr3 goes into every TSS:
// a task switch loads CR3 from the new task's TSS.
void init(uint32_t cr3);

// Where a task-gate fault left the interrupted state.
const Tss &interrupted_state();

}  // namespace descriptors
