// make bench: times tavrik_to_stereo16 and tavrik_open of the shipped
// tavrik.o (through the stand-in host) against baselines measured in the same
// process, prints one table row per case and size, the quality rows, and
// draws the chart.
//
// Ratios: "x base" is tavrik's time over the baseline module's (another build
// of tavrik.o, by default that of an earlier commit, with its exports renamed;
// lower is better), the figure the targets are stated in: two builds of the
// module timed in the same rounds, in alternating order, keep that ratio
// steady on a shared machine where memcpy's speed drifts. "x memcpy" is
// tavrik's time over the time memcpy takes to copy the output bytes (the
// floor; lower is better); "x general" is the time of the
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
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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

// tavrik time / baseline time at most this, for the ten-minute size.
struct Targets {
  double max_base = 0;
};

struct Case {
  const char *name;
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
  Targets targets;
};

// Against the default baseline (ddb05b1): the rows whose loops changed since,
// and the rest held within the noise of 1.00.
constexpr double kHold = 1.05;
const Case kCases[] = {
    {"mono 16-bit 22050 Hz", 1, 16, 22050, {kHold}},
    {"mono 16-bit 8000 Hz", 1, 16, 8000, {kHold}},
    {"mono 16-bit 48000 Hz", 1, 16, 48000, {0.82}},
    {"stereo 16-bit 48000 Hz", 2, 16, 48000, {0.88}},
    {"mono 8-bit 11025 Hz", 1, 8, 11025, {kHold}},
    {"mono 16-bit 44100 Hz", 1, 16, 44100, {kHold}},
    {"stereo 16-bit 44100 Hz", 2, 16, 44100, {kHold}},
};

// tavrik_open of 8-bit PCM and of float32.
const Targets kOpenPcm8Targets = {kHold};
const Targets kOpenFloatTargets = {0.84};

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
  std::string name, size, mframes, base_ratio, base_spread, memcpy_ratio, spread, memcpy_gbs,
      general_ratio, samplerate_ratio, speex_ratio, target, verdict, flags;
};

void print_row(const Row &r) {
  printf("%-22s %-6s %9s %7s %6s %8s %6s %6s %9s %8s %8s  %-11s %-4s %s\n", r.name.c_str(),
         r.size.c_str(), r.mframes.c_str(), r.base_ratio.c_str(), r.base_spread.c_str(),
         r.memcpy_ratio.c_str(), r.spread.c_str(), r.memcpy_gbs.c_str(), r.general_ratio.c_str(),
         r.samplerate_ratio.c_str(), r.speex_ratio.c_str(), r.target.c_str(), r.verdict.c_str(),
         r.flags.c_str());
  fflush(stdout);
}

std::string mframes(double frames, double seconds) { return fmt("%.1f", frames / seconds / 1e6); }

struct Tally {
  int met = 0, missed = 0, flagged = 0;
};

// Fills the row's target and verdict for the ten-minute size.
void judge(const Targets &t, double r_base, Row *row, Tally *tally) {
  if (t.max_base <= 0) return;
  const bool ok = r_base <= t.max_base;
  row->target = fmt("base<=%.2fx", t.max_base);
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
  TavrikModule &base;
  TavrikModule &general;
};

enum ResampleSide { kTavrik, kBase, kMemcpy, kGeneral, kSampleRate, kSpeex };

// A conversion case's sweep and the record over it (for the baselines too).
struct CaseInput {
  std::vector<int16_t> s16;
  std::vector<uint8_t> u8;
  Input in;
  tavrik_info info{};
};

void make_case_input(const Case &c, double seconds, CaseInput *ci) {
  const auto frames = static_cast<uint32_t>(seconds * c.rate);
  Input &in = ci->in;
  in.frames = frames;
  in.channels = c.channels;
  in.rate = c.rate;
  tavrik_info &info = ci->info;
  info.format = TAVRIK_FMT_WAV;
  info.channels = c.channels;
  info.sample_rate = c.rate;
  info.bits_per_sample = c.bits;
  if (c.bits == 16) {
    ci->s16 = sweep_s16(frames, c.channels, c.rate);
    in.s16 = ci->s16.data();
    info.data = reinterpret_cast<const uint8_t *>(ci->s16.data());
    info.data_size = static_cast<uint32_t>(ci->s16.size() * 2);
  } else {
    ci->u8 = sweep_u8(frames, c.channels, c.rate);
    in.u8 = ci->u8.data();
    info.data = ci->u8.data();
    info.data_size = static_cast<uint32_t>(ci->u8.size());
  }
}

// The open rows' WAV file: 44100 Hz stereo, 8-bit PCM or float32.
std::vector<uint8_t> open_file(bool is_float, double seconds, std::vector<float> *f32) {
  const auto frames = static_cast<uint32_t>(seconds * kOutputRate);
  constexpr uint16_t kChannels = 2;
  if (is_float) {
    *f32 = sweep_f32(frames, kChannels, kOutputRate);
    return modhost::canonical_wav(f32->data(), static_cast<uint32_t>(f32->size() * 4), kChannels,
                                  kOutputRate, modhost::kWavFormatFloat, 32);
  }
  const std::vector<uint8_t> u8 = sweep_u8(frames, kChannels, kOutputRate);
  return modhost::canonical_wav(u8.data(), static_cast<uint32_t>(u8.size()), kChannels, kOutputRate,
                                modhost::kWavFormatPcm, 8);
}

Row resample_row(Modules &modules, const Case &c, double seconds, bool large, Tally *tally,
                 std::vector<ChartRow> *chart) {
  CaseInput ci;
  make_case_input(c, seconds, &ci);
  const Input &in = ci.in;
  const tavrik_info &info = ci.info;

  const uint32_t out_frames = modules.tavrik.to_stereo16(info);
  modules.tavrik.release_output();
  MemcpyFloor floor(out_frames * 4);
  auto lsr = make_linear_samplerate(in, out_frames + 64);
  auto speex = make_speex_quality0(in, out_frames + 64);
  const Measurement m = measure({{[&] { modules.tavrik.convert_and_release(info); }},
                                 {[&] { modules.base.convert_and_release(info); }},
                                 {[&] { floor(); }},
                                 {[&] { modules.general.convert_and_release(info); }},
                                 {[&] { lsr->run(); }},
                                 {[&] { speex->run(); }}},
                                large ? kLargePlan : kSmallPlan);
  double spread = 0, base_spread = 0;
  const double r_base = m.ratio(kTavrik, kBase, &base_spread);
  const double r_memcpy = m.ratio(kTavrik, kMemcpy, &spread);
  const double r_samplerate = m.ratio(kSampleRate, kTavrik);
  const double t_tavrik = m.median_seconds(kTavrik);
  Row row{c.name,
          large ? "10 min" : "0.1 s",
          mframes(out_frames, t_tavrik),
          ratio(r_base),
          fmt("%.0f%%", base_spread * 100),
          ratio(r_memcpy),
          fmt("%.0f%%", spread * 100),
          fmt("%.1f", floor.bytes() / m.median_seconds(kMemcpy) / 1e9),
          ratio(m.ratio(kGeneral, kTavrik)),
          ratio(r_samplerate),
          ratio(m.ratio(kSpeex, kTavrik)),
          "",
          "",
          ""};
  flag(m, {"tavrik", "base", "memcpy", "general", "lsr", "speex"}, &row, tally);
  if (large) {
    judge(c.targets, r_base, &row, tally);
    chart->push_back({c.name, out_frames / t_tavrik / 1e6,
                      out_frames / m.median_seconds(kSampleRate) / 1e6,
                      out_frames / m.median_seconds(kSpeex) / 1e6});
  }
  return row;
}

// tavrik_open + tavrik_close of a whole WAV file, stereo 44100 Hz; the
// record's 16-bit samples against memcpy of as many bytes, and float input
// against libsamplerate's float to short conversion of the same samples.
Row open_row(Modules &modules, bool is_float, double seconds, bool large, Tally *tally) {
  const auto frames = static_cast<uint32_t>(seconds * kOutputRate);
  std::vector<float> f32;
  const std::vector<uint8_t> file = open_file(is_float, seconds, &f32);
  const auto open_close = [&](TavrikModule &module) {
    return module.open_close(file.data(), static_cast<uint32_t>(file.size()));
  };
  MemcpyFloor floor(open_close(modules.tavrik));
  enum OpenSide { kOpenTavrik, kOpenBase, kOpenMemcpy, kOpenSampleRate };
  std::vector<Side> sides = {{[&] { open_close(modules.tavrik); }},
                             {[&] { open_close(modules.base); }},
                             {[&] { floor(); }}};
  std::vector<int16_t> shorts(f32.size());
  if (is_float) {
    sides.push_back({[&] {
      float_to_short(f32.data(), shorts.data(), static_cast<uint32_t>(f32.size()));
      g_sink = static_cast<uint8_t>(shorts[shorts.size() / 2]);
    }});
  }
  const Measurement m = measure(sides, large ? kLargePlan : kSmallPlan);
  double spread = 0, base_spread = 0;
  const double r_base = m.ratio(kOpenTavrik, kOpenBase, &base_spread);
  const double r_memcpy = m.ratio(kOpenTavrik, kOpenMemcpy, &spread);
  const double r_samplerate = is_float ? m.ratio(kOpenSampleRate, kOpenTavrik) : 0;
  Row row{is_float ? "open: float32 stereo" : "open: 8-bit stereo",
          large ? "10 min" : "0.1 s",
          mframes(frames, m.median_seconds(kOpenTavrik)),
          ratio(r_base),
          fmt("%.0f%%", base_spread * 100),
          ratio(r_memcpy),
          fmt("%.0f%%", spread * 100),
          fmt("%.1f", floor.bytes() / m.median_seconds(kOpenMemcpy) / 1e9),
          "-",
          is_float ? ratio(r_samplerate) : "-",
          "-",
          "",
          "",
          ""};
  flag(m, {"tavrik", "base", "memcpy", "lsr"}, &row, tally);
  if (large) judge(is_float ? kOpenFloatTargets : kOpenPcm8Targets, r_base, &row, tally);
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
  std::string module, general, base, chart;
  std::string only;  // run only the rows whose name contains this
  bool quality = true;
  int calls = 0;  // --calls N: no timing, N untimed calls of the first module per row
};

// True when both paths name one existing file.
bool same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
    } else if (arg == "--calls" && i + 1 < argc) {
      o.calls = atoi(argv[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      fprintf(stderr,
              "usage: bench_resample [TAVRIK_O [GENERAL_O [BASE_O]]] [--chart PNG] "
              "[--only TEXT] [--no-quality] [--calls N]\n"
              "BASE_O exports " TAVRIK_BASE_PREFIX "tavrik_open, " TAVRIK_BASE_PREFIX
              "tavrik_close and " TAVRIK_BASE_PREFIX "tavrik_to_stereo16\n");
      exit(2);
    } else {
      paths.push_back(arg);
    }
  }
  o.module = paths.size() > 0 ? paths[0] : TAVRIK_MODULE;
  o.general = paths.size() > 1 ? paths[1] : TAVRIK_GENERAL_MODULE;
  o.base = paths.size() > 2 ? paths[2] : TAVRIK_BASE_MODULE;
  return o;
}

// --calls N: each selected row's 10-second input converted (or opened) N
// times by the first module, untimed, and the outputs per call printed; under
// `valgrind --tool=callgrind`, the instructions of N = 2 less those of N = 1
// are one call's, over the outputs printed.
void run_calls(TavrikModule &tavrik, const Options &options) {
  constexpr double kCallSeconds = 10;
  for (const Case &c : kCases) {
    if (!options.only.empty() && strstr(c.name, options.only.c_str()) == nullptr) continue;
    CaseInput ci;
    make_case_input(c, kCallSeconds, &ci);
    uint32_t out_frames = 0;
    for (int i = 0; i < options.calls; ++i) out_frames = tavrik.to_stereo16(ci.info);
    tavrik.release_output();
    printf("%s: %u output frames a call\n", c.name, out_frames);
  }
  for (bool is_float : {false, true}) {
    const char *name = is_float ? "open: float32 stereo" : "open: 8-bit stereo";
    if (!options.only.empty() && strstr(name, options.only.c_str()) == nullptr) continue;
    std::vector<float> f32;
    const std::vector<uint8_t> file = open_file(is_float, kCallSeconds, &f32);
    uint32_t bytes = 0;
    for (int i = 0; i < options.calls; ++i) {
      bytes = tavrik.open_close(file.data(), static_cast<uint32_t>(file.size()));
    }
    printf("%s: %u output samples a call\n", name, bytes / 2);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
  using namespace bench;
  const Options options = parse(argc, argv);
  // Repeated runs of every converter write to pages already mapped rather
  // than time the kernel's page faults (the same for tavrik's kmalloc and
  // the baselines' malloc).
  modhost::use_timing_heap();

  if (options.calls > 0) {
    // The first module may be the renamed baseline too.
    TavrikModule module(options.module, options.module == options.base ? TAVRIK_BASE_PREFIX : "");
    run_calls(module, options);
    return 0;
  }
  TavrikModule tavrik(options.module);
  TavrikModule base(options.base, TAVRIK_BASE_PREFIX);
  TavrikModule general(options.general);
  Modules modules{tavrik, base, general};
  // The build knows where its baseline came from; another file is the caller's.
  const bool built_base = same_file(options.base.c_str(), TAVRIK_BASE_MODULE);
  printf("bench_resample: %s (baseline: %s, %s; general loop only: %s)\n",
         options.module.c_str(), options.base.c_str(),
         built_base ? TAVRIK_BASE_ORIGIN : "given on the command line", options.general.c_str());
  const int cpu = pin_to_current_cpu();
  print_machine(cpu);
  print_row({"case", "size", "Mframes/s", "x base", "spread", "x memcpy", "spread", "GB/s",
             "x general", "x lsr", "x speex", "target", "", "flags"});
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
    print_row(open_row(modules, is_float, kSmallSeconds, false, &tally));
    print_row(open_row(modules, is_float, kLargeSeconds, true, &tally));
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
