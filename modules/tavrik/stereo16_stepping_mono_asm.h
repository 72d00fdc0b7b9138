// The chunked stepping loop's body for mono 16-bit at steps of one to two
// input frames (48000 Hz and the other rates from 44101 to 88199 Hz), in
// assembly, included by stereo16_stepping.h only.
//
// As in the stereo body (stereo16_stepping_asm.h) the 16.16 position is a
// frame index and a 16-bit fraction, but walked from the first output up: the
// fraction's addition carries into the index (add, adc), the step's fraction
// held in %bp and its one frame an immediate, so the loop reads no step from
// memory. The interpolation leaves its sample in the low half of a register
// and the output takes it by two 16-bit stores, one a side, so no multiply or
// shift duplicates it. The arithmetic is lerp_high's (stereo16_samples.h)
// with a added after the shift, so the outputs are the C++ loop's bit for bit.
// Eight outputs a turn.
//
// Each step of that measured on the mono 48000 Hz row at ten minutes, as
// times the C++ loop's time (the baseline module's loop for the row is the
// same): the stereo body's shape (walked down, one store at 4t and one at
// 4t - 2) 0.93 to 0.98; walked up 0.88; eight outputs a turn instead of four
// 0.86; the step's fraction in a register 0.93 times that, the frame an
// immediate 0.96 times that again: 0.78 to 0.82 in all. Sixteen outputs a
// turn, and an overlapping pair of 32-bit stores instead of the two 16-bit
// ones, measured the same as eight and the 16-bit stores.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"

namespace {

// a + (b - a) * f / 65536, the division truncating toward zero, into the low
// half of %eax (its high half is left over), from a at A(,%esi,2) and b at
// B(,%esi,2), with the fraction f in %ecx: lerp_high's sum, whose high half
// is a's plus that of the rest, as a is shifted up with a zero low half.
#define TAVRIK_MONO_LERP(A, B)            \
  "movswl " A "(,%%esi,2), %%eax\n\t"     \
  "movswl " B "(,%%esi,2), %%edx\n\t"     \
  "sub %%eax, %%edx\n\t"                  \
  "mov %%edx, %%ebx\n\t"                  \
  "shr $16, %%ebx\n\t"                    \
  "imul %%ecx, %%edx\n\t"                 \
  "add %%ebx, %%edx\n\t"                  \
  "shr $16, %%edx\n\t"                    \
  "add %%edx, %%eax\n\t"
// The output at OFF(%edi), then the position on by the step (one frame and
// the fraction in %bp), the fraction's carry going into the index.
#define TAVRIK_MONO_OUTPUT(OFF)           \
  TAVRIK_MONO_LERP("0", "2")              \
  "movw %%ax, " OFF "(%%edi)\n\t"         \
  "movw %%ax, " OFF "+2(%%edi)\n\t"       \
  "addw %%bp, %%cx\n\t"                   \
  "adc $1, %%esi\n\t"

// n % 8 outputs one a turn, then eight a turn up to the end.
#define TAVRIK_MONO_LOOP                                                                   \
  "movzwl %[step_frac], %%ebp\n\t"                                                        \
  "cmp %[mid], %%edi\n\t"                                                                 \
  "je 2f\n"                                                                               \
  "1:\n\t" TAVRIK_MONO_OUTPUT("0")                                                        \
  "add $4, %%edi\n\t"                                                                     \
  "cmp %[mid], %%edi\n\t"                                                                 \
  "jne 1b\n"                                                                              \
  "2:\n\t"                                                                                \
  "cmp %[end], %%edi\n\t"                                                                 \
  "je 4f\n"                                                                               \
  "3:\n\t" TAVRIK_MONO_OUTPUT("0") TAVRIK_MONO_OUTPUT("4") TAVRIK_MONO_OUTPUT("8")        \
  TAVRIK_MONO_OUTPUT("12") TAVRIK_MONO_OUTPUT("16") TAVRIK_MONO_OUTPUT("20")              \
  TAVRIK_MONO_OUTPUT("24") TAVRIK_MONO_OUTPUT("28")                                       \
  "add $32, %%edi\n\t"                                                                    \
  "cmp %[end], %%edi\n\t"                                                                 \
  "jne 3b\n"                                                                              \
  "4:\n\t"

// n outputs from the relative position p, as step_through, for an input at an
// even address (the index counts its frames from address 0) and a step of one
// to two frames (rates 44101 to 88199 Hz), as stepping_asm_fits
// (stereo16_stepping_asm.h) tells.
__attribute__((noinline)) inline uint32_t *step_mono_asm(const uint8_t *base, uint32_t p,
                                                         uint32_t step, uint32_t n,
                                                         uint32_t *out) {
  uint32_t index = reinterpret_cast<uintptr_t>(base) / Mono16::stride + (p >> kFractionBits);
  uint32_t fraction = p & kFractionMask;
  const uint16_t step_frac = static_cast<uint16_t>(step & kFractionMask);
  uint32_t *at = out;
  uint32_t *const end = out + n;
  uint32_t *const mid = out + n % 8;
  asm volatile(TAVRIK_MONO_LOOP
               : "+S"(index), "+c"(fraction), "+D"(at)
               : [step_frac] "m"(step_frac), [mid] "m"(mid), [end] "m"(end)
               : "eax", "ebx", "edx", "ebp", "memory", "cc");
  return end;
}

#undef TAVRIK_MONO_LOOP
#undef TAVRIK_MONO_OUTPUT
#undef TAVRIK_MONO_LERP

}  // namespace
