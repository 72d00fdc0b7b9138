// AC97 playback in one file: find the controller by PCI scan, take the BARs
// the firmware assigned, cold-reset the codec, switch on variable rate audio,
// set the front DAC to 44100 Hz and read it back, then hand the caller's
// buffer to the PCM-out DMA engine in place through the 32-entry buffer
// descriptor list, refilling entries behind the one playing. The engine is
// polled on the timer tick (no AC97 interrupt is used) and its run bit
// cleared as soon as it halts after the last descriptor.
#include "ac97.h"

#include "cpu.h"
#include "kprint.h"
#include "pci.h"

namespace ac97 {
namespace {

constexpr uint16_t kVendor = 0x8086, kDevice = 0x2415;

// Mixer (native audio mixer, BAR0) registers.
constexpr uint16_t kMixReset = 0x00;
constexpr uint16_t kMixMasterVolume = 0x02;
constexpr uint16_t kMixPcmOutVolume = 0x18;
constexpr uint16_t kMixExtendedId = 0x28;
constexpr uint16_t kMixExtendedControl = 0x2A;
constexpr uint16_t kMixFrontDacRate = 0x2C;
constexpr uint16_t kVariableRate = 1u << 0;  // in the extended ID and control registers
// QEMU reads volume 0 as full level, unmuted (bit 15 mutes); on a real codec
// 0 is 0 dB on master and +12 dB on PCM out.
constexpr uint16_t kVolumeFull = 0x0000;

// Bus master (BAR1) registers: the PCM-out box and the global ones.
constexpr uint16_t kPoBufferList = 0x10;    // 32-bit physical address of the list
constexpr uint16_t kPoCurrentIndex = 0x14;  // CIV: the descriptor playing
constexpr uint16_t kPoLastValid = 0x15;     // LVI: the last descriptor to play
constexpr uint16_t kPoStatus = 0x16;
constexpr uint16_t kPoControl = 0x1B;
constexpr uint16_t kGlobalControl = 0x2C;
constexpr uint16_t kGlobalStatus = 0x30;

constexpr uint8_t kControlRun = 1u << 0;
constexpr uint8_t kControlResetRegisters = 1u << 1;
constexpr uint16_t kStatusHalted = 1u << 0;        // DCH
constexpr uint16_t kStatusWriteToClear = 0x1C;     // LVBCI, BCIS, FIFOE
constexpr uint32_t kGlobalColdResetOff = 1u << 1;  // 0 holds the link in cold reset
constexpr uint32_t kGlobalPrimaryReady = 1u << 8;

// Each descriptor points at up to 0xFFFE 16-bit samples: the count must be
// even (whole stereo frames), and 0xFFFF hangs or aborts QEMU.
constexpr uint32_t kDescriptors = 32;
constexpr uint32_t kMaxSamples = 0xFFFE;
constexpr uint32_t kSampleBytes = 2;
constexpr uint32_t kResetMs = 1000;
constexpr uint32_t kSlackMs = 1000;

struct Descriptor {
  uint32_t address;  // 4-byte aligned: the engine ignores the low two bits
  uint16_t samples;
  uint16_t flags;
};
static_assert(sizeof(Descriptor) == 8, "AC97 buffer descriptor");

alignas(8) Descriptor g_list[kDescriptors];

struct Ports {
  uint16_t mixer, bus;
};
Ports g_ports;  // set by init()

// Descriptor n of the stream: its samples and where they start.
void describe(Descriptor *d, const int16_t *stereo, uint32_t samples, uint32_t n) {
  const uint32_t first = n * kMaxSamples;
  const uint32_t count = samples - first < kMaxSamples ? samples - first : kMaxSamples;
  d->address = reinterpret_cast<uint32_t>(stereo + first);
  d->samples = static_cast<uint16_t>(count);
  d->flags = 0;
}

bool find_card(Ports *p) {
  pci::Function f;
  if (!pci::find(kVendor, kDevice, &f)) {
    kprintf("ring0: ac97: no AC97 controller (PCI 8086:2415) found\n");
    return false;
  }
  p->mixer = pci::io_bar(f, 0);
  p->bus = pci::io_bar(f, 1);
  if (p->mixer == 0 || p->bus == 0) {
    kprintf("ring0: ac97: the firmware assigned no I/O BARs\n");
    return false;
  }
  pci::enable_io_and_bus_master(f);
  kprintf("ring0: ac97: PCI %02x:%02x.%u, mixer at 0x%04x, bus master at 0x%04x, IRQ %u\n", f.bus,
          f.slot, f.function, p->mixer, p->bus, pci::interrupt_line(f));
  return true;
}

// Cold reset, variable rate on, the front DAC at 44100 Hz.
bool set_up_codec(const Ports &p) {
  cpu::outl(p.bus + kGlobalControl, 0);
  cpu::outl(p.bus + kGlobalControl, kGlobalColdResetOff);
  if (!sound_card::wait_for(
          [&] { return (cpu::inl(p.bus + kGlobalStatus) & kGlobalPrimaryReady) != 0; }, kResetMs)) {
    kprintf("ring0: ac97: the codec is not ready after a cold reset\n");
    return false;
  }
  cpu::outw(p.mixer + kMixReset, 0);
  if (!(cpu::inw(p.mixer + kMixExtendedId) & kVariableRate)) {
    kprintf("ring0: ac97: the codec has no variable rate audio\n");
    return false;
  }
  cpu::outw(p.mixer + kMixExtendedControl, cpu::inw(p.mixer + kMixExtendedControl) | kVariableRate);
  cpu::outw(p.mixer + kMixFrontDacRate, sound_card::kRate);
  const uint32_t rate = cpu::inw(p.mixer + kMixFrontDacRate);
  if (rate != sound_card::kRate) {
    kprintf("ring0: ac97: the front DAC rate reads %u after writing %u\n", rate, sound_card::kRate);
    return false;
  }
  // After the rate: QEMU re-opens its voice on a rate write, resetting its volume.
  cpu::outw(p.mixer + kMixMasterVolume, kVolumeFull);
  cpu::outw(p.mixer + kMixPcmOutVolume, kVolumeFull);
  return true;
}

}  // namespace

bool init() { return find_card(&g_ports) && set_up_codec(g_ports); }

bool play(const int16_t *stereo, uint32_t bytes, sound_card::Playback *out) {
  *out = sound_card::Playback{};
  if (reinterpret_cast<uint32_t>(stereo) % 4 != 0 || bytes % sound_card::kFrameBytes != 0) {
    kprintf("ring0: ac97: the buffer is not 4-byte aligned whole frames\n");
    return false;
  }
  const Ports &p = g_ports;
  out->rate = cpu::inw(p.mixer + kMixFrontDacRate);

  cpu::outb(p.bus + kPoControl, kControlResetRegisters);
  if (!sound_card::wait_for(
          [&] { return !(cpu::inb(p.bus + kPoControl) & kControlResetRegisters); }, kResetMs)) {
    kprintf("ring0: ac97: the PCM-out registers do not come out of reset\n");
    return false;
  }
  const uint32_t samples = bytes / kSampleBytes;
  const uint32_t total = (samples + kMaxSamples - 1) / kMaxSamples;
  out->blocks = total;
  if (total == 0) return true;

  // Descriptor n lives in entry n % 32; it may be written once descriptor
  // n - 32 has played, that is while the one playing is at most n - 31.
  uint32_t written = 0, playing = 0;
  auto refill = [&] {
    const uint32_t civ = cpu::inb(p.bus + kPoCurrentIndex) % kDescriptors;
    playing += (civ - playing % kDescriptors) % kDescriptors;
    const uint32_t before = written;
    while (written < total && written < playing + kDescriptors) {
      describe(&g_list[written % kDescriptors], stereo, samples, written);
      ++written;
    }
    if (written != before)
      cpu::outb(p.bus + kPoLastValid, static_cast<uint8_t>((written - 1) % kDescriptors));
  };
  cpu::outl(p.bus + kPoBufferList, reinterpret_cast<uint32_t>(g_list));
  refill();
  out->start_tick = pit::ticks();
  cpu::outb(p.bus + kPoControl, kControlRun);
  const bool done = sound_card::wait_for(
      [&] {
        refill();
        return written == total && (cpu::inw(p.bus + kPoStatus) & kStatusHalted);
      },
      sound_card::duration_ms(bytes) + kSlackMs);
  cpu::outb(p.bus + kPoControl, 0);
  out->end_tick = pit::ticks();
  cpu::outw(p.bus + kPoStatus, kStatusWriteToClear);
  if (!done) {
    kprintf("ring0: ac97: the engine had not played descriptor %u of %u after %u ms\n", playing + 1,
            total, out->end_tick - out->start_tick);
    return false;
  }
  return true;
}

}  // namespace ac97
