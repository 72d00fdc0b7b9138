// 22050 Hz input of the stereo 16-bit converter, included by stereo16.cpp
// only. The step is exactly half a frame (32768) and out frames exactly twice
// in frames, so input frame j gives output 2j (the frame itself) and output
// 2j + 1 (half-way to frame j + 1, truncated toward zero); the last frame is
// held for both of its outputs.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"
#if defined(__i386__)
#include "stereo16_doubling_asm.h"
#endif

namespace {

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

// Mono 16-bit: four input frames a turn in assembly (stereo16_doubling_asm.h),
// 1.3 times the C++ loop it replaced (two frames from each 32-bit load, each
// word by a multiply) at ten minutes; the last one to four frames go through
// the template above, which holds the last. The assembly addresses with
// 32-bit registers, so the native fuzz build of these sources takes the
// template for every frame.
#if defined(__i386__)
inline void convert_doubling(const Mono16 &layout, const uint8_t *in, uint32_t in_frames,
                             uint32_t *out) {
  const uint32_t turns = (in_frames - 1) / kDoubledPerTurn;
  if (turns != 0) double_mono16_asm(in, turns, out);
  const uint32_t done = turns * kDoubledPerTurn;
  convert_doubling<Mono16>(layout, in + done * Mono16::stride, in_frames - done, out + done * 2);
}
#endif

}  // namespace
