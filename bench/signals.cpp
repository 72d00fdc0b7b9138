#include "signals.h"

#include <math.h>
#include <string.h>

namespace bench {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.8;

// Value of channel c at frame i in -kPeak..kPeak: a 100 Hz to 8 kHz sweep
// repeating every ten seconds, the channels a little apart in phase, plus a
// small deterministic noise so neighbouring samples differ irregularly.
double sweep_value(uint32_t i, uint32_t c, uint32_t rate, uint32_t *noise) {
  const double period = 10.0;
  const double t = fmod(static_cast<double>(i) / rate, period);
  const double f0 = 100.0, f1 = 8000.0;
  const double phase = 2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * period)) + c * 0.5;
  *noise = *noise * 1664525u + 1013904223u;
  const double n = (static_cast<double>(*noise >> 8) / (1 << 24) - 0.5) * 0.02;
  return (sin(phase) * (kPeak - 0.01) + n);
}

template <class T, class Convert>
std::vector<T> sweep(uint32_t frames, uint32_t channels, uint32_t rate, Convert convert) {
  std::vector<T> out(static_cast<size_t>(frames) * channels);
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] = convert(sweep_value(i, c, rate, &noise));
  return out;
}

}  // namespace

std::vector<int16_t> sweep_s16(uint32_t frames, uint32_t channels, uint32_t rate) {
  return sweep<int16_t>(frames, channels, rate,
                        [](double v) { return static_cast<int16_t>(lrint(v * 32767)); });
}

std::vector<uint8_t> sweep_u8(uint32_t frames, uint32_t channels, uint32_t rate) {
  return sweep<uint8_t>(frames, channels, rate,
                        [](double v) { return static_cast<uint8_t>(lrint(v * 127) + 128); });
}

std::vector<float> sweep_f32(uint32_t frames, uint32_t channels, uint32_t rate) {
  return sweep<float>(frames, channels, rate, [](double v) { return static_cast<float>(v); });
}

}  // namespace bench
