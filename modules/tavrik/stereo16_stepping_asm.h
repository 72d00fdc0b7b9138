// The stepping loop's run bodies: mono and stereo 16-bit at 48000 Hz (step
// 71331, one frame and 5795), in assembly, for a chunk of the stepping loop;
// included by stereo16_stepping.h only.
//
// Invariant: between two outputs whose fraction wraps, the frame advances by
// exactly one per output, so a run starting at frame j with fraction f < 5795
// is 11 or 12 outputs, output i reading frames j + i and j + i + 1 at fixed
// displacements with fraction f + 5795 * i; the next run starts one frame past
// the last one read. Each sample is loaded and sign-extended once a run: the
// frame b of one output is the frame a of the next. The arithmetic is
// lerp_high's (stereo16_samples.h), bit for bit.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"

namespace {

constexpr uint32_t kRunsRate = 48000;
constexpr uint32_t kRunStep = 71331;                         // 48000 * 65536 / 44100
constexpr uint32_t kRunFraction = kRunStep & kFractionMask;  // 5795
// The outputs a run always has, and the most it has.
constexpr uint32_t kRunShortest = 11;
constexpr uint32_t kRunLongest = 12;

// The registers: %esi the run's first frame, %edi its first output, %cx the
// fraction (the high half of %ecx zero), %eax and %ebx taking turns as the
// carried sample a and the new sample b, %edx and %ebp the difference and
// its rounding.
//
// a + (b - a) * f / 65536, the division truncating toward zero, into the low
// half of %edx, b loaded from B(%esi) into NEW, a in OLD.
// clang-format off
#define TAVRIK_RUN_LERP_LOW(B, OLD, NEW) \
  "movswl " B "(%%esi), %%" NEW "\n\t"   \
  "mov %%" NEW ", %%edx\n\t"             \
  "sub %%" OLD ", %%edx\n\t"             \
  "mov %%edx, %%ebp\n\t"                 \
  "shr $16, %%ebp\n\t"                   \
  "imul %%ecx, %%edx\n\t"                \
  "add %%ebp, %%edx\n\t"                 \
  "shr $16, %%edx\n\t"                   \
  "add %%" OLD ", %%edx\n\t"

// Mono output at byte O of the run's output: both sides by two 16-bit stores.
#define TAVRIK_RUN_MONO(B, O, OLD, NEW) \
  TAVRIK_RUN_LERP_LOW(B, OLD, NEW)      \
  "movw %%dx, " O "(%%edi)\n\t"         \
  "movw %%dx, " O "+2(%%edi)\n\t"

// Stereo output: the right side first, in the high half of NEW (lerp_high's
// sum), both its samples loaded, stored as a word whose low half the left
// side's 16-bit store then replaces.
#define TAVRIK_RUN_STEREO(B, O, OLD, NEW)   \
  "movswl " B "-2(%%esi), %%" NEW "\n\t"   \
  "movswl " B "+2(%%esi), %%edx\n\t"       \
  "sub %%" NEW ", %%edx\n\t"               \
  "shl $16, %%" NEW "\n\t"                 \
  "mov %%edx, %%ebp\n\t"                   \
  "shr $16, %%ebp\n\t"                     \
  "imul %%ecx, %%edx\n\t"                  \
  "add %%edx, %%" NEW "\n\t"               \
  "add %%ebp, %%" NEW "\n\t"               \
  "mov %%" NEW ", " O "(%%edi)\n\t"        \
  TAVRIK_RUN_LERP_LOW(B, OLD, NEW)          \
  "movw %%dx, " O "(%%edi)\n\t"

// A run's first frame a: the left (or only) sample into %eax.
#define TAVRIK_RUN_START "movswl (%%esi), %%eax\n\t"
#define TAVRIK_RUN_STEP "addw %[frac], %%cx\n\t"

// Runs while 12 outputs are left: eleven outputs, then the twelfth unless the
// fraction wrapped after the eleventh. OUT(b, o, old, new) is one output, F(k)
// the byte offset of frame k.
#define TAVRIK_RUN_LOOP(OUT, F)                                      \
  "cmp %[limit], %%edi\n\t"                                          \
  "ja 3f\n"                                                          \
  "1:\n\t" TAVRIK_RUN_START                                          \
  OUT(F(1), "0", "eax", "ebx") TAVRIK_RUN_STEP                       \
  OUT(F(2), "4", "ebx", "eax") TAVRIK_RUN_STEP                       \
  OUT(F(3), "8", "eax", "ebx") TAVRIK_RUN_STEP                       \
  OUT(F(4), "12", "ebx", "eax") TAVRIK_RUN_STEP                      \
  OUT(F(5), "16", "eax", "ebx") TAVRIK_RUN_STEP                      \
  OUT(F(6), "20", "ebx", "eax") TAVRIK_RUN_STEP                      \
  OUT(F(7), "24", "eax", "ebx") TAVRIK_RUN_STEP                      \
  OUT(F(8), "28", "ebx", "eax") TAVRIK_RUN_STEP                      \
  OUT(F(9), "32", "eax", "ebx") TAVRIK_RUN_STEP                      \
  OUT(F(10), "36", "ebx", "eax") TAVRIK_RUN_STEP                     \
  OUT(F(11), "40", "eax", "ebx") TAVRIK_RUN_STEP                     \
  "jc 2f\n\t"                                                        \
  OUT(F(12), "44", "ebx", "eax") TAVRIK_RUN_STEP                     \
  "add %[long_in], %%esi\n\t"                                        \
  "add $48, %%edi\n\t"                                               \
  "cmp %[limit], %%edi\n\t"                                          \
  "jbe 1b\n\t"                                                       \
  "jmp 3f\n"                                                         \
  "2:\n\t"                                                           \
  "add %[short_in], %%esi\n\t"                                       \
  "add $44, %%edi\n\t"                                               \
  "cmp %[limit], %%edi\n\t"                                          \
  "jbe 1b\n"                                                         \
  "3:\n\t"
// clang-format on

#define TAVRIK_MONO_FRAME(K) #K "*2"
#define TAVRIK_STEREO_FRAME(K) #K "*4"

// Whole runs from frame *at with fraction *f (below kRunFraction), while at
// least kRunLongest outputs are left before end; at, f and the returned
// output are where the next output starts.
template <class Layout>
__attribute__((noinline)) uint32_t *stepping_runs_asm(const uint8_t **at, uint32_t *f,
                                                      uint32_t *out, uint32_t *end) {
  const uint8_t *in = *at;
  uint32_t fraction = *f;
  uint32_t *const limit = end - kRunLongest;
#define TAVRIK_RUN_OPERANDS                              \
  : "+S"(in), "+c"(fraction), "+D"(out)                                     \
  : [limit] "m"(limit), [frac] "i"(kRunFraction),                           \
    [short_in] "i"((kRunShortest + 1) * Layout::stride),                    \
    [long_in] "i"((kRunLongest + 1) * Layout::stride)                       \
  : "eax", "ebx", "edx", "ebp", "memory", "cc"
  if constexpr (Layout::kTwoSides) {
    asm volatile(TAVRIK_RUN_LOOP(TAVRIK_RUN_STEREO, TAVRIK_STEREO_FRAME) TAVRIK_RUN_OPERANDS);
  } else {
    asm volatile(TAVRIK_RUN_LOOP(TAVRIK_RUN_MONO, TAVRIK_MONO_FRAME) TAVRIK_RUN_OPERANDS);
  }
#undef TAVRIK_RUN_OPERANDS
  *at = in;
  *f = fraction;
  return out;
}

#undef TAVRIK_MONO_FRAME
#undef TAVRIK_STEREO_FRAME
#undef TAVRIK_RUN_LOOP
#undef TAVRIK_RUN_STEP
#undef TAVRIK_RUN_START
#undef TAVRIK_RUN_STEREO
#undef TAVRIK_RUN_MONO
#undef TAVRIK_RUN_LERP_LOW

}  // namespace
