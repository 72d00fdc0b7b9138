// 22050 Hz input of the stereo 16-bit converter, included by stereo16.cpp
// only. The step is exactly half a frame (32768) and out frames exactly twice
// in frames, so input frame j gives output 2j (the frame itself) and output
// 2j + 1 (half-way to frame j + 1, truncated toward zero); the last frame is
// held for both of its outputs.
#pragma once

#include <stdint.h>

#include "stereo16_doubling_asm.h"
#include "stereo16_layouts.h"
#include "stereo16_samples.h"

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
// the rest frame by frame here. The samples are taken offset by 32768
// (x ^ 0x8000, 0..65535), where the half-way point truncated toward zero,
// a + (b - a) / 2, is (a + b + (b < a)) / 2 rounded down: the mean rounded
// toward a. Flipping the top bit of each half of the output word takes the
// offset off again.
constexpr uint32_t kSignBit16 = 0x8000;
constexpr uint32_t kSignBits16x2 = 0x80008000;

inline uint32_t offset_word(uint32_t offset_sample) {
  return both_halves(offset_sample) ^ kSignBits16x2;
}

inline void convert_doubling(const Mono16 &, const uint8_t *in, uint32_t in_frames, uint32_t *out) {
  const uint32_t turns = (in_frames - 1) / kDoubledPerTurn;
  if (turns != 0) {
    double_mono16_asm(in, turns, out);
    in += turns * kDoubledPerTurn * Mono16::stride;
    out += turns * kDoubledPerTurn * 2;
  }
  uint32_t a = load16(in) ^ kSignBit16;
  for (uint32_t j = turns * kDoubledPerTurn + 1; j < in_frames; ++j, out += 2) {
    in += Mono16::stride;
    const uint32_t b = load16(in) ^ kSignBit16;
    store32(out, offset_word(a));
    store32(out + 1, offset_word((a + b + (b < a ? 1 : 0)) >> 1));
    a = b;
  }
  store32(out, offset_word(a));
  store32(out + 1, offset_word(a));
}

}  // namespace
