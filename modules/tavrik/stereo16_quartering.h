// 11025 Hz input of 8-bit first-channel layouts (mono 8-bit included) for the
// stereo 16-bit converter, included by stereo16.cpp only. The step is exactly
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
#include "stereo16_samples.h"

namespace {

// 44100 / 4.
constexpr uint32_t kQuarterRate = 11025;
// u * 64 in both 16-bit halves of a word.
constexpr uint32_t kU8QuarterLanes = 0x00400040;
constexpr uint32_t kOffsetBits16x2 = 0x80008000;

}  // namespace

#if defined(__i386__)
#include "stereo16_quartering_asm.h"
#endif

namespace {

inline void quarter_frames(uint32_t ua, uint32_t ub, uint32_t *out) {
  store32(out, (4 * ua) ^ kOffsetBits16x2);
  store32(out + 1, (3 * ua + ub) ^ kOffsetBits16x2);
  store32(out + 2, (2 * ua + 2 * ub) ^ kOffsetBits16x2);
  store32(out + 3, (ua + 3 * ub) ^ kOffsetBits16x2);
}

// Other layouts take the upsampling loop, as for any rate below 44100 Hz.
template <class Layout>
void convert_quarter_rate(const Layout &layout, const uint8_t *in, uint32_t in_frames,
                          uint32_t step, uint32_t out_frames, uint32_t *out) {
  convert_spreading(layout, in, in_frames, step, out_frames, out);
}

inline void quarter_rate_c(const FirstOf8 &layout, const uint8_t *in, uint32_t in_frames,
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

// Mono 8-bit takes four input frames a turn in assembly
// (stereo16_quartering_asm.h) and leaves the last one to four frames to the
// loop above, which takes every frame of a wider stride, and of every layout
// in the native fuzz build, whose addressing is 64-bit.
inline void convert_quarter_rate(const FirstOf8 &layout, const uint8_t *in, uint32_t in_frames,
                                 uint32_t, uint32_t, uint32_t *out) {
#if defined(__i386__)
  const uint32_t turns = layout.stride == 1 ? (in_frames - 1) / kQuarteredPerTurn : 0;
  if (turns != 0) quarter_mono8_asm(in, in[0] * kU8QuarterLanes, turns, out);
  const uint32_t done = turns * kQuarteredPerTurn;
  in += done;
  in_frames -= done;
  out += done * 4;
#endif
  quarter_rate_c(layout, in, in_frames, out);
}

}  // namespace
