// The mono 8-bit quartering loop (11025 Hz) in assembly, four input frames a
// turn, and the constants of the quartering loops; included by
// stereo16_quartering.h only.
//
// Invariant: with U = u * 0x400040 for each sample, the four words of a
// frame are 4U_a, 3U_a + U_b, 2U_a + 2U_b and U_a + 3U_b. Taking
// S = U_a + U_b, they are each one lea (U_a * 4, S + U_a * 2, S + S,
// S + U_b * 2), then the xor that takes the offset off and the store: one
// load and one multiply per input frame, three instructions per output word,
// and no register copies, the two U registers taking turns.
#pragma once

#include <stdint.h>

namespace {

// u * 64 in both 16-bit halves of a word, and the offset of both halves.
constexpr uint32_t kU8QuarterLanes = 0x00400040;
constexpr uint32_t kOffsetBits16x2 = 0x80008000;
constexpr uint32_t kQuarteredPerTurn = 4;

// One input frame: A holds the frame's U; B gets the next frame's, from IN
// bytes past %esi, and the frame's four output words go to OUT past %edi.
// %ebp holds the offset bits.
#define TAVRIK_QUARTER_FRAME(A, B, IN, OUT)               \
  "movzbl " IN "(%%esi), " B "\n\t"                       \
  "imull %[lanes], " B ", " B "\n\t"                      \
  "leal (," A ",4), %%ecx\n\t"                            \
  "xorl %%ebp, %%ecx\n\t"                                 \
  "movl %%ecx, " OUT "(%%edi)\n\t"                        \
  "leal (" A ", " B "), %%edx\n\t"                        \
  "leal (%%edx, " A ", 2), %%ecx\n\t"                     \
  "xorl %%ebp, %%ecx\n\t"                                 \
  "movl %%ecx, " OUT "+4(%%edi)\n\t"                      \
  "leal (%%edx, %%edx), %%ecx\n\t"                        \
  "xorl %%ebp, %%ecx\n\t"                                 \
  "movl %%ecx, " OUT "+8(%%edi)\n\t"                      \
  "leal (%%edx, " B ", 2), %%ecx\n\t"                     \
  "xorl %%ebp, %%ecx\n\t"                                 \
  "movl %%ecx, " OUT "+12(%%edi)\n\t"

// turns * 4 input frames from `in` (the frame after them is read too) to
// turns * 16 output words from `out`; `ua` is the first frame's U and turns
// is at least one.
__attribute__((noinline)) inline void quartering_mono8_asm(const uint8_t *in, uint32_t ua,
                                                           uint32_t turns, uint32_t *out) {
  const uint8_t *const end = in + turns * kQuarteredPerTurn;
  asm volatile(
      "movl %[offset_bits], %%ebp\n"
      "1:\n\t"
      TAVRIK_QUARTER_FRAME("%%eax", "%%ebx", "1", "0")
      TAVRIK_QUARTER_FRAME("%%ebx", "%%eax", "2", "16")
      TAVRIK_QUARTER_FRAME("%%eax", "%%ebx", "3", "32")
      TAVRIK_QUARTER_FRAME("%%ebx", "%%eax", "4", "48")
      "addl $4, %%esi\n\t"
      "addl $64, %%edi\n\t"
      "cmpl %[end], %%esi\n\t"
      "jne 1b"
      : "+a"(ua), "+S"(in), "+D"(out)
      : [end] "m"(end), [lanes] "i"(kU8QuarterLanes), [offset_bits] "i"(kOffsetBits16x2)
      : "ebx", "ecx", "edx", "ebp", "memory", "cc");
}

#undef TAVRIK_QUARTER_FRAME

}  // namespace
