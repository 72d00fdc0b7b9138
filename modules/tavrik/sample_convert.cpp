// Sample conversions to signed 16-bit. The module runs without FPU state, so
// float samples are taken apart by their bits: a table by sign and exponent
// gives a multiplier and an addend, and one 32 x 32-bit signed multiply of the
// significand gives x * 32767 truncated exactly the way the double-precision
// definition does, all in 32-bit registers.
#include "sample_convert.h"

#include <stdint.h>

#include "unaligned.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "samples are stored with plain little-endian word stores");

namespace tavrik_internal {
namespace {

// Unsigned 8-bit to signed 16-bit: (b - 128) << 8 is (b ^ 0x80) in the high
// byte. Two samples make one output word: the second's byte shifted to the
// top, the first's written into bits 8 to 15, one xor flipping both signs.
// GCC makes the byte write a load into %ah: five instructions a word against
// seven for a shift and an or (clang's spelling), and a byte load each sample
// instead of one word load per four, which needed masks for every half.
constexpr uint32_t kU8SignFlip = 0x80;
constexpr uint32_t kU8PairSignFlip = 0x80008000u;
constexpr uint32_t kU8SecondShift = 24;
constexpr uint32_t kU8PairsPerTurn = 8;

inline uint32_t u8_pair_to_s16(const uint8_t *in) {
  uint32_t word = uint32_t{in[1]} << kU8SecondShift;
  reinterpret_cast<uint8_t *>(&word)[1] = in[0];
  return word ^ kU8PairSignFlip;
}

// IEEE single precision fields.
constexpr uint32_t kFloatSignShift = 31;
constexpr uint32_t kFloatExponentShift = 23;
constexpr uint32_t kFloatExponentMask = 0xFF;
constexpr uint32_t kFloatMantissaMask = 0x007FFFFF;
constexpr uint32_t kFloatExponentSpecial = 0xFF;  // infinities and NaNs
constexpr uint32_t kFloatExponentOne = 127;       // biased exponent of 1.0
// Below 2^-15 (biased exponent 112), |x| * 32767 < 1 truncates to 0.
constexpr uint32_t kFloatExponentFastMin = 112;

constexpr int16_t kNanSample = -32768;      // NaN slips through the clamp
constexpr int16_t kPositiveLimit = 32767;   // x >= 1, +inf
constexpr int16_t kNegativeLimit = -32767;  // x <= -1, -inf

// A float x = +-M * 2^(e - 150), with the 24-bit significand M, for e in
// 112..126 gives y = M * 32767 * 2^(e - 150), below 32767 and never whole
// (M < 2^24 and 32767 is odd), and the sample trunc(+-y).
//
// bits << 8 read as signed is M * 2^8 - c, c = 2^32 when e is odd (the low
// exponent bit lands in the sign) and 2^31 when e is even. Times the table's
// multiplier k = +-32767 * 2^(e - 110), that is +-y * 2^48 - c * k, and c * k
// is a multiple of 2^32, so the high word of the product plus c * k / 2^32
// (the addend) is floor(+-y * 2^16) exactly: the sample floor(+-y) is its high
// half, which the loop stores as it is. For x > 0 that is the sample; for
// x < 0, y never whole, floor(-y) + 1 = -floor(y) = trunc(-y): the 1, as 2^16,
// is in the addend too. Exponents below 112 give multiplier and addend 0,
// those from 127 up multiplier 0 and the limit as addend; only exponent 255
// (inf, NaN) is left to a branch, marked by a multiplier no other entry has
// (the others are even), so the test is one compare with the entry.
struct FloatScale {
  int32_t multiplier;
  int32_t addend;
};
constexpr uint32_t kFloatKeys = 512;  // sign and exponent, the top nine bits
constexpr uint32_t kFloatKeySign = 0x100;
// bits << 8 drops sign and the exponent's top seven bits.
constexpr uint32_t kFloatSignificandShift = 8;
constexpr int32_t kFloatFullScale = 32767;  // x = 1 gives this
constexpr uint32_t kFloatResultShift = 16;  // the sample is the high half
constexpr int32_t kFloatNegativeRoundUp = 1 << kFloatResultShift;
constexpr int32_t kFloatSpecialMultiplier = 1;
constexpr int32_t kFloatsPerTurn = 8;

struct FloatScales {
  FloatScale by_key[kFloatKeys];
};
constexpr FloatScales float_scales() {
  FloatScales t{};
  for (uint32_t key = 0; key < kFloatKeys; ++key) {
    const bool negative = (key & kFloatKeySign) != 0;
    const uint32_t e = key & kFloatExponentMask;
    FloatScale &scale = t.by_key[key];
    if (e == kFloatExponentSpecial) {
      scale = {kFloatSpecialMultiplier, 0};
    } else if (e >= kFloatExponentOne) {
      scale = {
          0, static_cast<int32_t>(static_cast<uint32_t>(negative ? kNegativeLimit : kPositiveLimit)
                                  << kFloatResultShift)};
    } else if (e >= kFloatExponentFastMin) {
      const int32_t k = kFloatFullScale << (e - (kFloatExponentFastMin - 2));
      const int32_t multiplier = negative ? -k : k;
      scale = {multiplier, ((e & 1) != 0 ? multiplier : multiplier / 2) +
                               (negative ? kFloatNegativeRoundUp : 0)};
    }
  }
  return t;
}
constexpr FloatScales kFloatScales = float_scales();

// Exponent 255: infinities take the limit, NaN its own sample, in the high
// half.
__attribute__((noinline)) uint32_t float_bits_special(uint32_t bits) {
  int32_t sample = kNanSample;
  if ((bits & kFloatMantissaMask) == 0) {
    sample = (bits >> kFloatSignShift) != 0 ? kNegativeLimit : kPositiveLimit;
  }
  return static_cast<uint32_t>(sample) << kFloatResultShift;
}

// The sample of a float in the high half of the word (the low half is not
// part of it).
inline uint32_t float_bits_high(uint32_t bits) {
  const FloatScale &scale = kFloatScales.by_key[bits >> kFloatExponentShift];
  const int32_t multiplier = scale.multiplier;
  if (multiplier == kFloatSpecialMultiplier) return float_bits_special(bits);
  const auto high = static_cast<uint32_t>(
      (int64_t{static_cast<int32_t>(bits << kFloatSignificandShift)} * multiplier) >> 32);
  return high + static_cast<uint32_t>(scale.addend);
}

}  // namespace

void convert_u8_to_s16(const uint8_t *in, uint32_t count, uint8_t *out) {
  uint32_t i = 0;
  for (; count - i >= 2 * kU8PairsPerTurn; i += 2 * kU8PairsPerTurn) {
#pragma GCC unroll 8
    for (uint32_t k = 0; k < kU8PairsPerTurn; ++k) {
      store32(out + 2 * i + 4 * k, u8_pair_to_s16(in + i + 2 * k));
    }
  }
  for (; count - i >= 2; i += 2) store32(out + 2 * i, u8_pair_to_s16(in + i));
  if (i < count) store16(out + 2 * i, (in[i] ^ kU8SignFlip) << 8);
}

// From the last sample down, each by one 32-bit store of its word two bytes
// below the sample: its high half is the sample, its low half lands on the
// sample below, which is written next. The first sample takes a 16-bit store.
void convert_f32_to_s16(const uint8_t *in, uint32_t count, uint8_t *out) {
  if (count == 0) return;
  // A turn takes samples t + 8 down to t + 1; t ends below zero.
  int32_t t = static_cast<int32_t>(count) - 1 - kFloatsPerTurn;
  for (; t >= 0; t -= kFloatsPerTurn) {
#pragma GCC unroll 8
    for (int32_t k = kFloatsPerTurn; k > 0; --k) {
      store32(out + 2 * (t + k) - 2, float_bits_high(load32(in + 4 * (t + k))));
    }
  }
  for (uint32_t i = static_cast<uint32_t>(t + kFloatsPerTurn); i >= 1; --i)
    store32(out + 2 * i - 2, float_bits_high(load32(in + 4 * i)));
  store16(out, static_cast<uint16_t>(float_bits_high(load32(in)) >> kFloatResultShift));
}

}  // namespace tavrik_internal
