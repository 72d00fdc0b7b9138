// libFuzzer target: tavrik_to_stereo16 on records made straight from the fuzz
// bytes, so every channel count, rate and bit depth reaches the converter.
//
// Layout of an input: channels (u16), sample rate (u32), bits selector (u8),
// flags (u8), data size (u32), then the sample bytes. The data size is capped
// to the bytes present, and the samples are copied into a block of exactly
// that size so that any read past them is caught.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "checks.h"
#include "le_bytes.h"

namespace {

constexpr size_t kHeaderBytes = 12;
// Bits selector: below 0x80 picks 8 or 16 bits by its low bit; from 0x80 on
// the low seven bits are the bit depth itself, so refused depths occur too.
constexpr uint8_t kRawBitsFlag = 0x80;
constexpr uint8_t kRawBitsMask = 0x7F;
// Flags.
constexpr uint8_t kNullData = 0x01;
constexpr uint8_t kCommonRate = 0x02;  // rate folded into 1..96000 Hz
constexpr uint32_t kCommonRateSpan = 96000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const uint8_t selector = data[6];
  const uint8_t flags = data[7];
  const size_t present = size - kHeaderBytes;

  tavrik_info info;
  memset(&info, 0, sizeof info);
  info.format = TAVRIK_FMT_WAV;
  info.channels = static_cast<uint16_t>(testing_support::get_le(data, size, 0, 2));
  info.sample_rate = testing_support::get_le(data, size, 2, 4);
  if (flags & kCommonRate) info.sample_rate = 1 + info.sample_rate % kCommonRateSpan;
  info.bits_per_sample =
      (selector & kRawBitsFlag) ? (selector & kRawBitsMask) : ((selector & 1) ? 16 : 8);
  uint32_t declared = testing_support::get_le(data, size, 8, 4);
  info.data_size = declared <= present ? declared : static_cast<uint32_t>(present);
  // An exact-size copy: a read past data_size leaves the allocation.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[info.data_size]);
  memcpy(exact.get(), data + kHeaderBytes, info.data_size);
  info.data = (flags & kNullData) ? nullptr : exact.get();
  fuzz_checks::convert(info);
  return 0;
}
