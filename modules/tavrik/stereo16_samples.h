// Sample arithmetic of the stereo 16-bit converter, included by stereo16.cpp
// only.
//
// Samples are signed 16-bit values held in int32_t. Output samples are stored
// in pairs as one 32-bit word, left in the low half (little-endian). The
// interpolation hands back its result in the high half of a 32-bit word
// (lerp_high), so a pair is put together with a shift and a mask.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "unaligned.h"

namespace {

// 16.16 fixed point: the fraction field and its width, and one input frame.
constexpr uint32_t kFractionMask = 0xFFFF;
constexpr uint32_t kFractionBits = 16;
constexpr uint32_t kOneFrame = 0x10000;
// 8-bit PCM is unsigned with this as silence.
constexpr int32_t kU8Silence = 128;

using tavrik_internal::load16;
using tavrik_internal::load32;
using tavrik_internal::store32;

inline int32_t low_s16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
inline int32_t high_s16(uint32_t word) { return static_cast<int32_t>(word) >> 16; }
inline int32_t sample_s16(const uint8_t *p) { return static_cast<int16_t>(load16(p)); }
inline int32_t sample_u8(const uint8_t *p) { return (int32_t{p[0]} - kU8Silence) * 256; }

// a + (b - a) * f / 65536, the division truncating toward zero, in the high
// 16 bits of the result (the low 16 bits are not part of it); a and b are
// signed 16-bit samples, f is 0..65535.
//
// Why it is exact: with a and b shifted up by 32768 (a', b' in 0..65535) the
// result is the weighted mean (a' * 65536 + (b - a) * f) / 65536 rounded down
// when b >= a and up when b < a, which is what truncating the product toward
// zero does. That numerator is within 0..65535 * 65536, and adding 65535 to
// round up (d >> 16 is 65535 exactly when d is negative) keeps it below 2^32.
// The sum below is that numerator minus 2^31 modulo 2^32 (a << 16 is a' << 16
// minus 2^31), so its high half is the result minus 32768 plus 32768 again
// modulo 2^16: the signed result.
inline uint32_t lerp_high(int32_t a, int32_t b, uint32_t f) {
  const uint32_t d = static_cast<uint32_t>(b - a);
  return (static_cast<uint32_t>(a) << kFractionBits) + d * f + (d >> kFractionBits);
}

// Output words from samples, and from lerp_high results.
inline uint32_t pack_pair(int32_t left, int32_t right) {
  return (static_cast<uint32_t>(left) & 0xFFFF) | (static_cast<uint32_t>(right) << 16);
}
// x | x << 16 for x in 0..65535, spelt as the one multiply (GCC makes a
// slower shift and add of the plain expression; bench/README.md).
inline uint32_t both_halves(uint32_t x) {
  uint32_t word;
  asm("imull $0x10001, %1, %0" : "=r"(word) : "r"(x));
  return word;
}
inline uint32_t pack_same(int32_t sample) {
  return both_halves(static_cast<uint32_t>(sample) & 0xFFFF);
}
inline uint32_t pack_high_pair(uint32_t left_high, uint32_t right_high) {
  return (left_high >> kFractionBits) | (right_high & 0xFFFF0000u);
}
inline uint32_t pack_high_same(uint32_t high) { return both_halves(high >> kFractionBits); }

}  // namespace
