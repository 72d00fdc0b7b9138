// The few privileged x86 instructions the kernel uses, as inline functions.
#pragma once

#include <stdint.h>

namespace cpu {

constexpr uint32_t kCr0Mp = 1u << 1;   // WAIT/FWAIT honours TS
constexpr uint32_t kCr0Em = 1u << 2;   // x87 instructions raise #NM, SSE/MMX #UD
constexpr uint32_t kCr0Ts = 1u << 3;   // the next FPU use raises #NM
constexpr uint32_t kCr0Wp = 1u << 16;  // ring 0 cannot write read-only pages
constexpr uint32_t kCr0Pg = 1u << 31;
constexpr uint32_t kCr4Pae = 1u << 5;
// While this is clear, SSE instructions raise #UD.
constexpr uint32_t kCr4Osfxsr = 1u << 9;
constexpr uint32_t kMsrEfer = 0xC0000080;
// Without it, bit 63 of a PAE page table entry is reserved and no page can be marked no-execute.
constexpr uint32_t kEferNxe = 1u << 11;
constexpr uint32_t kEflagsIf = 1u << 9;

inline void outb(uint16_t port, uint8_t value) {
  // "Nd" lets a constant port below 256 be encoded in the instruction; any other port goes through
  // DX.
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
inline uint8_t inb(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}
inline void outl(uint16_t port, uint32_t value) {
  asm volatile("outl %0, %1" : : "a"(value), "Nd"(port));
}
inline void outw(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}
inline uint16_t inw(uint16_t port) {
  uint16_t value;
  asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}
inline uint32_t inl(uint16_t port) {
  uint32_t value;
  asm volatile("inl %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline uint32_t cr0() {
  uint32_t v;
  asm volatile("mov %%cr0, %0" : "=r"(v));
  return v;
}
// The memory clobber keeps the compiler from moving memory accesses across the write, which can
// change how they are translated or protected.
inline void set_cr0(uint32_t v) { asm volatile("mov %0, %%cr0" : : "r"(v) : "memory"); }
// Holds the linear address of the latest page fault; a further fault overwrites it.
inline uint32_t cr2() {
  uint32_t v;
  asm volatile("mov %%cr2, %0" : "=r"(v));
  return v;
}
inline uint32_t cr3() {
  uint32_t v;
  asm volatile("mov %%cr3, %0" : "=r"(v));
  return v;
}
// Loading CR3, even with the value it already has, drops the non-global TLB entries.
inline void set_cr3(uint32_t v) { asm volatile("mov %0, %%cr3" : : "r"(v) : "memory"); }
inline uint32_t cr4() {
  uint32_t v;
  asm volatile("mov %%cr4, %0" : "=r"(v));
  return v;
}
inline void set_cr4(uint32_t v) { asm volatile("mov %0, %%cr4" : : "r"(v) : "memory"); }

inline uint64_t rdmsr(uint32_t msr) {
  uint32_t lo, hi;
  asm volatile("rdmsr" : "=a"(lo), "=d"(hi) : "c"(msr));
  // The CPU returns the high half in EDX and the low half in EAX: hi 1 and lo 2 give 0x100000002.
  return (static_cast<uint64_t>(hi) << 32) | lo;
}
inline void wrmsr(uint32_t msr, uint64_t v) {
  asm volatile("wrmsr"
               :
               : "c"(msr), "a"(static_cast<uint32_t>(v)), "d"(static_cast<uint32_t>(v >> 32)));
}

inline void cpuid(uint32_t leaf, uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d) {
  // ECX is set to 0 because some leaves take a subleaf number from it.
  asm volatile("cpuid" : "=a"(*a), "=b"(*b), "=c"(*c), "=d"(*d) : "a"(leaf), "c"(0));
}

// Needed after changing a mapped page's table entry, since the CPU may go on using the old
// translation from its TLB.
inline void invlpg(uint32_t address) { asm volatile("invlpg (%0)" : : "r"(address) : "memory"); }

inline uint32_t eflags() {
  uint32_t v;
  asm volatile("pushfl; popl %0" : "=r"(v));
  return v;
}
inline void cli() { asm volatile("cli" ::: "memory"); }
inline void sti() { asm volatile("sti" ::: "memory"); }
[[noreturn]] inline void halt_forever() {
  // An NMI can wake the CPU even with interrupts off, so the loop halts it again.
  for (;;) asm volatile("cli; hlt");
}

// Interrupts off for the lifetime of the guard, restored as they were: the
// heap and the console are shared with the timer handler.
class IrqGuard {
 public:
  // The flags are read before cli; the other way round, the old interrupt state would be lost.
  IrqGuard() : flags_(eflags()) { cli(); }
  ~IrqGuard() {
    // In nested guards the inner one saw IF clear and leaves interrupts off, so only the guard
    // that turned them off turns them on again.
    if (flags_ & kEflagsIf) sti();
  }
  IrqGuard(const IrqGuard &) = delete;
  IrqGuard &operator=(const IrqGuard &) = delete;

 private:
  uint32_t flags_;
};

}  // namespace cpu
