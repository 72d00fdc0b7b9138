// The mono 16-bit doubling loop (22050 Hz) in assembly, four input frames a
// turn, included by stereo16_doubling.h only.
//
// Invariant: each sample is loaded once, sign-extended, with its top bit
// flipped (x ^ 0x80000000, that is x + 2^31 modulo 2^32): unsigned order on these
// values is the samples' signed order, and the sum of two of them is the sum
// of the samples modulo 2^32. So the half-way point truncated toward zero, the
// mean rounded toward a, is (a + b + (b < a)) >> 1: cmp, mov, adc, sar. A
// value is written to both halves of its output word by a 32-bit store (its
// low half) and a 16-bit store over the high half.
#pragma once

#include <stdint.h>

#include "unaligned.h"

namespace {

// One input frame: A (its 16-bit name AW) holds the frame's flipped sample; B
// gets the next one, from IN + 2 past the frame's sample, and the frame's two
// output words go to OUT. %esi is the offset from the end of the last turn,
// negative and counting up to zero, in input bytes (output bytes are four
// times as many).
#define TAVRIK_DOUBLE_FRAME(A, AW, B, IN, OUT)                \
  "movswl " IN "+2(%[in_end],%%esi), " B "\n\t"               \
  "xorl %[top_bit], " B "\n\t"                                \
  "movl " A ", " OUT "(%[out_end],%%esi,4)\n\t"               \
  "movw " AW ", " OUT "+2(%[out_end],%%esi,4)\n\t"            \
  "cmpl " A ", " B "\n\t"                                     \
  "movl " A ", %%ecx\n\t"                                     \
  "adcl " B ", %%ecx\n\t"                                     \
  "sarl %%ecx\n\t"                                            \
  "movl %%ecx, " OUT "+4(%[out_end],%%esi,4)\n\t"             \
  "movw %%cx, " OUT "+6(%[out_end],%%esi,4)\n\t"

constexpr uint32_t kDoubledPerTurn = 4;
// What each sample is flipped by.
constexpr uint32_t kTopBit32 = 0x80000000u;

// turns * 4 input frames from `in` (the sample after them is read too) to
// turns * 8 output words from `out`; turns is at least one.
inline void doubling_mono16_asm(const uint8_t *in, uint32_t turns, uint32_t *out) {
  const uint32_t in_bytes = turns * kDoubledPerTurn * 2;
  const auto first = static_cast<int16_t>(tavrik_internal::load16(in));
  uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(first)) ^
               kTopBit32;
  uint32_t offset = 0 - in_bytes;
  asm volatile(
      "1:\n\t"
      TAVRIK_DOUBLE_FRAME("%%eax", "%%ax", "%%ebx", "0", "0")
      TAVRIK_DOUBLE_FRAME("%%ebx", "%%bx", "%%eax", "2", "8")
      TAVRIK_DOUBLE_FRAME("%%eax", "%%ax", "%%ebx", "4", "16")
      TAVRIK_DOUBLE_FRAME("%%ebx", "%%bx", "%%eax", "6", "24")
      "addl $8, %%esi\n\t"
      "jnz 1b"
      : "+a"(a), "+S"(offset)
      : [in_end] "r"(in + in_bytes), [out_end] "r"(out + in_bytes),
        [top_bit] "i"(kTopBit32)
      : "ebx", "ecx", "memory", "cc");
}

#undef TAVRIK_DOUBLE_FRAME

}  // namespace
