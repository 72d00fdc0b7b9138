// What the kernel does when a module (or the kernel) faults: name the
// vector, the faulting instruction's place ("debug.o .text+0x12") and, for a
// page fault, the kind of access and what the address belongs to; then end
// the boot with a failing verdict. No fault is resumed.
#include <stdint.h>

#include "call_stack.h"
#include "cpu.h"
#include "descriptors.h"
#include "verdict.h"
#include "watchdog.h"
#include "where.h"

namespace {

struct TrapFrame {
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;  // pushal
  uint32_t vector, error;
  uint32_t eip, cs, eflags;  // pushed by the CPU
};

const char *vector_name(uint32_t v) {
  switch (v) {
    case 0:
      return "#DE (divide error)";
    case 1:
      return "#DB (debug)";
    case 2:
      return "NMI";
    case 3:
      return "#BP (breakpoint)";
    case 4:
      return "#OF (overflow)";
    case 5:
      return "#BR (bound range)";
    case 6:
      return "#UD (invalid opcode: SSE/MMX with CR0.EM set, or no such instruction)";
    case 7:
      return "#NM (device not available: x87 instruction with the FPU off)";
    case 8:
      return "#DF (double fault)";
    case 10:
      return "#TS (invalid TSS)";
    case 11:
      return "#NP (segment not present)";
    case 12:
      return "#SS (stack segment)";
    case 13:
      return "#GP (general protection)";
    case 14:
      return "#PF (page fault)";
    case 16:
      return "#MF (x87 error)";
    case 17:
      return "#AC (alignment check)";
    case 18:
      return "#MC (machine check)";
    case 19:
      return "#XM (SIMD error)";
    case 20:
      return "#VE (virtualization)";
  }
  return "(unexpected vector)";
}

constexpr uint32_t kPfPresent = 1u << 0;
constexpr uint32_t kPfWrite = 1u << 1;
constexpr uint32_t kPfFetch = 1u << 4;

const char *page_fault_kind(uint32_t error) {
  if (error & kPfFetch)
    return (error & kPfPresent) ? "instruction fetch from a no-execute page"
                                : "instruction fetch from an unmapped page";
  if (error & kPfWrite)
    return (error & kPfPresent) ? "write to a read-only page" : "write to an unmapped page";
  return "read of an unmapped page";
}

constexpr uint32_t kNmiVector = 2;

// The first fault being reported. A report names places by reading the
// module list and its sections; module code that wrecked those (a wild call
// into the kernel's page protection, in the mutation runs) makes the report
// fault too, which ends in a double fault: that one reports the first fault
// by its raw addresses instead of reading them again (it was a triple fault).
struct FirstFault {
  bool reporting;
  uint32_t vector, eip, address;
};
volatile FirstFault g_first = {false, 0, 0, 0};

void begin_report(uint32_t vector, uint32_t eip, uint32_t address) {
  if (g_first.reporting) return;
  g_first.vector = vector;
  g_first.eip = eip;
  g_first.address = address;
  g_first.reporting = true;
}

}  // namespace

extern "C" void trap_entry(const TrapFrame *frame) {
  if (frame->vector == kNmiVector) watchdog::nmi(frame->eip);
  begin_report(frame->vector, frame->eip, 0);
  char at[96];
  where::describe(frame->eip, at, sizeof(at));
  fatal("trap vector %u %s at %s, error code %u", frame->vector, vector_name(frame->vector), at,
        frame->error);
}

extern "C" void page_fault_task(uint32_t error) {
  const descriptors::Tss &t = descriptors::interrupted_state();
  const uint32_t address = cpu::cr2();
  begin_report(14, t.eip, address);
  char at[96], target[160];
  where::describe(t.eip, at, sizeof(at));
  if (call_stack::guard_hit(address, t.esp, target, sizeof(target)))
    fatal("%s, at %s", target, at);
  where::describe(address, target, sizeof(target));
  fatal("trap vector 14 #PF (page fault): %s %s at %s", page_fault_kind(error), target, at);
}

extern "C" void double_fault_task(uint32_t) {
  const descriptors::Tss &t = descriptors::interrupted_state();
  if (g_first.reporting)
    fatal("trap vector %u %s at %p (address %p), then a double fault at %p while reporting it: "
          "module code wrecked what the report reads",
          g_first.vector, vector_name(g_first.vector), reinterpret_cast<void *>(g_first.eip),
          reinterpret_cast<void *>(g_first.address), reinterpret_cast<void *>(t.eip));
  char at[96], stack[160];
  where::describe(t.eip, at, sizeof(at));
  if (call_stack::guard_hit(t.esp, t.esp, stack, sizeof(stack)))
    fatal("%s, at %s (double fault)", stack, at);
  fatal("trap vector 8 #DF (double fault) at %s, esp %p", at, reinterpret_cast<void *>(t.esp));
}
