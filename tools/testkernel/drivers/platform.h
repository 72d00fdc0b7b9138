/* What the sound drivers (pci.c, ac97.c, sb16.c, hda.c) need from the kernel
 * they run in: a kernel lifting them implements these functions once, and
 * the drivers call nothing else of it. Plain C99 with <stdint.h> and
 * <stddef.h> only; every function may also be a macro of the same name.
 *
 * The drivers poll: they take no interrupt and need no handler, only the
 * millisecond counter below advancing while they wait. */
#ifndef TAVRIK_DRIVERS_PLATFORM_H
#define TAVRIK_DRIVERS_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* x86 port I/O (in/out instructions). */
uint8_t drv_inb(uint16_t port);
uint16_t drv_inw(uint16_t port);
uint32_t drv_inl(uint16_t port);
void drv_outb(uint16_t port, uint8_t value);
void drv_outw(uint16_t port, uint16_t value);
void drv_outl(uint16_t port, uint32_t value);

/* Maps bytes of device memory (a PCI memory BAR) at a physical address,
 * uncached, and returns where the kernel sees it; NULL when it cannot. The
 * registers may lie above the RAM a kernel identity-maps (QEMU puts them
 * above 256 MiB), so a kernel without such a mapping needs a new one. */
volatile void *drv_map_mmio(uint64_t physical, uint32_t bytes);

/* One access of exactly this width to a register in a drv_map_mmio
 * mapping, in program order with the others (a volatile access through an
 * uncached mapping gives this on x86). */
uint8_t drv_read8(volatile void *reg);
uint16_t drv_read16(volatile void *reg);
uint32_t drv_read32(volatile void *reg);
void drv_write8(volatile void *reg, uint8_t value);
void drv_write16(volatile void *reg, uint16_t value);
void drv_write32(volatile void *reg, uint32_t value);

/* The physical address a device must be given for the byte at address,
 * through the kernel's own page tables (an identity-mapped kernel returns
 * the address). The drivers call it once per page of a buffer they hand to
 * DMA and split the buffer where the pages are not contiguous. */
uint64_t drv_virt_to_phys(const void *address);

/* A counter of milliseconds that may wrap, and a wait of about one of them:
 * hlt until the next timer interrupt of a 1000 Hz tick, or a 1 ms delay. */
uint32_t drv_ms(void);
void drv_sleep_tick(void);

/* One report line, printf-like; the drivers use only %s, %u, %x and
 * zero-padded widths of %x (%02x, %04x, %08x), and end each line with \n. */
void drv_print(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(__printf__, 1, 2)))
#endif
    ;

#ifdef __cplusplus
}
#endif

#endif
