// The converters tavrik_to_stereo16 is timed against, each turning the same
// input into 44100 Hz interleaved stereo signed 16-bit:
// - LinearSampleRate: libsamplerate's SRC_LINEAR through src_process, with the
//   src_short_to_float_array / src_float_to_short_array conversions a 16-bit
//   caller needs; mono is converted as one channel, then duplicated.
// - SpeexQuality0: speexdsp's resampler at quality 0 through
//   speex_resampler_process_interleaved_int (the 16-bit interleaved entry);
//   stereo is resampled as two interleaved channels, mono as one channel and
//   then duplicated.
// Both widen 8-bit input to 16-bit first (as (b - 128) * 256); that pass and
// the duplication are part of the timed run. Buffers are allocated when the
// object is made, not in run().
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "tavrik.h"

namespace bench {

// The rate every converter here produces, tavrik's included.
constexpr uint32_t kOutputRate = TAVRIK_OUTPUT_RATE;

// Interleaved input samples: exactly one of s16 and u8 is set.
struct Input {
  const int16_t *s16 = nullptr;
  const uint8_t *u8 = nullptr;
  uint32_t frames = 0;
  uint32_t channels = 0;  // 1 or 2
  uint32_t rate = 0;
};

class Baseline {
 public:
  virtual ~Baseline() = default;
  // Converts the whole input; returns the stereo frames written.
  virtual uint32_t run() = 0;
  const int16_t *output() const { return stereo_.data(); }

 protected:
  Baseline(const Input &in, uint32_t out_capacity);
  // The input as 16-bit samples (widened into a scratch buffer when 8-bit).
  const int16_t *input_s16();
  // Spreads `frames` mono samples at the start of the output to both sides.
  void duplicate_in_place(uint32_t frames);

  Input in_;
  std::vector<int16_t> widened_;
  std::vector<int16_t> stereo_;  // 2 samples a frame
};

std::unique_ptr<Baseline> make_linear_samplerate(const Input &in, uint32_t out_capacity);
std::unique_ptr<Baseline> make_speex_quality0(const Input &in, uint32_t out_capacity);

// libsamplerate's best sinc converter (SRC_SINC_BEST_QUALITY) on `frames`
// mono samples delayed by `delay` input frames (zeros first), at `ratio`
// output frames per input frame, as floats (a sample / 32768): the reference
// the quality rows measure every converter against.
std::vector<float> sinc_best(const int16_t *in, uint32_t frames, double ratio, uint32_t delay);

// libsamplerate's float to short conversion of `count` samples.
void float_to_short(const float *in, int16_t *out, uint32_t count);

}  // namespace bench
