// What tavrik_to_stereo16 must do with a record, worked out independently of
// the module, and a check of what it produced. Used by the native fuzz
// targets and by the tests that drive the shipped object.
#pragma once

#include <stdint.h>

#include "tavrik.h"

namespace stereo_plan {

constexpr uint32_t kOutputRate = TAVRIK_OUTPUT_RATE;
constexpr uint64_t kUnitStep = 65536;
// Largest frame count whose byte size (x 4) fits in 32 bits.
constexpr uint64_t kMaxOutFrames = 0x3FFFFFFF;
constexpr uint32_t kOutFrameBytes = 4;

struct Plan {
  bool refused = true;  // null without allocating anything
  uint32_t in_frames = 0;
  uint64_t out_frames = 0;
  uint32_t out_bytes() const { return static_cast<uint32_t>(out_frames * kOutFrameBytes); }
};

inline Plan plan(const tavrik_info &info) {
  Plan p;
  if (info.data == nullptr || info.data_size == 0 || info.channels == 0 || info.sample_rate == 0 ||
      (info.bits_per_sample != 8 && info.bits_per_sample != 16)) {
    return p;
  }
  uint32_t frame_bytes = static_cast<uint32_t>(info.channels) * (info.bits_per_sample / 8u);
  p.in_frames = info.data_size / frame_bytes;
  if (p.in_frames == 0) return p;
  if (info.sample_rate == kOutputRate) {
    p.out_frames = p.in_frames;
  } else {
    p.out_frames = static_cast<uint64_t>(p.in_frames) * kOutputRate / info.sample_rate;
    if (p.out_frames == 0) p.out_frames = 1;
  }
  p.refused = p.out_frames > kMaxOutFrames;
  return p;
}

// Side 0 (left) is channel 0; side 1 (right) is channel 1 of a stereo record
// and channel 0 otherwise.
inline int32_t input_sample(const tavrik_info &info, uint32_t frame, int side) {
  uint32_t channel = (side == 1 && info.channels == 2) ? 1 : 0;
  uint32_t bytes = info.bits_per_sample / 8u;
  const uint8_t *at = info.data + (static_cast<uint64_t>(frame) * info.channels + channel) * bytes;
  if (bytes == 1) return (static_cast<int32_t>(at[0]) - 128) * 256;
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

// 16.16 input frames per output frame.
inline uint64_t step_of(const tavrik_info &info) {
  return info.sample_rate == kOutputRate
             ? kUnitStep
             : static_cast<uint64_t>(info.sample_rate) * kUnitStep / kOutputRate;
}

struct Frame {
  int32_t left, right;
};

// Output frame i, written the plain way: the 64-bit 16.16 position i * step,
// frame j = position >> 16 held at the last frame, and away from 44100 Hz the
// point (position & 0xFFFF) / 65536 of the way to frame j + 1 (held at the
// last too), the product in signed 64 bits and the division truncating toward
// zero.
inline Frame expected_frame(const tavrik_info &info, const Plan &p, uint64_t step, uint64_t i) {
  const bool unit_rate = info.sample_rate == kOutputRate;
  const uint64_t position = i * step;
  const uint32_t last = p.in_frames - 1;
  const uint64_t whole = position >> 16;
  const uint32_t j = whole > last ? last : static_cast<uint32_t>(whole);
  const uint32_t k = j == last ? last : j + 1;
  const int64_t f = static_cast<int64_t>(position & 0xFFFF);
  int64_t want[2];
  for (int side = 0; side < 2; ++side) {
    want[side] = input_sample(info, j, side);
    if (!unit_rate) want[side] += (input_sample(info, k, side) - want[side]) * f / 65536;
  }
  return {static_cast<int32_t>(want[0]), static_cast<int32_t>(want[1])};
}

// Null when the output is what the conversion defines, else what is wrong,
// with the frame in *where.
inline const char *check_output(const tavrik_info &info, const Plan &p, const int16_t *out,
                                uint64_t *where) {
  const uint64_t step = step_of(info);
  for (uint64_t i = 0; i < p.out_frames; ++i) {
    const Frame want = expected_frame(info, p, step, i);
    if (out[2 * i] != want.left || out[2 * i + 1] != want.right) {
      *where = i;
      return info.sample_rate == kOutputRate
                 ? "44100 Hz output differs from its input frame"
                 : "output differs from the interpolation of its input frames";
    }
  }
  return nullptr;
}

}  // namespace stereo_plan
