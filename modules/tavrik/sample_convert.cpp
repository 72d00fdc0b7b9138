// Sample conversions to signed 16-bit. The module runs without FPU state, so
// float samples are taken apart by their bits: sign, exponent and the 24-bit
// significand give |x| * 32767 exactly as an integer, and shifts truncate it
// the way the double-precision definition does, all in 32-bit registers.
#include "sample_convert.h"

#include <stdint.h>

#include "unaligned.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "samples are stored with plain little-endian word stores");

namespace tavrik_internal {
namespace {

// Unsigned 8-bit to signed 16-bit: (b - 128) << 8 is (b ^ 0x80) in the high
// byte, so four samples are converted with one load, one xor and two stores.
constexpr uint32_t kU8SignFlip = 0x80;
constexpr uint32_t kU8SignFlip4 = 0x80808080u;
constexpr uint32_t kU8PerWord = 4;

// IEEE single precision fields.
constexpr uint32_t kFloatSignShift = 31;
constexpr uint32_t kFloatExponentShift = 23;
constexpr uint32_t kFloatExponentMask = 0xFF;
constexpr uint32_t kFloatMantissaMask = 0x007FFFFF;
constexpr uint32_t kFloatImplicitBit = 0x00800000;  // leading 1 of normal numbers
constexpr uint32_t kFloatExponentSpecial = 0xFF;    // infinities and NaNs
constexpr uint32_t kFloatExponentOne = 127;         // biased exponent of 1.0
// A normal x is M * 2^(e - 150) with the 24-bit significand M.
constexpr uint32_t kFloatScaleBias = 150;
// Below 2^-15, |x| * 32767 < 1 truncates to 0; from 2^-15 up to (not
// including) 1 the fast path applies: biased exponents 112..126.
constexpr uint32_t kFloatExponentFastMin = 112;
constexpr uint32_t kFloatExponentFastCount = kFloatExponentOne - kFloatExponentFastMin;
// M * 32767 needs 39 bits; floor(M * 32767 / 2^8) = M * 2^7 - ceil(M / 2^8)
// fits in 32, and the remaining division by 2^(142 - e) is a shift of 16..30.
constexpr uint32_t kPreShift = 8;
constexpr uint32_t kFullScaleShift = 15;  // 32767 = 2^15 - 1
constexpr uint32_t kPreShiftRound = (1u << kPreShift) - 1;

constexpr int16_t kNanSample = -32768;      // NaN slips through the clamp
constexpr int16_t kPositiveLimit = 32767;   // x >= 1, +inf
constexpr int16_t kNegativeLimit = -32767;  // x <= -1, -inf

// The cases that leave the fast path: |x| >= 1 (inf included), NaN, and
// values too small to reach one step (zero and subnormals included).
__attribute__((noinline)) int16_t float_bits_rare(uint32_t bits) {
  const uint32_t exponent = (bits >> kFloatExponentShift) & kFloatExponentMask;
  if (exponent == kFloatExponentSpecial && (bits & kFloatMantissaMask) != 0) return kNanSample;
  if (exponent >= kFloatExponentOne) {
    return (bits >> kFloatSignShift) != 0 ? kNegativeLimit : kPositiveLimit;
  }
  return 0;
}

inline int16_t float_bits_to_s16(uint32_t bits) {
  const uint32_t exponent = (bits >> kFloatExponentShift) & kFloatExponentMask;
  if (exponent - kFloatExponentFastMin < kFloatExponentFastCount) {
    const uint32_t m = (bits & kFloatMantissaMask) | kFloatImplicitBit;
    // floor(floor(P / a) / b) = floor(P / (a * b)) for P >= 0, so dividing
    // M * 32767 by 2^8 first and by the rest next truncates exactly once.
    const uint32_t scaled =
        (m << (kFullScaleShift - kPreShift)) - ((m + kPreShiftRound) >> kPreShift);
    const uint32_t magnitude = scaled >> (kFloatScaleBias - kPreShift - exponent);
    const uint32_t negate = 0u - (bits >> kFloatSignShift);  // all ones for a negative x
    return static_cast<int16_t>((magnitude ^ negate) - negate);
  }
  return float_bits_rare(bits);
}

}  // namespace

void convert_u8_to_s16(const uint8_t *in, uint32_t count, uint8_t *out) {
  uint32_t i = 0;
  for (; count - i >= kU8PerWord; i += kU8PerWord) {
    const uint32_t w = load32(in + i) ^ kU8SignFlip4;
    store32(out + 2 * i, ((w & 0x000000FFu) << 8) | ((w & 0x0000FF00u) << 16));
    store32(out + 2 * i + 4, ((w >> 8) & 0x0000FF00u) | (w & 0xFF000000u));
  }
  for (; i < count; ++i) store16(out + 2 * i, (in[i] ^ kU8SignFlip) << 8);
}

void convert_f32_to_s16(const uint8_t *in, uint32_t count, uint8_t *out) {
  for (const uint8_t *const end = in + 4 * count; in != end; in += 4, out += 2) {
    store16(out, static_cast<uint16_t>(float_bits_to_s16(load32(in))));
  }
}

}  // namespace tavrik_internal
