// PCI configuration space through the legacy ports 0xCF8/0xCFC: find a
// function by vendor and device ID, read the I/O BARs the firmware assigned,
// turn on I/O decoding and bus mastering.
#pragma once

#include <stdint.h>

namespace pci {

struct Function {
  uint8_t bus, slot, function;
};

// Scans every bus, slot and function; false when none has these IDs.
bool find(uint16_t vendor, uint16_t device, Function *out);
uint32_t read32(const Function &f, uint8_t offset);
// The port base of BAR index when it is an I/O BAR, else 0.
uint16_t io_bar(const Function &f, uint32_t index);
uint8_t interrupt_line(const Function &f);
void enable_io_and_bus_master(const Function &f);

}  // namespace pci
