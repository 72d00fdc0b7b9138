// The test kernel's side of the sound drivers' platform header
// (drivers/platform.h): port I/O by the in/out instructions, device memory
// mapped uncached by paging::map_uncached, an identity map for DMA
// addresses, the play case's 1000 Hz tick and hlt, and report lines on the
// console with the kernel's "ring0: " in front.
#include <stdarg.h>

#include "cpu.h"
#include "drivers/platform.h"
#include "kprint.h"
#include "paging.h"
#include "pit.h"

extern "C" {

uint8_t drv_inb(uint16_t port) { return cpu::inb(port); }
uint16_t drv_inw(uint16_t port) { return cpu::inw(port); }
uint32_t drv_inl(uint16_t port) { return cpu::inl(port); }
void drv_outb(uint16_t port, uint8_t value) { cpu::outb(port, value); }
void drv_outw(uint16_t port, uint16_t value) { cpu::outw(port, value); }
void drv_outl(uint16_t port, uint32_t value) { cpu::outl(port, value); }

volatile void *drv_map_mmio(uint64_t physical, uint32_t bytes) {
  return paging::map_uncached(physical, bytes);
}

uint8_t drv_read8(volatile void *reg) { return *static_cast<volatile uint8_t *>(reg); }
uint16_t drv_read16(volatile void *reg) { return *static_cast<volatile uint16_t *>(reg); }
uint32_t drv_read32(volatile void *reg) { return *static_cast<volatile uint32_t *>(reg); }
void drv_write8(volatile void *reg, uint8_t value) {
  *static_cast<volatile uint8_t *>(reg) = value;
}
void drv_write16(volatile void *reg, uint16_t value) {
  *static_cast<volatile uint16_t *>(reg) = value;
}
void drv_write32(volatile void *reg, uint32_t value) {
  *static_cast<volatile uint32_t *>(reg) = value;
}

// RAM is identity-mapped (paging.h): a virtual address is the physical one.
uint64_t drv_virt_to_phys(const void *address) { return reinterpret_cast<uint32_t>(address); }

// The play case runs the PIT at 1000 Hz, so a tick is a millisecond.
uint32_t drv_ms(void) { return pit::ticks(); }
void drv_sleep_tick(void) { pit::wait_for_interrupt(); }

void drv_print(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  kvsnprintf(line, sizeof(line), format, args);
  va_end(args);
  kprintf("ring0: %s", line);
}

}  // extern "C"
