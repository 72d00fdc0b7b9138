/*
 * Reaches configuration space in two steps: select() writes the target's address to one port, then
 * the dword moves through the other. The selected address is shared state, so nothing may select
 * another register between the two steps.
 */
#include "pci.h"

#include "cpu.h"

namespace pci {
namespace {

constexpr uint16_t kAddressPort = 0xCF8, kDataPort = 0xCFC;
constexpr uint32_t kEnable = 1u << 31;
constexpr uint8_t kIdOffset = 0x00, kCommandOffset = 0x04, kHeaderTypeOffset = 0x0C;
constexpr uint8_t kBar0Offset = 0x10, kInterruptOffset = 0x3C;
constexpr uint32_t kCommandIo = 1u << 0, kCommandBusMaster = 1u << 2;
constexpr uint32_t kBarIsIo = 1u << 0;
// The header type is byte 2 of the dword at 0x0C, so its bit 7 lands at bit 23.
constexpr uint32_t kMultiFunction = 1u << 23;  // header type bit 7
constexpr uint16_t kNoDevice = 0xFFFF;

// Bus 0, slot 3, function 0, offset 0x10 gives 0x80001810. The low two offset bits are dropped, so
// accesses are whole dwords.
void select(const Function &f, uint8_t offset) {
  cpu::outl(kAddressPort, kEnable | (uint32_t{f.bus} << 16) | (uint32_t{f.slot} << 11) |
                              (uint32_t{f.function} << 8) | (offset & 0xFCu));
}

void write32(const Function &f, uint8_t offset, uint32_t value) {
  select(f, offset);
  cpu::outl(kDataPort, value);
}

}  // namespace

uint32_t read32(const Function &f, uint8_t offset) {
  select(f, offset);
  return cpu::inl(kDataPort);
}

bool find(uint16_t vendor, uint16_t device, Function *out) {
  const uint32_t wanted = (uint32_t{device} << 16) | vendor;
  // The counter is wider than a bus number because a uint8_t would wrap at 255 and never end the
  // loop.
  for (uint32_t bus = 0; bus < 256; ++bus) {
    for (uint8_t slot = 0; slot < 32; ++slot) {
      Function f{static_cast<uint8_t>(bus), slot, 0};
      // A device must implement function 0, so an absent one rules out the whole slot.
      if ((read32(f, kIdOffset) & 0xFFFF) == kNoDevice) continue;
      const uint8_t functions = (read32(f, kHeaderTypeOffset) & kMultiFunction) ? 8 : 1;
      for (f.function = 0; f.function < functions; ++f.function) {
        if (read32(f, kIdOffset) != wanted) continue;
        *out = f;
        return true;
      }
    }
  }
  return false;
}

uint16_t io_bar(const Function &f, uint32_t index) {
  const uint32_t bar = read32(f, static_cast<uint8_t>(kBar0Offset + 4 * index));
  // The low two bits of an I/O BAR are flags, not address: 0xC001 gives port 0xC000.
  return (bar & kBarIsIo) ? static_cast<uint16_t>(bar & 0xFFFC) : 0;
}

uint8_t interrupt_line(const Function &f) {
  // The cast keeps the lowest byte, the line number, and drops the interrupt pin above it.
  return static_cast<uint8_t>(read32(f, kInterruptOffset));
}

// The command register is the low half of its dword; the status half above
// it is write-1-to-clear, so it is written back as zeros.
void enable_io_and_bus_master(const Function &f) {
  const uint32_t command = read32(f, kCommandOffset) & 0xFFFF;
  write32(f, kCommandOffset, command | kCommandIo | kCommandBusMaster);
}

}  // namespace pci
