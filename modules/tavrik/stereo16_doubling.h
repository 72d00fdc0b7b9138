// The doubling loops: 22050 Hz input, step exactly half a frame (32768) and
// out frames exactly twice in frames. Input frame j gives output 2j (the frame
// itself) and 2j + 1 (half-way to frame j + 1, truncated toward zero); the
// last frame is held for both of its outputs. Included by stereo16.cpp only.
#pragma once

#include <stdint.h>

#include "stereo16_doubling_asm.h"
#include "stereo16_layouts.h"
#include "stereo16_samples.h"

namespace {

constexpr uint32_t kDoublingRate = 22050;
constexpr uint32_t kHalfFrame = 0x8000;

template <class Layout>
void convert_doubling(const Layout &layout, const uint8_t *in, uint32_t in_frames, uint32_t *out) {
  const uint32_t last = in_frames - 1;
  for (uint32_t j = 0; j < last; ++j, in += layout.stride, out += 2) {
    Frame a, b;
    layout.neighbours(in, &a, &b);
    store32(out, frame_word<Layout>(a));
    store32(out + 1, between_word<Layout>(a, b, kHalfFrame));
  }
  const uint32_t held = frame_word<Layout>(layout.read(in));
  store32(out, held);
  store32(out + 1, held);
}

// Mono 16-bit: turns of four input frames in assembly, the last one to four
// frames by the loop above, which holds the last.
inline void convert_doubling_mono16(const Mono16 &layout, const uint8_t *in, uint32_t in_frames,
                                    uint32_t *out) {
  const uint32_t turns = (in_frames - 1) / kDoubledPerTurn;
  if (turns != 0) doubling_mono16_asm(in, turns, out);
  const uint32_t done = turns * kDoubledPerTurn;
  convert_doubling(layout, in + done * Mono16::stride, in_frames - done, out + done * 2);
}

}  // namespace
