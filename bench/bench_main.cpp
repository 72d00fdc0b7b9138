// make bench: times tavrik_to_stereo16 and tavrik_open of the shipped
// tavrik.o (through the stand-in host) against baselines measured in the same
// process, prints one table row per case and size, the quality rows, and
// draws the chart.
//
// Ratios: "x memcpy" is tavrik's time over the time memcpy takes to copy the
// output bytes (the floor; lower is better); "x general" is the time of the
// second module, built from the same sources with only the general stepping
// loop, over tavrik's (what the specialised loop serving the row gains);
// "x lsr" and "x speex" are the baseline's time over tavrik's (how many times
// faster tavrik is). Targets apply to the ten-minute size, whose buffers do
// not fit the caches.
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
#include "chart.h"
#include "machine.h"
#include "quality.h"
#include "signals.h"
#include "tavrik_calls.h"
#include "timing.h"
#include "wav_writer.h"

namespace bench {
namespace {

// The cache-resident size: a tenth of a second. The large one: ten minutes.
constexpr double kSmallSeconds = 0.1;
constexpr double kLargeSeconds = 600;
const Plan kSmallPlan = {5, 5, false};
const Plan kLargePlan = {5, 2, true};

struct Targets {
  double max_memcpy = 0;      // tavrik time / memcpy time at most this (0: none)
  double min_samplerate = 0;  // libsamplerate time / tavrik time at least this
};

struct Case {
  const char *name;
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
  Targets targets;
};

const Case kCases[] = {
    {"mono 16-bit 22050 Hz", 1, 16, 22050, {1.2, 0}},
    {"mono 16-bit 8000 Hz", 1, 16, 8000, {1.5, 0}},
    {"mono 16-bit 48000 Hz", 1, 16, 48000, {2.7, 25}},
    {"stereo 16-bit 48000 Hz", 2, 16, 48000, {4.8, 18}},
    {"mono 8-bit 11025 Hz", 1, 8, 11025, {2.0, 0}},
    {"mono 16-bit 44100 Hz", 1, 16, 44100, {1.1, 0}},
    {"stereo 16-bit 44100 Hz", 2, 16, 44100, {1.0, 0}},
};

// tavrik_open of 8-bit PCM and of float32 against memcpy of the output bytes;
// float also against libsamplerate's float to short conversion.
const Targets kOpenPcm8Targets = {1.55, 0};
const Targets kOpenFloatTargets = {6.3, 1.0};

volatile uint8_t g_sink;

// The floor: copying `bytes` between two buffers of its own.
class MemcpyFloor {
 public:
  explicit MemcpyFloor(uint32_t bytes) : from_(bytes, 0x5A), to_(bytes) {}
  void operator()() {
    memcpy(to_.data(), from_.data(), from_.size());
    g_sink = to_[to_.size() / 2];
  }
  double bytes() const { return static_cast<double>(from_.size()); }

 private:
  std::vector<uint8_t> from_, to_;
};

std::string fmt(const char *format, double value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}
std::string ratio(double r) { return fmt("%.2fx", r); }

struct Row {
  std::string name, size, mframes, memcpy_ratio, spread, memcpy_gbs, general_ratio,
      samplerate_ratio, speex_ratio, target, verdict, flags;
};

void print_row(const Row &r) {
  printf("%-22s %-6s %9s %8s %6s %6s %9s %8s %8s  %-20s %-4s %s\n", r.name.c_str(), r.size.c_str(),
         r.mframes.c_str(), r.memcpy_ratio.c_str(), r.spread.c_str(), r.memcpy_gbs.c_str(),
         r.general_ratio.c_str(), r.samplerate_ratio.c_str(), r.speex_ratio.c_str(),
         r.target.c_str(), r.verdict.c_str(), r.flags.c_str());
  fflush(stdout);
}

std::string mframes(double frames, double seconds) { return fmt("%.1f", frames / seconds / 1e6); }

struct Tally {
  int met = 0, missed = 0, flagged = 0;
};

// Fills the row's target and verdict for the ten-minute size.
void judge(const Targets &t, double r_memcpy, double r_samplerate, Row *row, Tally *tally) {
  bool ok = true;
  std::string target;
  auto add = [&](const char *what, double want, bool met) {
    char text[64];
    snprintf(text, sizeof text, "%s%s%.2fx", target.empty() ? "" : ", ", what, want);
    target += text;
    ok = ok && met;
  };
  if (t.max_memcpy > 0) add("mem<=", t.max_memcpy, r_memcpy <= t.max_memcpy);
  if (t.min_samplerate > 0) add("lsr>=", t.min_samplerate, r_samplerate >= t.min_samplerate);
  if (target.empty()) return;
  row->target = target;
  row->verdict = ok ? "PASS" : "MISS";
  ++(ok ? tally->met : tally->missed);
}

// What made a measurement doubtful: sides that took page faults while timed,
// rounds still throttled after the re-runs; and how often the row was re-run.
void flag(const Measurement &m, const std::vector<const char *> &names, Row *row, Tally *tally) {
  std::string flags;
  for (size_t s = 0; s < m.sides.size() && s < names.size(); ++s) {
    if (m.sides[s].faults != 0) {
      flags += std::string(flags.empty() ? "" : " ") + "faults:" + names[s] + "=" +
               std::to_string(m.sides[s].faults);
    }
  }
  if (m.throttled_rounds != 0) {
    flags +=
        (flags.empty() ? "" : " ") + std::string("THROTTLED:") + std::to_string(m.throttled_rounds);
  }
  if (!flags.empty()) ++tally->flagged;
  if (m.attempts > 1)
    flags += (flags.empty() ? "" : " ") + std::string("re-run:") + std::to_string(m.attempts - 1);
  row->flags = flags;
}

struct Modules {
  TavrikModule &tavrik;
  TavrikModule &general;
};

enum ResampleSide { kTavrik, kMemcpy, kGeneral, kSampleRate, kSpeex };

Row resample_row(Modules &modules, const Case &c, double seconds, bool large, Tally *tally,
                 std::vector<ChartRow> *chart) {
  const auto frames = static_cast<uint32_t>(seconds * c.rate);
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

  const uint32_t out_frames = modules.tavrik.to_stereo16(info);
  modules.tavrik.release_output();
  MemcpyFloor floor(out_frames * 4);
  auto lsr = make_linear_samplerate(in, out_frames + 64);
  auto speex = make_speex_quality0(in, out_frames + 64);
  const Measurement m = measure({{[&] { modules.tavrik.to_stereo16(info); }},
                                 {[&] { floor(); }},
                                 {[&] { modules.general.to_stereo16(info); }},
                                 {[&] { lsr->run(); }},
                                 {[&] { speex->run(); }}},
                                large ? kLargePlan : kSmallPlan);
  modules.tavrik.release_output();
  modules.general.release_output();

  double spread = 0;
  const double r_memcpy = m.ratio(kTavrik, kMemcpy, &spread);
  const double r_samplerate = m.ratio(kSampleRate, kTavrik);
  const double t_tavrik = m.median_seconds(kTavrik);
  Row row{c.name,
          large ? "10 min" : "0.1 s",
          mframes(out_frames, t_tavrik),
          ratio(r_memcpy),
          fmt("%.0f%%", spread * 100),
          fmt("%.1f", floor.bytes() / m.median_seconds(kMemcpy) / 1e9),
          ratio(m.ratio(kGeneral, kTavrik)),
          ratio(r_samplerate),
          ratio(m.ratio(kSpeex, kTavrik)),
          "",
          "",
          ""};
  flag(m, {"tavrik", "memcpy", "general", "lsr", "speex"}, &row, tally);
  if (large) {
    judge(c.targets, r_memcpy, r_samplerate, &row, tally);
    chart->push_back({c.name, out_frames / t_tavrik / 1e6,
                      out_frames / m.median_seconds(kSampleRate) / 1e6,
                      out_frames / m.median_seconds(kSpeex) / 1e6});
  }
  return row;
}

// tavrik_open + tavrik_close of a whole WAV file, stereo 44100 Hz; the
// record's 16-bit samples against memcpy of as many bytes, and float input
// against libsamplerate's float to short conversion of the same samples.
Row open_row(TavrikModule &tavrik, bool is_float, double seconds, bool large, Tally *tally) {
  const auto frames = static_cast<uint32_t>(seconds * kOutputRate);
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
  std::vector<Side> sides = {{[&] { open_close(); }}, {[&] { floor(); }}};
  std::vector<int16_t> shorts(f32.size());
  if (is_float) {
    sides.push_back({[&] {
      float_to_short(f32.data(), shorts.data(), static_cast<uint32_t>(f32.size()));
      g_sink = static_cast<uint8_t>(shorts[shorts.size() / 2]);
    }});
  }
  const Measurement m = measure(sides, large ? kLargePlan : kSmallPlan);
  double spread = 0;
  const double r_memcpy = m.ratio(0, 1, &spread);
  const double r_samplerate = is_float ? m.ratio(2, 0) : 0;
  Row row{is_float ? "open: float32 stereo" : "open: 8-bit stereo",
          large ? "10 min" : "0.1 s",
          mframes(frames, m.median_seconds(0)),
          ratio(r_memcpy),
          fmt("%.0f%%", spread * 100),
          fmt("%.1f", floor.bytes() / m.median_seconds(1) / 1e9),
          "-",
          is_float ? ratio(r_samplerate) : "-",
          "-",
          "",
          "",
          ""};
  flag(m, {"tavrik", "memcpy", "lsr"}, &row, tally);
  if (large)
    judge(is_float ? kOpenFloatTargets : kOpenPcm8Targets, r_memcpy, r_samplerate, &row, tally);
  return row;
}

void print_quality(TavrikModule &tavrik) {
  printf(
      "\nquality: SNR in dB of the 10 s sweep, mono 16-bit, against libsamplerate's "
      "SRC_SINC_BEST_QUALITY (higher is better)\n"
      "[d]: the reference delayed by d input frames, as matched best; \"own step\": "
      "against the reference at the ratio of tavrik's 16.16 step, whose rate error is "
      "given in ppm\n");
  printf("%-10s %12s %12s %10s %12s %12s\n", "rate", "tavrik", "own step", "ppm", "lsr linear",
         "speex q0");
  for (uint32_t rate : {8000u, 11025u, 22050u, 32000u, 48000u, 96000u}) {
    const QualityRow q = measure_quality(tavrik, rate);
    auto cell = [](const Snr &s) {
      char text[32];
      snprintf(text, sizeof text, "%.1f [%u]", s.db, s.delay);
      return std::string(text);
    };
    printf("%-10s %12s %12s %10.1f %12s %12s\n", (std::to_string(rate) + " Hz").c_str(),
           cell(q.tavrik).c_str(), fmt("%.1f", q.tavrik_own.db).c_str(), q.tavrik_rate_error_ppm,
           cell(q.samplerate).c_str(), cell(q.speex).c_str());
    fflush(stdout);
  }
}

struct Options {
  std::string module, general, chart;
  std::string only;  // run only the rows whose name contains this
  bool quality = true;
};

Options parse(int argc, char **argv) {
  Options o;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--chart" && i + 1 < argc) {
      o.chart = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else if (arg == "--no-quality") {
      o.quality = false;
    } else if (arg.rfind("--", 0) == 0) {
      fprintf(stderr,
              "usage: bench_resample [TAVRIK_O [GENERAL_O]] [--chart PNG] [--only TEXT] "
              "[--no-quality]\n");
      exit(2);
    } else {
      paths.push_back(arg);
    }
  }
  o.module = paths.size() > 0 ? paths[0] : TAVRIK_MODULE;
  o.general = paths.size() > 1 ? paths[1] : TAVRIK_GENERAL_MODULE;
  return o;
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
  using namespace bench;
  const Options options = parse(argc, argv);
  // Keep freed heap memory in the process and off mmap, so repeated runs of
  // every converter write to pages already mapped rather than timing the
  // kernel's page faults (the same for tavrik's kmalloc and the baselines).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  modhost::set_fresh_fill(false);
  modhost::set_quarantine(false);  // blocks are reused warm, as by a kernel's kmalloc

  TavrikModule tavrik(options.module);
  TavrikModule general(options.general);
  Modules modules{tavrik, general};
  printf("bench_resample: %s (general loop only: %s)\n", options.module.c_str(),
         options.general.c_str());
  const int cpu = pin_to_current_cpu();
  print_machine(cpu);
  print_row({"case", "size", "Mframes/s", "x memcpy", "spread", "GB/s", "x general", "x lsr",
             "x speex", "target", "", "flags"});
  Tally tally;
  std::vector<ChartRow> chart;
  auto wanted = [&](const char *name) {
    return options.only.empty() || strstr(name, options.only.c_str()) != nullptr;
  };
  for (const Case &c : kCases) {
    if (!wanted(c.name)) continue;
    print_row(resample_row(modules, c, kSmallSeconds, false, &tally, &chart));
    print_row(resample_row(modules, c, kLargeSeconds, true, &tally, &chart));
  }
  for (bool is_float : {false, true}) {
    if (!wanted(is_float ? "open: float32" : "open: 8-bit")) continue;
    print_row(open_row(tavrik, is_float, kSmallSeconds, false, &tally));
    print_row(open_row(tavrik, is_float, kLargeSeconds, true, &tally));
  }
  printf("\ntargets: %d met, %d missed; %d rows flagged; sentinel best %.3f ms\n", tally.met,
         tally.missed, tally.flagged, sentinel_best_seconds() * 1e3);
  if (options.quality) print_quality(tavrik);
  if (!options.chart.empty() && !chart.empty()) {
    if (!draw_chart(chart, options.chart)) return 1;
    printf("\nchart: %s\n", options.chart.c_str());
  }
  return 0;
}
