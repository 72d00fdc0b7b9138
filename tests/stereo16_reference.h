// The conversion written the plain way, to hold the module's loops against:
// 64-bit position, both neighbours clamped on every frame, the product in
// signed 64 bits and C division (which truncates toward zero).
#pragma once

#include <stdint.h>

#include <vector>

#include "stereo16_support.h"

namespace stereo16_test {

// Frames of the conversion, or false where the record is refused.
inline bool reference_stereo16(const tavrik_info &info, std::vector<StereoFrame> *out) {
  if (info.data == nullptr || info.data_size == 0 || info.channels == 0 || info.sample_rate == 0)
    return false;
  if (info.bits_per_sample != 8 && info.bits_per_sample != 16) return false;
  const uint32_t sample_bytes = info.bits_per_sample / 8u;
  const uint32_t frame_bytes = info.channels * sample_bytes;
  const uint32_t in_frames = info.data_size / frame_bytes;
  if (in_frames == 0) return false;
  uint64_t out_frames = in_frames;
  uint64_t step = 65536;
  if (info.sample_rate != 44100) {
    out_frames = uint64_t{in_frames} * 44100 / info.sample_rate;
    if (out_frames == 0) out_frames = 1;
    step = uint64_t{info.sample_rate} * 65536 / 44100;
  }
  if (out_frames > 0x3FFFFFFF) return false;

  auto sample = [&](uint32_t frame, uint32_t channel) -> int64_t {
    const uint8_t *p = info.data + frame * frame_bytes + channel * sample_bytes;
    if (sample_bytes == 1) return (int64_t{p[0]} - 128) * 256;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  };
  auto read = [&](uint32_t frame, int64_t *l, int64_t *r) {
    *l = sample(frame, 0);
    *r = info.channels == 2 ? sample(frame, 1) : *l;
  };

  out->clear();
  uint64_t position = 0;
  for (uint64_t i = 0; i < out_frames; ++i) {
    uint32_t j = static_cast<uint32_t>(position >> 16);
    if (j >= in_frames) j = in_frames - 1;
    int64_t l, r;
    read(j, &l, &r);
    if (step != 65536) {
      const uint32_t k = j + 1 >= in_frames ? in_frames - 1 : j + 1;
      int64_t l2, r2;
      read(k, &l2, &r2);
      const int64_t f = static_cast<int64_t>(position & 0xFFFF);
      l = l + (l2 - l) * f / 65536;
      r = r + (r2 - r) * f / 65536;
    }
    out->push_back({static_cast<int16_t>(l), static_cast<int16_t>(r)});
    position += step;
  }
  return true;
}

}  // namespace stereo16_test
