// Sample arithmetic of the stereo 16-bit converter, included by stereo16.cpp
// only.
//
// Samples are worked on "biased": the signed 16-bit value plus 32768, so every
// sample is an unsigned 0..65535 and the linear interpolation of two of them
// fits 32-bit unsigned arithmetic exactly (see lerp_biased). Output samples are
// stored in pairs as one 32-bit word, left in the low half (little-endian).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace {

// Byte-addressed loads and stores: the sample data may start at any address
// and is read through the byte pointer of the record.
typedef uint16_t loose_u16 __attribute__((aligned(1), may_alias));
typedef uint32_t loose_u32 __attribute__((aligned(1), may_alias));

// XOR with this turns a signed 16-bit sample into its biased form and back;
// the doubled constant does it for both halves of a packed pair.
constexpr uint32_t kBias = 0x8000;
constexpr uint32_t kBiasPair = 0x80008000;
// 16.16 fixed point: the fraction field and one whole frame.
constexpr uint32_t kFractionMask = 0xFFFF;
constexpr uint32_t kFractionBits = 16;

inline uint32_t load16(const uint8_t *p) { return *reinterpret_cast<const loose_u16 *>(p); }
inline uint32_t load32(const uint8_t *p) { return *reinterpret_cast<const loose_u32 *>(p); }
inline void store32(uint32_t *p, uint32_t word) { *reinterpret_cast<loose_u32 *>(p) = word; }

// Biased sample of an 8-bit unsigned byte: (b - 128) * 256 + 32768 = b * 256.
inline uint32_t biased_from_u8(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8; }
inline uint32_t biased_from_s16(const uint8_t *p) { return load16(p) ^ kBias; }

// Output word of a frame from biased left/right samples.
inline uint32_t pack_pair(uint32_t left, uint32_t right) {
  return (left | (right << 16)) ^ kBiasPair;
}
inline uint32_t pack_same(uint32_t sample) { return (sample * 0x10001u) ^ kBiasPair; }

// a + (b - a) * f / 65536 with the division truncating toward zero, for
// biased a, b (0..65535) and f (0..65535). Truncating toward zero is rounding
// the weighted mean down when b >= a and up when b < a, so the mean's
// numerator a * 65536 + (b - a) * f (always 0..65535 * 65536, so modular
// 32-bit arithmetic gives it exactly) gets 65535 added when b < a before the
// shift; d >> 16 is exactly that 65535 (d wrapped) or 0, and the sum stays
// below 2^32.
inline uint32_t lerp_biased(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t d = b - a;
  return ((a << kFractionBits) + d * f + (d >> kFractionBits)) >> kFractionBits;
}

}  // namespace
