// The quality rows: how close each converter's output is to libsamplerate's
// best sinc converter on the same input.
#pragma once

#include <stdint.h>

#include "tavrik_calls.h"

namespace bench {

// Signal-to-noise ratio in dB of an output against the reference, at the
// whole-frame shift (lag) that aligns them best: converters differ in their
// delay, which is not noise.
struct Snr {
  double db = 0;
  int lag = 0;
};

struct QualityRow {
  Snr tavrik, samplerate, speex;
};

// The ten-second sweep (one whole period), mono 16-bit at `rate`, converted by
// tavrik, libsamplerate's linear converter and speexdsp at quality 0; the
// left output channel of each against SRC_SINC_BEST_QUALITY.
QualityRow measure_quality(TavrikModule &tavrik, uint32_t rate);

}  // namespace bench
