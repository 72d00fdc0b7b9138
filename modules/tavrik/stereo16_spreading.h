// Upsampling (a step below one frame, input rates under 44100 Hz) for the
// stereo 16-bit converter, included by stereo16.cpp only.
//
// Every input frame then holds at least one output position, so the loop goes
// input frame by input frame: f is the fraction of the first output inside
// frame j (always below the step), and the outputs of the frame sit at f,
// f + step, ... while below 65536. There are at least 65536 / step of them
// and one more exactly when f + (65536 / step) * step is still inside the
// frame. Between them the interpolation numerator of lerp_high grows by
// exactly (b - a) * step (modulo 2^32, where lerp_high works), so an output
// costs an add and the packing. The frame's outputs are written as a fixed
// count of 65536 / step + 1 and the output pointer advanced by the true
// count; a surplus write is overwritten by the next frame. That needs room for
// the surplus, so the last few outputs go through the exact-count path.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"
#include "stereo16_stepping.h"

namespace {

// `count` outputs between frames a and b from fraction f on.
template <class Layout>
inline void spread_between(const Frame &a, const Frame &b, uint32_t f, uint32_t step,
                           uint32_t count, uint32_t *out) {
  uint32_t left_num = lerp_high(a.left, b.left, f);
  const uint32_t left_step = static_cast<uint32_t>(b.left - a.left) * step;
  if constexpr (Layout::kTwoSides) {
    uint32_t right_num = lerp_high(a.right, b.right, f);
    const uint32_t right_step = static_cast<uint32_t>(b.right - a.right) * step;
    for (uint32_t t = 0; t < count; ++t, left_num += left_step, right_num += right_step) {
      store32(out + t, pack_high_pair(left_num, right_num));
    }
  } else {
    for (uint32_t t = 0; t < count; ++t, left_num += left_step) {
      store32(out + t, pack_high_same(left_num));
    }
  }
}

// step is below kOneFrame.
template <class Layout>
void convert_spreading(const Layout &layout, const uint8_t *in, uint32_t in_frames, uint32_t step,
                       uint32_t out_frames, uint32_t *out) {
  const uint32_t last = in_frames - 1;
  const uint32_t at_least = kOneFrame / step;
  const uint32_t at_least_span = at_least * step;
  uint32_t f = 0;
  uint32_t left = out_frames;
  const uint8_t *frame = in;
  uint32_t j = 0;
  for (; j < last && left > at_least; ++j, frame += layout.stride) {
    const uint32_t count = at_least + (f + at_least_span < kOneFrame ? 1 : 0);
    Frame a, b;
    layout.neighbours(frame, &a, &b);
    spread_between<Layout>(a, b, f, step, at_least + 1, out);
    out += count;
    left -= count;
    f = f + count * step - kOneFrame;
  }
  if (j < last && left != 0) {
    // Fewer outputs left than any frame holds: all of them lie in frame j.
    Frame a, b;
    layout.neighbours(frame, &a, &b);
    spread_between<Layout>(a, b, f, step, left, out);
    return;
  }
  fill_words(frame_word<Layout>(layout.read(in + last * layout.stride)), left, out);
}

}  // namespace
