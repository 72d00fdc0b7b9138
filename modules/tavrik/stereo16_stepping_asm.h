// The chunked stepping loop's body for stereo 16-bit at steps of one to two
// input frames (48000 Hz and the other rates from 44101 to 88199 Hz), in
// assembly, included by stereo16_stepping.h only.
//
// The 16.16 position is held as a frame index and a 16-bit fraction: the
// fraction's subtraction borrows from the index (sub, sbb; the loop runs from
// the last output down), and the samples are read at disp + 4 * index, where
// disp is the input's misalignment to 4 bytes (a template constant, 0 or 2)
// and the index counts from address disp. The step's fraction is held in %bp
// and its one frame is an immediate, so the loop reads no step from memory;
// seven registers: the index, the fraction, the step, the output and three
// for the interpolation; the bounds are read from memory. The arithmetic is
// lerp_high's (stereo16_samples.h), so the outputs are the C++ loop's bit for
// bit. Eight outputs a turn.
//
// Measured on the stereo 48000 Hz row as times the C++ loop's time: with the
// step read from memory and four outputs a turn 1.13 to 1.19 times as fast;
// with the step in %bp, the frame an immediate and eight a turn 1.28 and 1.34
// at ten minutes, 1.48 and 1.40 at 0.1 s (0.90 and 0.89 times the former's
// time at ten minutes, 0.83 and 0.86 at 0.1 s, in the same rounds). Walked up
// with the mono loop's two 16-bit stores (stereo16_stepping_mono_asm.h) it
// measured the same in one run (0.90 and 0.82 times the former's time).
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"

namespace {

// The fraction f of the position (in %cx, the high half of %ecx zero) and the
// index in %esi: a + (b - a) * f / 65536 into the high half of %eax, from a at
// A(,%esi,S) and b at B(,%esi,S).
#define TAVRIK_LERP_HIGH(A, B, S)         \
  "movswl " A "(,%%esi," S "), %%eax\n\t" \
  "movswl " B "(,%%esi," S "), %%edx\n\t" \
  "sub %%eax, %%edx\n\t"                  \
  "shl $16, %%eax\n\t"                    \
  "mov %%edx, %%ebx\n\t"                  \
  "shr $16, %%ebx\n\t"                    \
  "imul %%ecx, %%edx\n\t"                 \
  "add %%edx, %%eax\n\t"                  \
  "add %%ebx, %%eax\n\t"
// One output back: the position less the step, borrowing from the index.
#define TAVRIK_BACK    \
  "subw %%bp, %%cx\n\t" \
  "sbb $1, %%esi\n\t"

// The outputs are written from the last down, each word by two overlapping
// stores of interpolations held in the high half: the one at OFF puts its
// high half on the right side (its low half on the left is overwritten next),
// the one at OFF - 2 puts its high half on the left side and its low half on
// the right side of the output below, which that output writes next. Only the
// first output of a call (BOTTOM) writes its word without touching the one
// below it.
// Stereo: right, then left.
#define TAVRIK_STEREO_OUTPUT(OFF)           \
  TAVRIK_LERP_HIGH("%c[ar]", "%c[br]", "4") \
  "mov %%eax, " OFF "(%%edi)\n\t"          \
  TAVRIK_LERP_HIGH("%c[a]", "%c[b]", "4")   \
  "mov %%eax, " OFF "-2(%%edi)\n\t" TAVRIK_BACK
#define TAVRIK_STEREO_BOTTOM                \
  TAVRIK_LERP_HIGH("%c[ar]", "%c[br]", "4") \
  "mov %%eax, (%%edi)\n\t"                 \
  TAVRIK_LERP_HIGH("%c[a]", "%c[b]", "4")   \
  "shr $16, %%eax\n\t"                     \
  "movw %%ax, (%%edi)\n\t"

// From the last output down to the first: (n - 1) % 8 one a turn, then eight
// a turn, then the first. %edi starts at the last output.
#define TAVRIK_STEP_LOOP(OUTPUT, BOTTOM)                                      \
  "movzwl %[step_frac], %%ebp\n\t"                                           \
  "cmp %[mid], %%edi\n\t"                                                    \
  "je 2f\n"                                                                  \
  "1:\n\t" OUTPUT("0")                                                       \
  "sub $4, %%edi\n\t"                                                        \
  "cmp %[mid], %%edi\n\t"                                                    \
  "jne 1b\n"                                                                 \
  "2:\n\t"                                                                   \
  "cmp %[first], %%edi\n\t"                                                  \
  "je 4f\n"                                                                  \
  "3:\n\t" OUTPUT("0") OUTPUT("-4") OUTPUT("-8") OUTPUT("-12")                \
  OUTPUT("-16") OUTPUT("-20") OUTPUT("-24") OUTPUT("-28")                    \
  "sub $32, %%edi\n\t"                                                       \
  "cmp %[first], %%edi\n\t"                                                  \
  "jne 3b\n"                                                                 \
  "4:\n\t" BOTTOM

// n outputs (at least one) from the relative position p; as step_through.
template <uint32_t kDisp>
__attribute__((noinline)) uint32_t *step_asm(const uint8_t *base, uint32_t p, uint32_t step,
                                             uint32_t n, uint32_t *out) {
  // The last output's position; within a chunk it fits 32 bits.
  const uint32_t top = p + (n - 1) * step;
  uint32_t index =
      (reinterpret_cast<uintptr_t>(base) - kDisp) / Stereo16::stride + (top >> kFractionBits);
  uint32_t fraction = top & kFractionMask;
  const uint16_t step_frac = static_cast<uint16_t>(step & kFractionMask);
  uint32_t *at = out + (n - 1);
  uint32_t *const first = out;
  uint32_t *const mid = at - (n - 1) % 8;
  asm volatile(TAVRIK_STEP_LOOP(TAVRIK_STEREO_OUTPUT, TAVRIK_STEREO_BOTTOM)
               : "+S"(index), "+c"(fraction), "+D"(at)
               : [step_frac] "m"(step_frac), [mid] "m"(mid),
                 [first] "m"(first), [a] "i"(kDisp), [b] "i"(kDisp + 4), [ar] "i"(kDisp + 2),
                 [br] "i"(kDisp + 6)
               : "eax", "ebx", "edx", "ebp", "memory", "cc");
  return out + n;
}

#undef TAVRIK_STEP_LOOP
#undef TAVRIK_STEREO_OUTPUT
#undef TAVRIK_BACK
#undef TAVRIK_STEREO_BOTTOM
#undef TAVRIK_LERP_HIGH

// Both asm bodies take inputs at even addresses and steps of one to two
// frames (rates 44101 to 88199 Hz): the one whole frame is an immediate in
// them. Odd addresses (WAV chunks are padded to even sizes, so they are rare)
// and larger steps stay on the C++ loop.
inline bool stepping_asm_fits(const uint8_t *base, uint32_t step) {
  return (reinterpret_cast<uintptr_t>(base) & 1) == 0 && (step >> kFractionBits) == 1;
}

// The loop for the input's misalignment to the frame (0 or 2).
inline uint32_t *step_through_asm(const uint8_t *base, uint32_t p, uint32_t step, uint32_t n,
                                  uint32_t *out) {
  if ((reinterpret_cast<uintptr_t>(base) & 3) == 0) return step_asm<0>(base, p, step, n, out);
  return step_asm<2>(base, p, step, n, out);
}

}  // namespace
