#include "pit.h"

#include "cpu.h"
#include "descriptors.h"

namespace pit {
namespace {

constexpr uint16_t kMasterCommand = 0x20, kMasterData = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveData = 0xA1;
constexpr uint16_t kTimerChannel0 = 0x40, kTimerCommand = 0x43;
constexpr uint32_t kTimerInputHz = 1193182;
constexpr uint8_t kEndOfInterrupt = 0x20;

volatile uint32_t g_ticks = 0;
uint32_t g_rate = 0;  // ticks a second while started, else 0

}  // namespace

void init() {
  cpu::outb(kMasterCommand, 0x11);  // ICW1: edge triggered, cascade, ICW4 follows
  cpu::outb(kSlaveCommand, 0x11);
  cpu::outb(kMasterData, descriptors::kTimerVector);  // ICW2: IRQ0-7 at 0x20
  cpu::outb(kSlaveData, descriptors::kTimerVector + 8);
  cpu::outb(kMasterData, 0x04);  // ICW3: slave on IRQ2
  cpu::outb(kSlaveData, 0x02);
  cpu::outb(kMasterData, 0x01);  // ICW4: 8086 mode
  cpu::outb(kSlaveData, 0x01);
  cpu::outb(kMasterData, 0xFF);
  cpu::outb(kSlaveData, 0xFF);
}

void start(uint32_t hz) {
  g_rate = hz;
  const uint32_t divisor = (kTimerInputHz + hz / 2) / hz;
  cpu::outb(kTimerCommand, 0x34);  // channel 0, low then high byte, rate generator
  cpu::outb(kTimerChannel0, static_cast<uint8_t>(divisor));
  cpu::outb(kTimerChannel0, static_cast<uint8_t>(divisor >> 8));
  cpu::outb(kMasterData, 0xFE);  // IRQ0 only
}

void stop() {
  cpu::outb(kMasterData, 0xFF);
  g_rate = 0;
}

uint32_t rate() { return g_rate; }

void end_of_interrupt() { cpu::outb(kMasterCommand, kEndOfInterrupt); }

void count_tick() { g_ticks = g_ticks + 1; }

uint32_t ticks() { return g_ticks; }

// sti takes effect after the next instruction, so no interrupt can slip in
// between it and the hlt.
void wait_for_interrupt() { asm volatile("sti; hlt" ::: "memory"); }

}  // namespace pit
