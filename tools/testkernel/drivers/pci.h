/* PCI configuration space through the legacy ports 0xCF8/0xCFC: find a
 * function by vendor and device ID or by class, read its BARs, turn on
 * decoding and bus mastering. */
#ifndef TAVRIK_DRIVERS_PCI_H
#define TAVRIK_DRIVERS_PCI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct pci_function {
  uint8_t bus, slot, function;
};

#define PCI_COMMAND_IO 0x0001u
#define PCI_COMMAND_MEMORY 0x0002u
#define PCI_COMMAND_BUS_MASTER 0x0004u

/* Scan every bus, slot and function in order; 0 when none matches. */
int pci_find_id(uint16_t vendor, uint16_t device, struct pci_function *out);
int pci_find_class(uint8_t base_class, uint8_t subclass, struct pci_function *out);

uint32_t pci_read32(const struct pci_function *f, uint8_t offset);
void pci_write32(const struct pci_function *f, uint8_t offset, uint32_t value);
/* The port base of BAR index when it is an I/O BAR, else 0. */
uint16_t pci_io_bar(const struct pci_function *f, uint32_t index);
/* The physical base of BAR index when it is a memory BAR (32- or 64-bit),
 * else 0. */
uint64_t pci_memory_bar(const struct pci_function *f, uint32_t index);
uint8_t pci_interrupt_line(const struct pci_function *f);
/* Sets these PCI_COMMAND_* bits in the command register. */
void pci_enable(const struct pci_function *f, uint16_t command_bits);

#ifdef __cplusplus
}
#endif

#endif
