// What tavrik_to_stereo16 must do with a record, worked out independently of
// the module, and a check of what it produced. Used by the native fuzz
// targets and by the hardening tests that drive the shipped object.
#pragma once

#include <stdint.h>

#include "tavrik.h"

namespace stereo_plan {

constexpr uint32_t kOutputRate = 44100;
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

// Null when the output fits the input; else what is wrong, with the frame in
// *where. At 44100 Hz the output is the input frame for frame; at any other
// rate every output sample is interpolated between two input samples of its
// side, so it lies within that side's input range.
inline const char *check_output(const tavrik_info &info, const Plan &p, const int16_t *out,
                                uint64_t *where) {
  if (info.sample_rate == kOutputRate) {
    for (uint32_t i = 0; i < p.in_frames; ++i) {
      for (int side = 0; side < 2; ++side) {
        if (out[2 * i + side] != input_sample(info, i, side)) {
          *where = i;
          return "44100 Hz output differs from its input frame";
        }
      }
    }
    return nullptr;
  }
  int32_t low[2] = {INT32_MAX, INT32_MAX};
  int32_t high[2] = {INT32_MIN, INT32_MIN};
  for (uint32_t i = 0; i < p.in_frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      int32_t s = input_sample(info, i, side);
      if (s < low[side]) low[side] = s;
      if (s > high[side]) high[side] = s;
    }
  }
  for (uint64_t i = 0; i < p.out_frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      int32_t s = out[2 * i + side];
      if (s < low[side] || s > high[side]) {
        *where = i;
        return "output sample outside the range of its input samples";
      }
    }
  }
  // The first output frame is input frame 0 (position 0, fraction 0).
  if (out[0] != input_sample(info, 0, 0) || out[1] != input_sample(info, 0, 1)) {
    *where = 0;
    return "first output frame is not the first input frame";
  }
  return nullptr;
}

}  // namespace stereo_plan
