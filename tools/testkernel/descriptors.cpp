/*
 * Builds the tables the CPU consults for segments, task switches and interrupts, and loads them.
 * The GDT and the task state segments come first, because the task gates in the IDT refer to them
 * by selector. Normal code runs under g_kernel_tss; a page or double fault taken there switches to
 * a TSS and stack of its own, and the CPU saves the interrupted registers in g_kernel_tss, where
 * interrupted_state() exposes them.
 */
#include "descriptors.h"

#include "boot_only.h"

extern "C" {
void page_fault_task_entry();
void double_fault_task_entry();
void irq0_stub();
#define DECLARE_TRAP(n) void trap_stub_##n();
DECLARE_TRAP(0)
DECLARE_TRAP(1)
DECLARE_TRAP(2) DECLARE_TRAP(3) DECLARE_TRAP(4) DECLARE_TRAP(5) DECLARE_TRAP(6) DECLARE_TRAP(7)
    DECLARE_TRAP(9) DECLARE_TRAP(10) DECLARE_TRAP(11) DECLARE_TRAP(12) DECLARE_TRAP(13)
        DECLARE_TRAP(16) DECLARE_TRAP(17) DECLARE_TRAP(18) DECLARE_TRAP(19) DECLARE_TRAP(20)
#undef DECLARE_TRAP
}

namespace descriptors {
namespace {

// A ring 0 GDT selector is the entry's index times 8, so 0x18 names g_gdt[3].
constexpr uint16_t kCodeSelector = 0x08;
constexpr uint16_t kDataSelector = 0x10;
constexpr uint16_t kKernelTss = 0x18;
constexpr uint16_t kPageFaultTss = 0x20;
constexpr uint16_t kDoubleFaultTss = 0x28;
constexpr uint32_t kTaskStackBytes = 8192;

constexpr uint8_t kVectorDoubleFault = 8;
constexpr uint8_t kVectorPageFault = 14;

uint64_t g_gdt[6];
struct IdtEntry {
  uint16_t offset_low, selector;
  uint8_t zero, type;
  uint16_t offset_high;
} g_idt[256];
static_assert(sizeof(IdtEntry) == 8, "IDT entry");

Tss g_kernel_tss, g_page_fault_tss, g_double_fault_tss;
alignas(16) uint8_t g_page_fault_stack[kTaskStackBytes];
alignas(16) uint8_t g_double_fault_stack[kTaskStackBytes];

struct __attribute__((packed)) TablePointer {
  uint16_t limit;
  uint32_t base;
};

// Scatters base and limit over the descriptor as the CPU expects: base 0, limit 0xFFFFF, access
// 0x9A and flags 0xC give 0x00CF9A000000FFFF.
uint64_t segment(uint32_t base, uint32_t limit, uint8_t access, uint8_t flags) {
  return (limit & 0xFFFFull) | (static_cast<uint64_t>(base & 0xFFFFFF) << 16) |
         (static_cast<uint64_t>(access) << 40) |
         (static_cast<uint64_t>((limit >> 16) & 0xF) << 48) |
         (static_cast<uint64_t>(flags & 0xF) << 52) | (static_cast<uint64_t>(base >> 24) << 56);
}

uint64_t tss_segment(const Tss &tss) {
  // 0x89 is a present, available 32-bit TSS; with flags 0 the limit counts bytes, here 103.
  return segment(reinterpret_cast<uint32_t>(&tss), sizeof(Tss) - 1, 0x89, 0x0);
}

void fault_task(Tss *tss, void (*entry)(), uint8_t *stack, uint32_t cr3) {
  tss->cr3 = cr3;
  tss->eip = reinterpret_cast<uint32_t>(entry);
  tss->eflags = 0x2;  // interrupts off
  // Stacks grow down, so the task starts at the end of its array.
  tss->esp = reinterpret_cast<uint32_t>(stack + kTaskStackBytes);
  tss->cs = kCodeSelector;
  tss->ss = tss->ds = tss->es = tss->fs = tss->gs = kDataSelector;
  // An offset beyond the segment limit means there is no I/O permission bitmap.
  tss->iomap = sizeof(Tss);
}

void interrupt_gate(uint8_t vector, void (*handler)()) {
  const uint32_t offset = reinterpret_cast<uint32_t>(handler);
  // 0x8E is a present 32-bit interrupt gate for ring 0; the CPU clears IF on entry.
  g_idt[vector] = {static_cast<uint16_t>(offset), kCodeSelector, 0, 0x8E,
                   static_cast<uint16_t>(offset >> 16)};
}

void task_gate(uint8_t vector, uint16_t tss_selector) {
  // A task gate has no offset: execution starts at the EIP held in the TSS.
  g_idt[vector] = {0, tss_selector, 0, 0x85, 0};
}

}  // namespace

BOOT_ONLY void init(uint32_t cr3) {
  g_gdt[0] = 0;
  g_gdt[1] = segment(0, 0xFFFFF, 0x9A, 0xC);  // code, ring 0, 4 GiB
  g_gdt[2] = segment(0, 0xFFFFF, 0x92, 0xC);  // data
  // A task switch does not save CR3, so it must be here before a fault task switches back.
  g_kernel_tss.cr3 = cr3;
  g_kernel_tss.iomap = sizeof(Tss);
  fault_task(&g_page_fault_tss, page_fault_task_entry, g_page_fault_stack, cr3);
  fault_task(&g_double_fault_tss, double_fault_task_entry, g_double_fault_stack, cr3);
  g_gdt[kKernelTss / 8] = tss_segment(g_kernel_tss);
  g_gdt[kPageFaultTss / 8] = tss_segment(g_page_fault_tss);
  g_gdt[kDoubleFaultTss / 8] = tss_segment(g_double_fault_tss);

  const TablePointer gdtr{sizeof(g_gdt) - 1, reinterpret_cast<uint32_t>(g_gdt)};
  // lgdt leaves the loaded segment registers as they were; the far jump reloads CS and the moves
  // reload the others.
  asm volatile(
      "lgdt %0\n"
      "ljmp %1, $1f\n"
      "1:\n"
      "mov %2, %%ds\n"
      "mov %2, %%es\n"
      "mov %2, %%fs\n"
      "mov %2, %%gs\n"
      "mov %2, %%ss\n"
      :
      : "m"(gdtr), "i"(kCodeSelector), "r"(static_cast<uint32_t>(kDataSelector))
      : "memory");
  // The first task switch saves the outgoing state in the TSS named by the task register, so this
  // must come before any such fault.
  asm volatile("ltr %0" : : "r"(kKernelTss));

  // The index is the vector. The null slots 8 and 14 get task gates below; 15 is reserved and
  // stays not present.
  void (*const traps[])() = {trap_stub_0,  trap_stub_1,  trap_stub_2,  trap_stub_3,  trap_stub_4,
                             trap_stub_5,  trap_stub_6,  trap_stub_7,  nullptr,      trap_stub_9,
                             trap_stub_10, trap_stub_11, trap_stub_12, trap_stub_13, nullptr,
                             nullptr,      trap_stub_16, trap_stub_17, trap_stub_18, trap_stub_19,
                             trap_stub_20};
  for (uint8_t v = 0; v < sizeof(traps) / sizeof(traps[0]); ++v)
    if (traps[v]) interrupt_gate(v, traps[v]);
  task_gate(kVectorDoubleFault, kDoubleFaultTss);
  task_gate(kVectorPageFault, kPageFaultTss);
  interrupt_gate(kTimerVector, irq0_stub);
  const TablePointer idtr{sizeof(g_idt) - 1, reinterpret_cast<uint32_t>(g_idt)};
  asm volatile("lidt %0" : : "m"(idtr));
}

const Tss &interrupted_state() { return g_kernel_tss; }

}  // namespace descriptors
