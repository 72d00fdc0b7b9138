// Test material for the benchmark: a tone sweep with a little noise, as
// interleaved samples in the widths the converter reads (and as float, for
// the WAV files tavrik_open is timed on).
#pragma once

#include <stdint.h>

#include <vector>

namespace bench {

// `frames` frames of `channels` interleaved signed 16-bit samples at `rate`.
std::vector<int16_t> sweep_s16(uint32_t frames, uint32_t channels, uint32_t rate);
// The same as 8-bit unsigned PCM bytes.
std::vector<uint8_t> sweep_u8(uint32_t frames, uint32_t channels, uint32_t rate);
// The same as 32-bit float, peak 0.8 (well inside the range).
std::vector<float> sweep_f32(uint32_t frames, uint32_t channels, uint32_t rate);

}  // namespace bench
