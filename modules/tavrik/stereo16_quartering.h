// The quartering loops: 11025 Hz input of 8-bit first-channel layouts (mono
// 8-bit included), included by stereo16.cpp only. The step is exactly
// a quarter frame (16384) and out frames exactly four times in frames: input
// frame j gives outputs 4j + t, t = 0..3, a quarter of the way further each;
// the last frame is held for its four.
//
// A quarter step never rounds: with 8-bit samples a = (u - 128) * 256,
// a + (b - a) * t / 4 is 64 * ((4 - t) * u_a + t * u_b) - 32768 exactly. With
// U = u * 64 in both halves of a word, (4 - t) * U_a + t * U_b is that value
// plus 32768 in both halves (at most 65280, so a half never carries into the
// next), and flipping the top bit of each half takes the 32768 off: one
// multiply per input frame, then an add or two and an xor per output word.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_quartering_asm.h"
#include "stereo16_samples.h"

namespace {

constexpr uint32_t kQuarteringRate = 11025;  // 44100 / 4

inline void quarter_frames(uint32_t ua, uint32_t ub, uint32_t *out) {
  store32(out, (4 * ua) ^ kOffsetBits16x2);
  store32(out + 1, (3 * ua + ub) ^ kOffsetBits16x2);
  store32(out + 2, (2 * ua + 2 * ub) ^ kOffsetBits16x2);
  store32(out + 3, (ua + 3 * ub) ^ kOffsetBits16x2);
}

// Any stride, frame by frame.
inline void convert_quartering(const FirstOf8 &layout, const uint8_t *in, uint32_t in_frames,
                               uint32_t *out) {
  // A copy: the output stores could otherwise alias the layout's stride.
  const uint32_t stride = layout.stride;
  const uint8_t *const last = in + (in_frames - 1) * stride;
  uint32_t ua = in[0] * kU8QuarterLanes;
  for (; in != last; out += 4) {
    in += stride;
    const uint32_t ub = in[0] * kU8QuarterLanes;
    quarter_frames(ua, ub, out);
    ua = ub;
  }
  quarter_frames(ua, ua, out);
}

// Mono 8-bit (stride 1): turns of four input frames in assembly, the last one
// to four frames by the loop above.
inline void convert_quartering_mono8(const FirstOf8 &layout, const uint8_t *in, uint32_t in_frames,
                                     uint32_t *out) {
  const uint32_t turns = (in_frames - 1) / kQuarteredPerTurn;
  if (turns != 0) quartering_mono8_asm(in, in[0] * kU8QuarterLanes, turns, out);
  const uint32_t done = turns * kQuarteredPerTurn;
  convert_quartering(layout, in + done, in_frames - done, out + done * 4);
}

}  // namespace
