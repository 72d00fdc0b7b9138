// The stepping loop, which serves every rate on its own: through the input in
// 16.16 fixed point, included by stereo16.cpp only.
//
// Output frame i reads the input at position i * step: frame j = position >> 16
// and the next one k = j + 1, both clamped to the last frame, interpolated by
// the fraction position & 0xFFFF. Once j reaches the last frame the output
// holds it.
//
// The driver below never clamps per frame and keeps the position in 32 bits:
// it walks the output in chunks, each starting at a base input frame with the
// position relative to that frame (below 65536), short enough that the
// relative position cannot wrap and that k stays inside the input. The exact
// 64-bit position is base * 65536 + relative position throughout. The outputs
// whose j is the last frame or beyond are then all the held last frame.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"
#include "stereo16_stepping_asm.h"

namespace {

// A chunk's relative position starts below 65536 and may grow by at most this
// much, so it stays below 2^32.
constexpr uint32_t kChunkAdvance = 0xFFFF0000u;
// The most frames a relative position inside a chunk can pass (its integer
// part is 16 bits).
constexpr uint32_t kChunkFrames = 0x10000;

// n outputs from the relative position p; every j + 1 reached is a frame of
// the input, so nothing is clamped.
// Kept out of line: a chunk is long, and on its own the loop gets the
// registers to itself.
template <class Layout>
__attribute__((noinline)) uint32_t *step_through(const Layout &layout, const uint8_t *base,
                                                 uint32_t p, uint32_t step, uint32_t n,
                                                 uint32_t *out) {
  // Unrolled: consecutive outputs overlap better in the pipeline.
#pragma GCC unroll 4
  for (uint32_t *end = out + n; out != end; ++out, p += step) {
    Frame a, b;
    layout.neighbours(base + (p >> kFractionBits) * layout.stride, &a, &b);
    store32(out, between_word<Layout>(a, b, p & kFractionMask));
  }
  return out;
}

// A chunk's outputs at 48000 Hz: up to the first wrap of the fraction, then
// whole runs, then the rest, which is shorter than a run.
template <class Layout>
uint32_t *step_runs(const Layout &layout, const uint8_t *at, uint32_t p, uint32_t n,
                    uint32_t *out) {
  at += (p >> kFractionBits) * layout.stride;
  uint32_t f = p & kFractionMask;
  uint32_t *const end = out + n;
  if (f >= kRunFraction) {
    uint32_t head = (kOneFrame - f + kRunFraction - 1) / kRunFraction;
    if (head > n) head = n;
    out = step_through(layout, at, f, kRunStep, head, out);
    const uint32_t moved = f + head * kRunStep;
    at += (moved >> kFractionBits) * layout.stride;
    f = moved & kFractionMask;
  }
  if (static_cast<uint32_t>(end - out) >= kRunLongest)
    out = stepping_runs_asm<Layout>(&at, &f, out, end);
  return step_through(layout, at, f, kRunStep, static_cast<uint32_t>(end - out), out);
}

inline void fill_words(uint32_t word, uint32_t count, uint32_t *out) {
  for (uint32_t i = 0; i < count; ++i) store32(out + i, word);
}

// Steps above kChunkAdvance (rates above 2.89 GHz) take one output a chunk;
// the chunk's advance is then worked out in 64 bits. kRuns: the chunks go
// through the run bodies (48000 Hz, mono and stereo 16-bit only).
template <bool kRuns, class Layout>
void convert_stepping(const Layout &layout, const uint8_t *in, uint32_t in_frames, uint64_t step,
                      uint32_t out_frames, uint32_t *out) {
  const uint32_t last = in_frames - 1;
  const uint32_t per_chunk = step > kChunkAdvance ? 1 : kChunkAdvance / static_cast<uint32_t>(step);
  uint32_t base = 0;  // input frame the relative position counts from
  uint32_t p = 0;     // relative 16.16 position, below kOneFrame between chunks
  uint32_t left = out_frames;
  while (left != 0 && base < last) {
    uint32_t n = left < per_chunk ? left : per_chunk;
    // Near the end, stop before the first output whose j is the last frame:
    // those with p + t * step < (last - base) * 65536 still have a successor.
    const uint32_t span = last - base;
    if (span < kChunkFrames) {
      const uint32_t limit = span << kFractionBits;
      if (p >= limit) break;
      const uint32_t to_limit = limit - p - 1;
      const uint32_t before_last = step > to_limit ? 1 : to_limit / static_cast<uint32_t>(step) + 1;
      if (before_last < n) n = before_last;
    }
    const uint8_t *const from = in + base * layout.stride;
    if constexpr (kRuns) {
      out = step_runs(layout, from, p, n, out);
    } else {
      out = step_through(layout, from, p, static_cast<uint32_t>(step), n, out);
    }
    left -= n;
    const uint64_t moved = p + uint64_t{n} * step;
    base += static_cast<uint32_t>(moved >> kFractionBits);
    p = static_cast<uint32_t>(moved) & kFractionMask;
  }
  fill_words(frame_word<Layout>(layout.read(in + last * layout.stride)), left, out);
}

}  // namespace
