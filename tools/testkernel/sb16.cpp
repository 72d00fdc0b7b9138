// Sound Blaster 16 playback in one file: DSP reset, output rate 44100, then
// the stream block by block: each block is copied into a bounce buffer the
// ISA DMA controller can reach (below 16 MiB, inside one 128 KiB page),
// channel 5 is programmed for one memory-to-card pass, and the DSP plays it
// as 16-bit signed stereo in single-cycle mode. The end of a block is seen
// in the mixer's interrupt status on the timer tick and acknowledged; the
// card's own IRQ line stays masked.
#include "sb16.h"

#include "cpu.h"
#include "klib.h"
#include "kprint.h"

namespace sb16 {
namespace {

constexpr uint16_t kBase = 0x220;
constexpr uint16_t kMixerAddress = kBase + 0x4, kMixerData = kBase + 0x5;
constexpr uint16_t kDspReset = kBase + 0x6;
constexpr uint16_t kDspRead = kBase + 0xA;
constexpr uint16_t kDspWrite = kBase + 0xC;       // bit 7 set: busy
constexpr uint16_t kDspReadStatus = kBase + 0xE;  // bit 7 set: a byte to read
constexpr uint16_t kDspAck16 = kBase + 0xF;       // reading it acknowledges a 16-bit block
constexpr uint8_t kDspReady = 0xAA;               // what the DSP says after a reset
constexpr uint8_t kMixerIrqStatus = 0x82;
constexpr uint8_t kIrqStatus16 = 1u << 1;

constexpr uint8_t kCmdSetOutputRate = 0x41;
constexpr uint8_t kCmdOutput16SingleCycle = 0xB0;
constexpr uint8_t kModeSignedStereo = 0x30;
constexpr uint8_t kCmdSpeakerOn = 0xD1;
constexpr uint8_t kCmdVersion = 0xE1;
constexpr uint8_t kMinMajorVersion = 4;  // DSP 4.xx: the SB16

// The second 8237 (16-bit channels 4-7); channel 5 is its channel 1.
constexpr uint8_t kDmaChannel = 5;
constexpr uint16_t kDmaAddress = 0xC4, kDmaCount = 0xC6, kDmaPage = 0x8B;
constexpr uint16_t kDmaMask = 0xD4, kDmaMode = 0xD6, kDmaClearFlipFlop = 0xD8;
constexpr uint8_t kDmaMaskOn = 0x04;
constexpr uint8_t kDmaModeSingleRead = 0x48;  // single transfer, increment, memory to card

// A 16-bit channel counts words and cannot cross a 128 KiB page.
constexpr uint32_t kDmaPageBytes = 128u << 10;
constexpr uint32_t kDmaLimit = 16u << 20;
constexpr uint32_t kBlockFrames = kDmaPageBytes / sound_card::kFrameBytes;
constexpr uint32_t kWaitMs = 100;
constexpr uint32_t kSlackMs = 1000;

alignas(kDmaPageBytes) uint8_t g_bounce[kDmaPageBytes];

bool dsp_write(uint8_t value) {
  if (!sound_card::wait_for([] { return !(cpu::inb(kDspWrite) & 0x80); }, kWaitMs)) return false;
  cpu::outb(kDspWrite, value);
  return true;
}

bool dsp_read(uint8_t *value) {
  if (!sound_card::wait_for([] { return (cpu::inb(kDspReadStatus) & 0x80) != 0; }, kWaitMs))
    return false;
  *value = cpu::inb(kDspRead);
  return true;
}

uint8_t mixer_read(uint8_t reg) {
  cpu::outb(kMixerAddress, reg);
  return cpu::inb(kMixerData);
}

// Reset: hold the reset line for at least 3 us (a port read takes about
// one), then the DSP answers 0xAA.
bool reset_dsp() {
  cpu::outb(kDspReset, 1);
  for (int i = 0; i < 8; ++i) cpu::inb(kDspReset);
  cpu::outb(kDspReset, 0);
  uint8_t answer = 0, major = 0, minor = 0;
  if (!dsp_read(&answer) || answer != kDspReady) {
    kprintf("ring0: sb16: no DSP answers a reset at port 0x%03x\n", kBase);
    return false;
  }
  if (!dsp_write(kCmdVersion) || !dsp_read(&major) || !dsp_read(&minor) ||
      major < kMinMajorVersion) {
    kprintf("ring0: sb16: the DSP at 0x%03x is version %u.%02u, not a Sound Blaster 16\n", kBase,
            major, minor);
    return false;
  }
  kprintf("ring0: sb16: DSP %u.%02u at port 0x%03x, 16-bit DMA channel %u\n", major, minor, kBase,
          kDmaChannel);
  return true;
}

void program_dma(uint32_t physical, uint32_t bytes) {
  const uint32_t words = bytes / 2;
  const uint32_t word_address = (physical >> 1) & 0xFFFF;
  cpu::outb(kDmaMask, kDmaMaskOn | (kDmaChannel & 3));
  cpu::outb(kDmaClearFlipFlop, 0);
  cpu::outb(kDmaMode, kDmaModeSingleRead | (kDmaChannel & 3));
  cpu::outb(kDmaAddress, static_cast<uint8_t>(word_address));
  cpu::outb(kDmaAddress, static_cast<uint8_t>(word_address >> 8));
  cpu::outb(kDmaCount, static_cast<uint8_t>(words - 1));
  cpu::outb(kDmaCount, static_cast<uint8_t>((words - 1) >> 8));
  cpu::outb(kDmaPage,
            static_cast<uint8_t>(physical >> 16));  // bit 0 is ignored for 16-bit channels
  cpu::outb(kDmaMask, kDmaChannel & 3);
}

// One single-cycle block. The hardware manual counts the length in samples
// less one; QEMU's SB16 counts stereo frames less one (with samples each
// block plays twice), so this driver programs frames less one.
bool play_block(uint32_t frames) {
  const uint32_t length = frames - 1;
  program_dma(reinterpret_cast<uint32_t>(g_bounce), frames * sound_card::kFrameBytes);
  if (!dsp_write(kCmdOutput16SingleCycle) || !dsp_write(kModeSignedStereo) ||
      !dsp_write(static_cast<uint8_t>(length)) || !dsp_write(static_cast<uint8_t>(length >> 8)))
    return false;
  const uint32_t block_ms = sound_card::duration_ms(frames * sound_card::kFrameBytes);
  if (!sound_card::wait_for([] { return (mixer_read(kMixerIrqStatus) & kIrqStatus16) != 0; },
                            block_ms + kSlackMs))
    return false;
  cpu::inb(kDspAck16);
  return true;
}

}  // namespace

bool init() {
  if (reinterpret_cast<uint32_t>(g_bounce) + kDmaPageBytes > kDmaLimit) {
    kprintf("ring0: sb16: the bounce buffer at %p is beyond ISA DMA's 16 MiB\n", g_bounce);
    return false;
  }
  if (!reset_dsp()) return false;
  if (!dsp_write(kCmdSetOutputRate) || !dsp_write(static_cast<uint8_t>(sound_card::kRate >> 8)) ||
      !dsp_write(static_cast<uint8_t>(sound_card::kRate)) || !dsp_write(kCmdSpeakerOn)) {
    kprintf("ring0: sb16: the DSP takes no commands\n");
    return false;
  }
  return true;
}

bool play(const int16_t *stereo, uint32_t bytes, sound_card::Playback *out) {
  *out = sound_card::Playback{};
  if (bytes % sound_card::kFrameBytes != 0) {
    kprintf("ring0: sb16: the buffer is not whole frames\n");
    return false;
  }
  const uint8_t *next = reinterpret_cast<const uint8_t *>(stereo);
  uint32_t frames_left = bytes / sound_card::kFrameBytes;
  out->start_tick = pit::ticks();
  while (frames_left > 0) {
    const uint32_t frames = frames_left < kBlockFrames ? frames_left : kBlockFrames;
    memcpy(g_bounce, next, frames * sound_card::kFrameBytes);
    if (!play_block(frames)) {
      kprintf("ring0: sb16: block %u (%u frames) did not finish\n", out->blocks + 1, frames);
      out->end_tick = pit::ticks();
      return false;
    }
    next += frames * sound_card::kFrameBytes;
    frames_left -= frames;
    ++out->blocks;
  }
  out->end_tick = pit::ticks();
  return true;
}

}  // namespace sb16
