#include "quality.h"

#include <math.h>

#include <vector>

#include "baselines.h"
#include "signals.h"

namespace bench {
namespace {

constexpr double kSweepSeconds = 10;
// Output frames left out at either end, where converters start and stop
// differently; and the largest shift tried (speex at quality 0 delays by
// about 4 input frames, 22 output frames at 8000 Hz).
constexpr size_t kEdgeFrames = 2048;
constexpr int kMaxLag = 32;

// Left channel of interleaved stereo 16-bit, as the reference's floats.
std::vector<float> left_of(const int16_t *stereo, uint32_t frames) {
  std::vector<float> left(frames);
  for (uint32_t i = 0; i < frames; ++i) left[i] = stereo[2 * i] / 32768.0f;
  return left;
}

Snr snr(const std::vector<float> &out, const std::vector<float> &ref) {
  Snr best{-1e9, 0};
  const size_t n = std::min(out.size(), ref.size());
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    double signal = 0, noise = 0;
    for (size_t i = kEdgeFrames; i + kEdgeFrames < n; ++i) {
      const double e = out[i + lag] - ref[i];
      signal += double{ref[i]} * ref[i];
      noise += e * e;
    }
    const double db = 10 * log10(signal / noise);
    if (db > best.db) best = {db, lag};
  }
  return best;
}

}  // namespace

QualityRow measure_quality(TavrikModule &tavrik, uint32_t rate) {
  const auto frames = static_cast<uint32_t>(kSweepSeconds * rate);
  const std::vector<int16_t> s16 = sweep_s16(frames, 1, rate);
  const std::vector<float> ref = sinc_best(s16.data(), frames, rate);

  tavrik_info info{};
  info.format = TAVRIK_FMT_WAV;
  info.channels = 1;
  info.sample_rate = rate;
  info.bits_per_sample = 16;
  info.data = reinterpret_cast<const uint8_t *>(s16.data());
  info.data_size = frames * 2;
  const uint32_t out_frames = tavrik.to_stereo16(info);
  QualityRow row;
  row.tavrik = snr(left_of(tavrik.output(), out_frames), ref);
  tavrik.release_output();

  Input in;
  in.s16 = s16.data();
  in.frames = frames;
  in.channels = 1;
  in.rate = rate;
  auto lsr = make_linear_samplerate(in, out_frames + 64);
  const uint32_t lsr_frames = lsr->run();
  row.samplerate = snr(left_of(lsr->output(), lsr_frames), ref);
  auto speex = make_speex_quality0(in, out_frames + 64);
  const uint32_t speex_frames = speex->run();
  row.speex = snr(left_of(speex->output(), speex_frames), ref);
  return row;
}

}  // namespace bench
