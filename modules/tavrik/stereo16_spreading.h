// The spreading loop: a step below one frame (input rates under 44100 Hz),
// any layout, included by stereo16.cpp only. It goes input frame by input
// frame, writing each frame's outputs from its last down with a body entered
// at their count.
//
// Invariant: f, the fraction of a frame's first output, is below the step;
// the frame holds at least 65536 / step outputs, one more exactly when
// f + (65536 / step) * step is still inside it, and between them lerp_high's
// numerator grows by (b - a) * step. Every frame writes the most a frame can
// hold and advances by its true count, so the last few outputs, where the
// surplus would not fit, go through the exact-count path.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"
#include "stereo16_stepping.h"

namespace {

// The most outputs one input frame's body writes without a loop; 8 covers
// input rates from 5513 Hz up.
constexpr uint32_t kUnrolledOutputs = 8;

// `count` outputs between frames a and b, the last of them at fraction
// f_last; written from the last down, so that each output is at a fixed
// offset from `out` and the body can be entered at its count.
template <class Layout>
inline void spread_between(const Frame &a, const Frame &b, uint32_t f_last, uint32_t step,
                           uint32_t count, uint32_t *out) {
  uint32_t left_num = lerp_high(a.left, b.left, f_last);
  const uint32_t left_step = static_cast<uint32_t>(b.left - a.left) * step;
  uint32_t right_num = Layout::kTwoSides ? lerp_high(a.right, b.right, f_last) : 0;
  const uint32_t right_step =
      Layout::kTwoSides ? static_cast<uint32_t>(b.right - a.right) * step : 0;
  const auto emit = [&](uint32_t t) {
    if constexpr (Layout::kTwoSides) {
      store32(out + t, pack_high_pair(left_num, right_num));
      right_num -= right_step;
    } else {
      store32(out + t, pack_high_same(left_num));
    }
    left_num -= left_step;
  };
  for (; count > kUnrolledOutputs; --count) emit(count - 1);
  // clang-format off
  switch (count) {
    case 8: emit(7); [[fallthrough]];
    case 7: emit(6); [[fallthrough]];
    case 6: emit(5); [[fallthrough]];
    case 5: emit(4); [[fallthrough]];
    case 4: emit(3); [[fallthrough]];
    case 3: emit(2); [[fallthrough]];
    case 2: emit(1); [[fallthrough]];
    case 1: emit(0);
  }
  // clang-format on
}

// step is below kOneFrame. Out of line, the loop gets the registers to itself.
template <class Layout>
__attribute__((noinline)) void convert_spreading(const Layout &layout, const uint8_t *in,
                                                 uint32_t in_frames, uint32_t step,
                                                 uint32_t out_frames, uint32_t *out) {
  const uint32_t at_least = kOneFrame / step;
  const uint32_t at_least_span = at_least * step;
  // The most outputs a frame holds, the count written for every frame: one
  // more than at_least unless the step divides a frame exactly.
  const uint32_t most = at_least + (at_least_span < kOneFrame ? 1 : 0);
  const uint32_t last = in_frames - 1;
  // Frames 0..k-1 hold ceil(k * 65536 / step) outputs, so frame k still has
  // room for the fixed count of writes while k * 65536 <= (out_frames - most) * step.
  const uint64_t roomy = out_frames >= most ? (uint64_t{out_frames - most} * step >> 16) + 1 : 0;
  const uint8_t *const stop = in + (roomy < last ? roomy : last) * layout.stride;
  uint32_t *const out_end = out + out_frames;
  uint32_t f = 0;
  const uint8_t *frame = in;
  for (; frame != stop; frame += layout.stride) {
    Frame a, b;
    layout.neighbours(frame, &a, &b);
    spread_between<Layout>(a, b, f + (most - 1) * step, step, most, out);
    const uint32_t next = f + at_least_span;
    const bool one_more = next < kOneFrame;
    out += at_least + (one_more ? 1 : 0);
    f = next + (one_more ? step : 0) - kOneFrame;
  }
  const uint32_t left = static_cast<uint32_t>(out_end - out);
  if (frame != in + last * layout.stride && left != 0) {
    // Fewer outputs left than any frame holds: all of them lie in this frame.
    Frame a, b;
    layout.neighbours(frame, &a, &b);
    spread_between<Layout>(a, b, f + (left - 1) * step, step, left, out);
    return;
  }
  fill_words(frame_word<Layout>(layout.read(in + last * layout.stride)), left, out);
}

}  // namespace
