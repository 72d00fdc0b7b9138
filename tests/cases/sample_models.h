// The WAV reader's sample conversions written the plain way, for answers the
// tests work out rather than list: 8-bit PCM is (b - 128) x 256; a float is
// clamped to [-1, 1], multiplied by 32767 in double precision and truncated
// toward zero, NaN giving -32768.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "le_bytes.h"

namespace models {

inline int16_t float_sample(uint32_t bits) {
  float x;
  memcpy(&x, &bits, sizeof x);
  if (isnan(x)) return -32768;
  const double d = x > 1.0f ? 1.0 : (x < -1.0f ? -1.0 : static_cast<double>(x));
  return static_cast<int16_t>(trunc(d * 32767.0));
}

inline std::vector<int16_t> pcm8_samples(const std::vector<uint8_t> &bytes) {
  std::vector<int16_t> out;
  for (uint8_t b : bytes) out.push_back(static_cast<int16_t>((b - 128) * 256));
  return out;
}

// Little-endian 32-bit floats; 1 to 3 trailing bytes hold no sample.
inline std::vector<int16_t> float_samples(const std::vector<uint8_t> &bytes) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    out.push_back(float_sample(testing_support::get_le(bytes, i, 4)));
  }
  return out;
}

}  // namespace models
