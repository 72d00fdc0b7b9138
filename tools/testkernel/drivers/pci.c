/* PCI configuration mechanism #1: a dword address written to 0xCF8 selects
 * bus, slot, function and register, 0xCFC reads or writes it. */
#include "pci.h"

#include "platform.h"

#define PCI_ADDRESS_PORT 0xCF8u
#define PCI_DATA_PORT 0xCFCu
#define PCI_ENABLE 0x80000000u
#define PCI_ID 0x00u
#define PCI_COMMAND 0x04u
#define PCI_CLASS 0x08u       /* base class 31:24, subclass 23:16, interface 15:8, revision */
#define PCI_HEADER_TYPE 0x0Cu /* the header type is byte 2 of this dword */
#define PCI_BAR0 0x10u
#define PCI_INTERRUPT 0x3Cu
#define PCI_MULTI_FUNCTION 0x00800000u /* header type bit 7 */
#define PCI_NO_DEVICE 0xFFFFu
#define PCI_BAR_IO 0x1u
#define PCI_BAR_TYPE_MASK 0x6u /* memory BAR type: 00 32-bit, 10 64-bit */
#define PCI_BAR_TYPE_64 0x4u

static void select_register(const struct pci_function *f, uint8_t offset) {
  drv_outl(PCI_ADDRESS_PORT, PCI_ENABLE | ((uint32_t)f->bus << 16) | ((uint32_t)f->slot << 11) |
                                 ((uint32_t)f->function << 8) | (offset & 0xFCu));
}

uint32_t pci_read32(const struct pci_function *f, uint8_t offset) {
  select_register(f, offset);
  return drv_inl(PCI_DATA_PORT);
}

void pci_write32(const struct pci_function *f, uint8_t offset, uint32_t value) {
  select_register(f, offset);
  drv_outl(PCI_DATA_PORT, value);
}

/* The first function whose dword at offset, masked, equals value. */
static int scan(uint8_t offset, uint32_t mask, uint32_t value, struct pci_function *out) {
  uint32_t bus, slot;
  for (bus = 0; bus < 256; ++bus) {
    for (slot = 0; slot < 32; ++slot) {
      struct pci_function f;
      uint8_t functions;
      f.bus = (uint8_t)bus;
      f.slot = (uint8_t)slot;
      f.function = 0;
      if ((pci_read32(&f, PCI_ID) & 0xFFFFu) == PCI_NO_DEVICE) continue;
      functions = (pci_read32(&f, PCI_HEADER_TYPE) & PCI_MULTI_FUNCTION) ? 8 : 1;
      for (f.function = 0; f.function < functions; ++f.function) {
        if ((pci_read32(&f, PCI_ID) & 0xFFFFu) == PCI_NO_DEVICE) continue;
        if ((pci_read32(&f, offset) & mask) != value) continue;
        *out = f;
        return 1;
      }
    }
  }
  return 0;
}

int pci_find_id(uint16_t vendor, uint16_t device, struct pci_function *out) {
  return scan(PCI_ID, 0xFFFFFFFFu, ((uint32_t)device << 16) | vendor, out);
}

int pci_find_class(uint8_t base_class, uint8_t subclass, struct pci_function *out) {
  return scan(PCI_CLASS, 0xFFFF0000u, ((uint32_t)base_class << 24) | ((uint32_t)subclass << 16),
              out);
}

uint16_t pci_io_bar(const struct pci_function *f, uint32_t index) {
  const uint32_t bar = pci_read32(f, (uint8_t)(PCI_BAR0 + 4 * index));
  return (bar & PCI_BAR_IO) ? (uint16_t)(bar & 0xFFFCu) : 0;
}

uint64_t pci_memory_bar(const struct pci_function *f, uint32_t index) {
  const uint32_t bar = pci_read32(f, (uint8_t)(PCI_BAR0 + 4 * index));
  uint64_t base;
  if (bar & PCI_BAR_IO) return 0;
  base = bar & 0xFFFFFFF0u;
  if ((bar & PCI_BAR_TYPE_MASK) == PCI_BAR_TYPE_64 && index < 5)
    base |= (uint64_t)pci_read32(f, (uint8_t)(PCI_BAR0 + 4 * (index + 1))) << 32;
  return base;
}

uint8_t pci_interrupt_line(const struct pci_function *f) {
  return (uint8_t)pci_read32(f, PCI_INTERRUPT);
}

/* The command register is the low half of its dword; the status half above
 * it is write-1-to-clear, so it is written back as zeros. */
void pci_enable(const struct pci_function *f, uint16_t command_bits) {
  const uint32_t command = pci_read32(f, PCI_COMMAND) & 0xFFFFu;
  pci_write32(f, PCI_COMMAND, command | command_bits);
}
