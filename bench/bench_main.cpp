// make bench: times tavrik_to_stereo16 and tavrik_open of the shipped
// tavrik.o (through the stand-in host) against baselines measured in the same
// process, and prints one table row per case and size.
//
// Ratios: "x memcpy" is tavrik's time over the time memcpy takes to copy the
// output bytes (the floor; lower is better); "x libsamplerate" and "x speex"
// are the baseline's time over tavrik's (how many times faster tavrik is).
// Targets apply to the ten-minute size, whose buffers do not fit the caches.
//
// tavrik's time is the whole call, kmalloc and kfree of the output included.
// The stand-in host normally fills every fresh block with a pattern (so tests
// see output a module forgot to write); a kernel's kmalloc makes no such
// pass, so the fill is turned off here.
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "baselines.h"
#include "signals.h"
#include "tavrik_calls.h"
#include "timing.h"
#include "wav_writer.h"

namespace bench {
namespace {

// The cache-resident size: a tenth of a second. The large one: ten minutes.
constexpr double kSmallSeconds = 0.1;
constexpr double kLargeSeconds = 600;
constexpr int kSmallSamples = 21;
constexpr int kLargeSamples = 7;

struct Targets {
  double max_memcpy = 0;      // tavrik time / memcpy time at most this (0: none)
  double min_samplerate = 0;  // libsamplerate time / tavrik time at least this
  double min_speex = 0;       // speex time / tavrik time at least this
};

struct Case {
  const char *name;
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
  Targets targets;
};

const Case kCases[] = {
    {"mono 16-bit 22050 Hz", 1, 16, 22050, {2.0, 0, 0}},
    {"mono 16-bit 8000 Hz", 1, 16, 8000, {3.5, 0, 0}},
    {"mono 16-bit 48000 Hz", 1, 16, 48000, {5.5, 10, 25}},
    {"stereo 16-bit 48000 Hz", 2, 16, 48000, {8.0, 8, 0}},
    {"mono 8-bit 11025 Hz", 1, 8, 11025, {}},
    {"mono 16-bit 44100 Hz", 1, 16, 44100, {1.3, 0, 0}},
    {"stereo 16-bit 44100 Hz", 2, 16, 44100, {1.1, 0, 0}},
};

// tavrik_open of 8-bit PCM: at most 2x memcpy of the output bytes; of float32:
// at most 12x, and faster than libsamplerate's float to short conversion.
const Targets kOpenPcm8Targets = {2.0, 0, 0};
const Targets kOpenFloatTargets = {12.0, 1.0, 0};

volatile uint8_t g_sink;

// The floor: copying `bytes` between two buffers of its own.
class MemcpyFloor {
 public:
  explicit MemcpyFloor(uint32_t bytes) : from_(bytes, 0x5A), to_(bytes) {}
  void operator()() {
    memcpy(to_.data(), from_.data(), from_.size());
    g_sink = to_[to_.size() / 2];
  }

 private:
  std::vector<uint8_t> from_, to_;
};

std::string ratio(double r) {
  char text[32];
  snprintf(text, sizeof text, "%.2fx", r);
  return text;
}

struct Row {
  std::string name, size, mframes, memcpy_ratio, samplerate_ratio, speex_ratio, target, verdict;
};

void print_row(const Row &r) {
  printf("%-24s %-6s %9s %8s %8s %8s  %-32s %s\n", r.name.c_str(), r.size.c_str(),
         r.mframes.c_str(), r.memcpy_ratio.c_str(), r.samplerate_ratio.c_str(),
         r.speex_ratio.c_str(), r.target.c_str(), r.verdict.c_str());
  fflush(stdout);
}

std::string mframes(double frames, double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", frames / seconds / 1e6);
  return text;
}

struct Tally {
  int met = 0, missed = 0;
};

// Fills the row's target and verdict for the ten-minute size.
void judge(const Targets &t, double r_memcpy, double r_samplerate, double r_speex, Row *row,
           Tally *tally) {
  bool ok = true;
  std::string target;
  auto add = [&](const char *what, double want, bool met) {
    char text[64];
    snprintf(text, sizeof text, "%s%s%.1fx", target.empty() ? "" : ", ", what, want);
    target += text;
    ok = ok && met;
  };
  if (t.max_memcpy > 0) add("mem<=", t.max_memcpy, r_memcpy <= t.max_memcpy);
  if (t.min_samplerate > 0) add("lsr>=", t.min_samplerate, r_samplerate >= t.min_samplerate);
  if (t.min_speex > 0) add("spx>=", t.min_speex, r_speex >= t.min_speex);
  if (target.empty()) return;
  row->target = target;
  row->verdict = ok ? "PASS" : "MISS";
  ++(ok ? tally->met : tally->missed);
}

Row resample_row(TavrikModule &tavrik, const Case &c, double seconds, bool large, Tally *tally) {
  const auto frames = static_cast<uint32_t>(seconds * c.rate);
  const int samples = large ? kLargeSamples : kSmallSamples;
  std::vector<int16_t> s16;
  std::vector<uint8_t> u8;
  Input in;
  in.frames = frames;
  in.channels = c.channels;
  in.rate = c.rate;
  tavrik_info info{};
  info.format = TAVRIK_FMT_WAV;
  info.channels = c.channels;
  info.sample_rate = c.rate;
  info.bits_per_sample = c.bits;
  if (c.bits == 16) {
    s16 = sweep_s16(frames, c.channels, c.rate);
    in.s16 = s16.data();
    info.data = reinterpret_cast<const uint8_t *>(s16.data());
    info.data_size = static_cast<uint32_t>(s16.size() * 2);
  } else {
    u8 = sweep_u8(frames, c.channels, c.rate);
    in.u8 = u8.data();
    info.data = u8.data();
    info.data_size = static_cast<uint32_t>(u8.size());
  }

  // tavrik and the floor in turn, so the tightest ratios see the same machine.
  uint32_t out_frames = tavrik.to_stereo16(info);
  tavrik.release_output();
  MemcpyFloor floor(out_frames * 4);
  const PairedTimes paired =
      paired_medians([&] { out_frames = tavrik.to_stereo16(info); }, floor, samples);
  tavrik.release_output();
  const double t_tavrik = paired.a;
  double t_samplerate, t_speex;
  {
    auto lsr = make_linear_samplerate(in, out_frames + 64);
    t_samplerate = median_seconds([&] { lsr->run(); }, samples);
  }
  {
    auto speex = make_speex_quality0(in, out_frames + 64);
    t_speex = median_seconds([&] { speex->run(); }, samples);
  }

  const double r_memcpy = paired.a_over_b;
  const double r_samplerate = t_samplerate / t_tavrik;
  const double r_speex = t_speex / t_tavrik;
  Row row{c.name,
          large ? "10 min" : "0.1 s",
          mframes(out_frames, t_tavrik),
          ratio(r_memcpy),
          ratio(r_samplerate),
          ratio(r_speex),
          "",
          ""};
  if (large) judge(c.targets, r_memcpy, r_samplerate, r_speex, &row, tally);
  return row;
}

// tavrik_open + tavrik_close of a whole WAV file, stereo 44100 Hz; the
// record's 16-bit samples against memcpy of as many bytes, and float input
// against libsamplerate's float to short conversion of the same samples.
Row open_row(TavrikModule &tavrik, bool is_float, double seconds, bool large, Tally *tally) {
  const auto frames = static_cast<uint32_t>(seconds * kOutputRate);
  const int samples = large ? kLargeSamples : kSmallSamples;
  constexpr uint16_t kChannels = 2;
  std::vector<uint8_t> file;
  std::vector<float> f32;
  if (is_float) {
    f32 = sweep_f32(frames, kChannels, kOutputRate);
    file = modhost::canonical_wav(f32.data(), static_cast<uint32_t>(f32.size() * 4), kChannels,
                                  kOutputRate, modhost::kWavFormatFloat, 32);
  } else {
    const std::vector<uint8_t> u8 = sweep_u8(frames, kChannels, kOutputRate);
    file = modhost::canonical_wav(u8.data(), static_cast<uint32_t>(u8.size()), kChannels,
                                  kOutputRate, modhost::kWavFormatPcm, 8);
  }
  const auto open_close = [&] {
    return tavrik.open_close(file.data(), static_cast<uint32_t>(file.size()));
  };
  MemcpyFloor floor(open_close());
  const PairedTimes paired = paired_medians(open_close, floor, samples);
  const double t_open = paired.a;
  Row row{is_float ? "open: float32 stereo" : "open: 8-bit stereo",
          large ? "10 min" : "0.1 s",
          mframes(frames, t_open),
          ratio(paired.a_over_b),
          "-",
          "-",
          "",
          ""};
  double r_samplerate = 0;
  if (is_float) {
    std::vector<int16_t> shorts(f32.size());
    const double t_convert = median_seconds(
        [&] {
          float_to_short(f32.data(), shorts.data(), static_cast<uint32_t>(f32.size()));
          g_sink = static_cast<uint8_t>(shorts[shorts.size() / 2]);
        },
        samples);
    r_samplerate = t_convert / t_open;
    row.samplerate_ratio = ratio(r_samplerate);
  }
  if (large)
    judge(is_float ? kOpenFloatTargets : kOpenPcm8Targets, paired.a_over_b, r_samplerate, 0, &row,
          tally);
  return row;
}

void print_machine() {
  FILE *cpu = fopen("/proc/cpuinfo", "r");
  char line[256];
  std::string model = "unknown";
  int cores = 0;
  while (cpu != nullptr && fgets(line, sizeof line, cpu) != nullptr) {
    if (strncmp(line, "model name", 10) == 0) {
      ++cores;
      const char *colon = strchr(line, ':');
      if (colon != nullptr) model = colon + 2;
    }
  }
  if (cpu != nullptr) fclose(cpu);
  while (!model.empty() && model.back() == '\n') model.pop_back();
  printf("machine: %s, %d logical CPUs\n\n", model.c_str(), cores);
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
  using namespace bench;
  // Keep freed heap memory in the process and off mmap, so repeated runs of
  // every converter write to pages already mapped rather than timing the
  // kernel's page faults (the same for tavrik's kmalloc and the baselines).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  modhost::set_fresh_fill(false);

  const std::string module = argc > 1 ? argv[1] : TAVRIK_MODULE;
  TavrikModule tavrik(module);
  printf("bench_resample: %s\n", module.c_str());
  print_machine();
  print_row({"case", "size", "Mframes/s", "x memcpy", "x lsr", "x speex", "target", ""});
  Tally tally;
  for (const Case &c : kCases) {
    print_row(resample_row(tavrik, c, kSmallSeconds, false, &tally));
    print_row(resample_row(tavrik, c, kLargeSeconds, true, &tally));
  }
  for (bool is_float : {false, true}) {
    print_row(open_row(tavrik, is_float, kSmallSeconds, false, &tally));
    print_row(open_row(tavrik, is_float, kLargeSeconds, true, &tally));
  }
  printf("\ntargets: %d met, %d missed\n", tally.met, tally.missed);
  return 0;
}
