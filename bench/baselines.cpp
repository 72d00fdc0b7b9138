/*
 * Runs two library resamplers over one in-memory input, and also supplies the sinc reference and a
 * float to 16-bit conversion. The Baseline constructor sizes the shared buffers; each run() then
 * fetches 16-bit samples through input_s16(), resets its converter and fills stereo_ from the
 * front. Mono frames land packed in the first half and are spread to both sides last. Because of
 * the reset, run() can be repeated on one object.
 */
#include "baselines.h"

#include <samplerate.h>
#include <speex/speex_resampler.h>
#include <stdio.h>
#include <stdlib.h>

namespace bench {
namespace {

constexpr int kSpeexQuality = 0;

// Exits rather than returns, so a constructor that gets past its check has a non-null state_.
[[noreturn]] void fail(const char *what, const char *why) {
  fprintf(stderr, "bench: %s: %s\n", what, why);
  exit(1);
}

class LinearSampleRate : public Baseline {
 public:
  LinearSampleRate(const Input &in, uint32_t out_capacity)
      : Baseline(in, out_capacity),
        float_in_(static_cast<size_t>(in.frames) * in.channels),
        float_out_(static_cast<size_t>(out_capacity) * in.channels) {
    int error = 0;
    state_ = src_new(SRC_LINEAR, static_cast<int>(in.channels), &error);
    if (state_ == nullptr) fail("src_new", src_strerror(error));
  }
  ~LinearSampleRate() override { src_delete(state_); }

  uint32_t run() override {
    const int16_t *samples = input_s16();
    src_short_to_float_array(samples, float_in_.data(),
                             static_cast<int>(in_.frames * in_.channels));
    // Clears the state left by the previous run; without it a repeated run would not start from
    // the beginning of a stream.
    src_reset(state_);
    SRC_DATA data{};
    data.data_in = float_in_.data();
    data.data_out = float_out_.data();
    data.input_frames = in_.frames;
    // Counted in frames, not samples: dividing by the channels gives back out_capacity.
    data.output_frames = static_cast<long>(float_out_.size() / in_.channels);
    data.end_of_input = 1;
    data.src_ratio = static_cast<double>(kOutputRate) / in_.rate;
    long produced = 0;
    // end_of_input stays 1, so this condition always holds and the break below is the only normal
    // way out. Calls go on after the input is used up, until one neither consumes nor produces
    // anything.
    while (data.input_frames > 0 || data.end_of_input) {
      const int error = src_process(state_, &data);
      if (error != 0) fail("src_process", src_strerror(error));
      produced += data.output_frames_gen;
      if (data.output_frames_gen == 0 && data.input_frames_used == 0) break;
      // Frame counts become sample offsets here: 100 stereo frames move the pointer by 200 floats.
      data.data_in += data.input_frames_used * in_.channels;
      data.input_frames -= data.input_frames_used;
      data.data_out += data.output_frames_gen * in_.channels;
      data.output_frames -= data.output_frames_gen;
    }
    const auto frames = static_cast<uint32_t>(produced);
    src_float_to_short_array(float_out_.data(), stereo_.data(),
                             static_cast<int>(frames * in_.channels));
    if (in_.channels == 1) duplicate_in_place(frames);
    return frames;
  }

 private:
  SRC_STATE *state_ = nullptr;
  std::vector<float> float_in_;
  std::vector<float> float_out_;
};

class SpeexQuality0 : public Baseline {
 public:
  SpeexQuality0(const Input &in, uint32_t out_capacity) : Baseline(in, out_capacity) {
    int error = 0;
    state_ = speex_resampler_init(in.channels, in.rate, kOutputRate, kSpeexQuality, &error);
    if (state_ == nullptr) fail("speex_resampler_init", speex_resampler_strerror(error));
  }
  ~SpeexQuality0() override { speex_resampler_destroy(state_); }

  uint32_t run() override {
    const int16_t *samples = input_s16();
    speex_resampler_reset_mem(state_);
    spx_uint32_t in_left = in_.frames;
    // Half of stereo_ is out_capacity frames. For mono this also keeps the second half free for
    // the duplication.
    spx_uint32_t out_left = static_cast<spx_uint32_t>(stereo_.size() / 2);
    const spx_int16_t *from = samples;
    spx_int16_t *to = stereo_.data();
    uint32_t produced = 0;
    while (in_left > 0 && out_left > 0) {
      // Both lengths go in as the frames available per channel and come back as the frames
      // consumed and written.
      spx_uint32_t in_len = in_left, out_len = out_left;
      speex_resampler_process_interleaved_int(state_, from, &in_len, to, &out_len);
      // No progress on either side would otherwise loop forever.
      if (in_len == 0 && out_len == 0) break;
      from += in_len * in_.channels;
      in_left -= in_len;
      to += out_len * in_.channels;
      out_left -= out_len;
      produced += out_len;
    }
    if (in_.channels == 1) duplicate_in_place(produced);
    return produced;
  }

 private:
  SpeexResamplerState *state_ = nullptr;
};

}  // namespace

Baseline::Baseline(const Input &in, uint32_t out_capacity)
    : in_(in), stereo_(static_cast<size_t>(out_capacity) * 2) {
  // 16-bit input is read where it lies, so widened_ stays empty for it.
  if (in.u8 != nullptr) widened_.resize(static_cast<size_t>(in.frames) * in.channels);
}

const int16_t *Baseline::input_s16() {
  if (in_.s16 != nullptr) return in_.s16;
  // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, so every result fits 16 bits.
  for (size_t i = 0; i < widened_.size(); ++i)
    widened_[i] = static_cast<int16_t>((in_.u8[i] - 128) * 256);
  return widened_.data();
}

// Needs 2 * frames to fit in stereo_. With samples a, b, frame 1 writes b to slots 2 and 3, then
// frame 0 writes a to slots 0 and 1.
void Baseline::duplicate_in_place(uint32_t frames) {
  // Back to front, so no mono sample is overwritten before it is read.
  for (uint32_t i = frames; i-- > 0;) stereo_[2 * i] = stereo_[2 * i + 1] = stereo_[i];
}

std::unique_ptr<Baseline> make_linear_samplerate(const Input &in, uint32_t out_capacity) {
  return std::make_unique<LinearSampleRate>(in, out_capacity);
}

std::unique_ptr<Baseline> make_speex_quality0(const Input &in, uint32_t out_capacity) {
  return std::make_unique<SpeexQuality0>(in, out_capacity);
}

std::vector<float> sinc_best(const int16_t *in, uint32_t frames, double ratio, uint32_t delay) {
  // The vector starts zeroed, which provides the leading `delay` frames of silence.
  std::vector<float> from(frames + delay);
  src_short_to_float_array(in, from.data() + delay, static_cast<int>(frames));
  // The 64 spare frames leave room for rounding: 80000 frames delayed by 20 at ratio 5.5125 give
  // 441110 + 64.
  std::vector<float> to(static_cast<size_t>(from.size() * ratio) + 64);
  SRC_DATA data{};
  data.data_in = from.data();
  data.data_out = to.data();
  data.input_frames = static_cast<long>(from.size());
  data.output_frames = static_cast<long>(to.size());
  data.src_ratio = ratio;
  const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
  if (error != 0) fail("src_simple", src_strerror(error));
  // Trims the spare room so that size() is the number of frames produced.
  to.resize(static_cast<size_t>(data.output_frames_gen));
  return to;
}

void float_to_short(const float *in, int16_t *out, uint32_t count) {
  src_float_to_short_array(in, out, static_cast<int>(count));
}

}  // namespace bench
