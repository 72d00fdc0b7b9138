// The quality rows: how close each converter's output is to libsamplerate's
// best sinc converter on the same input.
#pragma once

#include <stdint.h>

#include "tavrik_calls.h"

namespace bench {

// Signal-to-noise ratio in dB of an output against the reference, and the
// delay, in input frames, at which the reference matched it best: the peers
// delay their output by whole input frames (libsamplerate's linear converter
// by one, speexdsp by half its filter), which is not noise.
struct Snr {
  double db = -1e9;
  uint32_t delay = 0;
};

struct QualityRow {
  Snr tavrik;      // against the exact rate ratio
  Snr tavrik_own;  // against the ratio of tavrik's 16.16 step
  double tavrik_rate_error_ppm = 0;
  Snr samplerate, speex;
};

// The ten-second sweep (one whole period), mono 16-bit at `rate`, converted by
// tavrik, libsamplerate's linear converter and speexdsp at quality 0; the
// left output channel of each against SRC_SINC_BEST_QUALITY.
QualityRow measure_quality(TavrikModule &tavrik, uint32_t rate);

}  // namespace bench
