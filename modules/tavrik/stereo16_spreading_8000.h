// The spreading loop of mono 16-bit input at 8000 Hz (step 11888, five or six
// outputs an input frame), included by stereo16.cpp only: the frames from the
// top down, each frame's outputs from its last one down.
//
// Invariant: output t's word is the interpolation numerator (lerp_high, the
// sample in its high half) stored at 4t and again at 4t - 2; the second store's
// low half lands on the right side of t - 1, which is written next (by the
// frame below for a frame's first output; frame 0 goes through the
// step-through loop). Output t - 1's numerator is output t's less
// (b - a) * step. A frame's state is g, its last output's fraction less
// kLowestLastFraction: six outputs when g >= kSixOutputsFrom, and the frame
// below has g - 5792 then, else g + 6096.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"
#include "stereo16_stepping.h"

namespace {

constexpr uint32_t kSpreading8000Rate = 8000;
constexpr uint32_t kStep8000 = 11888;
// 743 input frames make exactly 4096 outputs: 743 * 65536 = 4096 * 11888.
constexpr uint32_t kPeriodFrames8000 = 743;
constexpr uint32_t kPeriodOutputs8000 = 4096;
// A frame's last output is at least this far into it (65536 - step) ...
constexpr uint32_t kLowestLastFraction = kOneFrame - kStep8000;
// ... and the frame holds six outputs once its first one, five steps below,
// is inside it.
constexpr uint32_t kSixOutputsFrom = 5 * kStep8000 - kLowestLastFraction;
constexpr uint32_t kFewestFrameOutputs = 5;

// Outputs whose position is below input frame k: ceil(k * 65536 / step), by
// whole periods so that it stays in 32 bits.
inline uint32_t outputs_before_8000(uint32_t k) {
  const uint32_t periods = k / kPeriodFrames8000;
  const uint32_t rest = k % kPeriodFrames8000;
  return periods * kPeriodOutputs8000 +
         (rest * kPeriodOutputs8000 + kPeriodFrames8000 - 1) / kPeriodFrames8000;
}

// Out of line, the frame loop gets the registers to itself.
__attribute__((noinline)) void convert_spreading_8000(const Mono16 &layout, const uint8_t *in,
                                                      uint32_t in_frames, uint32_t,
                                                      uint32_t out_frames, uint32_t *out) {
  const uint32_t last = in_frames - 1;
  // Frames 0 .. frames - 1 go through the frame loop: each has all its outputs
  // in the output, and the frame after it in the input.
  const auto complete = static_cast<uint32_t>(uint64_t{out_frames} * kStep8000 >> kFractionBits);
  const uint32_t frames = complete < last ? complete : last;
  const uint32_t end = outputs_before_8000(frames);

  // Above them: the outputs up to the last frame's position, then that frame held.
  const uint32_t before_last = outputs_before_8000(last);
  const uint32_t interpolated = before_last < out_frames ? before_last : out_frames;
  step_through(layout, in + frames * layout.stride, end * kStep8000 - frames * kOneFrame, kStep8000,
               interpolated - end, out + end);
  fill_words(frame_word<Mono16>(layout.read(in + last * layout.stride)), out_frames - interpolated,
             out + interpolated);
  if (frames == 0) return;

  // Frames frames - 1 down to 1.
  uint8_t *top = reinterpret_cast<uint8_t *>(out + end);
  uint32_t g = (end - 1) * kStep8000 - (frames - 1) * kOneFrame - kLowestLastFraction;
  for (const uint8_t *frame = in + (frames - 1) * layout.stride; frame != in;
       frame -= layout.stride) {
    const int32_t a = sample_s16(frame);
    const int32_t b = sample_s16(frame + layout.stride);
    uint32_t num = lerp_high(a, b, g + kLowestLastFraction);
    const uint32_t num_step = static_cast<uint32_t>(b - a) * kStep8000;
    const auto emit = [&](uint32_t k) {
      store32(top - 4 * k, num);
      store32(top - 4 * k - 2, num);
      num -= num_step;
    };
#pragma GCC unroll 5
    for (uint32_t k = 1; k <= kFewestFrameOutputs; ++k) emit(k);
    if (g >= kSixOutputsFrom) {
      emit(kFewestFrameOutputs + 1);
      top -= 4 * (kFewestFrameOutputs + 1);
      g -= kSixOutputsFrom;
    } else {
      top -= 4 * kFewestFrameOutputs;
      g += kStep8000 - kSixOutputsFrom;
    }
  }
  step_through(layout, in, 0, kStep8000, outputs_before_8000(1), out);
}

}  // namespace
