#include "quality.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "baselines.h"
#include "signals.h"
#include "stereo_plan.h"

namespace bench {
namespace {

constexpr double kSweepSeconds = 10;
// Output frames left out at either end, where converters start and stop
// differently; and the longest delay tried, in input frames (speexdsp at
// quality 0 delays by 4 input frames upsampling, by more from 96000 Hz).
constexpr size_t kEdgeFrames = 2048;
constexpr uint32_t kMaxDelay = 20;

// Left channel of interleaved stereo 16-bit, as the reference's floats.
std::vector<float> left_of(const int16_t *stereo, uint32_t frames) {
  std::vector<float> left(frames);
  for (uint32_t i = 0; i < frames; ++i) left[i] = stereo[2 * i] / 32768.0f;
  return left;
}

double snr_db(const std::vector<float> &out, const std::vector<float> &ref) {
  double signal = 0, noise = 0;
  const size_t n = std::min(out.size(), ref.size());
  for (size_t i = kEdgeFrames; i + kEdgeFrames < n; ++i) {
    const double e = out[i] - ref[i];
    signal += double{ref[i]} * ref[i];
    noise += e * e;
  }
  return 10 * log10(signal / noise);
}

void keep_best(Snr *best, double db, uint32_t delay) {
  if (db > best->db) *best = {db, delay};
}

}  // namespace

QualityRow measure_quality(TavrikModule &tavrik, uint32_t rate) {
  const auto frames = static_cast<uint32_t>(kSweepSeconds * rate);
  const std::vector<int16_t> s16 = sweep_s16(frames, 1, rate);

  tavrik_info info{};
  info.format = TAVRIK_FMT_WAV;
  info.channels = 1;
  info.sample_rate = rate;
  info.bits_per_sample = 16;
  info.data = reinterpret_cast<const uint8_t *>(s16.data());
  info.data_size = frames * 2;
  const uint32_t out_frames = tavrik.to_stereo16(info);
  const std::vector<float> by_tavrik = left_of(tavrik.output(), out_frames);
  tavrik.release_output();

  Input in;
  in.s16 = s16.data();
  in.frames = frames;
  in.channels = 1;
  in.rate = rate;
  auto lsr = make_linear_samplerate(in, out_frames + 64);
  const uint32_t lsr_frames = lsr->run();
  const std::vector<float> by_samplerate = left_of(lsr->output(), lsr_frames);
  auto speex = make_speex_quality0(in, out_frames + 64);
  const uint32_t speex_frames = speex->run();
  const std::vector<float> by_speex = left_of(speex->output(), speex_frames);

  const double ratio = static_cast<double>(kOutputRate) / rate;
  QualityRow row;
  for (uint32_t delay = 0; delay <= kMaxDelay; ++delay) {
    const std::vector<float> ref = sinc_best(s16.data(), frames, ratio, delay);
    keep_best(&row.tavrik, snr_db(by_tavrik, ref), delay);
    keep_best(&row.samplerate, snr_db(by_samplerate, ref), delay);
    keep_best(&row.speex, snr_db(by_speex, ref), delay);
  }
  // tavrik steps through the input by the 16.16 step rounded down, so its
  // output runs a little slow against the exact ratio; against a reference
  // at its own ratio the interpolation alone is measured.
  const double own_ratio = 65536.0 / static_cast<double>(stereo_plan::step_of(info));
  keep_best(&row.tavrik_own, snr_db(by_tavrik, sinc_best(s16.data(), frames, own_ratio, 0)), 0);
  row.tavrik_rate_error_ppm = (own_ratio / ratio - 1) * 1e6;
  return row;
}

}  // namespace bench
