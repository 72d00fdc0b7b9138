// Input frame layouts of the stereo 16-bit converter, included by stereo16.cpp
// only. Each layout reads one frame of the record as left/right samples: mono is duplicated to both
// sides, stereo passes through, and with three or more channels only the first is read.
//
// A layout has `stride` (bytes per frame), kTwoSides (false when both sides
// carry the same sample, so one interpolation serves both), read(frame) and
// neighbours(frame, &a, &b) for a frame and the one after it. Callers keep
// every frame they pass, and for neighbours the next one too, inside the
// record's in frames; that is the only bound on these reads.
// Samples come back as signed 16-bit values (stereo16_samples.h).
#pragma once

#include <stdint.h>

#include "stereo16_samples.h"

namespace {

struct Frame {
  int32_t left;
  int32_t right;
};

// One channel (or the first of several), both sides carrying its sample; the
// stride is the record's, or a constant the loops can address with.
struct RecordStride {
  uint32_t stride;
};
struct Mono16Stride {
  static constexpr uint32_t stride = 2;
};

template <int32_t (*Sample)(const uint8_t *), class Stride>
struct FirstOf : Stride {
  static constexpr bool kTwoSides = false;
  Frame read(const uint8_t *frame) const {
    const int32_t s = Sample(frame);
    return {s, s};
  }
  void neighbours(const uint8_t *frame, Frame *a, Frame *b) const {
    *a = read(frame);
    *b = read(frame + this->stride);
  }
};
using FirstOf8 = FirstOf<sample_u8, RecordStride>;
using FirstOf16 = FirstOf<sample_s16, RecordStride>;
using Mono16 = FirstOf<sample_s16, Mono16Stride>;

struct Stereo8 {
  static constexpr bool kTwoSides = true;
  static constexpr uint32_t stride = 2;
  Frame read(const uint8_t *frame) const { return {sample_u8(frame), sample_u8(frame + 1)}; }
  void neighbours(const uint8_t *frame, Frame *a, Frame *b) const {
    *a = read(frame);
    *b = read(frame + stride);
  }
};

// Stereo 16-bit: read() takes a frame in one 32-bit load.
struct Stereo16 {
  static constexpr bool kTwoSides = true;
  static constexpr uint32_t stride = 4;
  Frame read(const uint8_t *frame) const {
    const uint32_t pair = load32(frame);
    return {low_s16(pair), high_s16(pair)};
  }
  // Four sample loads rather than two frame loads: the samples need no
  // unpacking then, which leaves the registers to the interpolation.
  void neighbours(const uint8_t *frame, Frame *a, Frame *b) const {
    *a = {sample_s16(frame), sample_s16(frame + 2)};
    *b = {sample_s16(frame + stride), sample_s16(frame + stride + 2)};
  }
};

template <class Layout>
inline uint32_t frame_word(const Frame &frame) {
  if constexpr (Layout::kTwoSides) {
    return pack_pair(frame.left, frame.right);
  } else {
    return pack_same(frame.left);
  }
}

// Output word of the point f/65536 of the way from frame a to frame b.
template <class Layout>
inline uint32_t between_word(const Frame &a, const Frame &b, uint32_t f) {
  if constexpr (Layout::kTwoSides) {
    return pack_high_pair(lerp_high(a.left, b.left, f), lerp_high(a.right, b.right, f));
  } else {
    return pack_high_same(lerp_high(a.left, b.left, f));
  }
}

}  // namespace
