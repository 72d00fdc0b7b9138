// Median wall-clock time of a repeated operation.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Shortest stretch one sample is timed over: short operations are repeated
// within a sample so the clock's resolution does not matter.
constexpr double kMinSampleSeconds = 0.005;

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How often `op` must run for one sample to last kMinSampleSeconds; runs it
// once to find out.
template <class Op>
int runs_per_sample(Op &op) {
  const double t0 = now_seconds();
  op();
  const double once = std::max(now_seconds() - t0, 1e-9);
  return std::max(1, static_cast<int>(kMinSampleSeconds / once));
}

// Seconds of one run of `op`, averaged over `runs` back to back.
template <class Op>
double sample_seconds(Op &op, int runs) {
  const double t0 = now_seconds();
  for (int i = 0; i < runs; ++i) op();
  return (now_seconds() - t0) / runs;
}

// Runs `op` once to warm up (caches, the heap's pages), then `samples` timed
// samples; returns the median seconds of one run of `op`.
template <class Op>
double median_seconds(Op &&op, int samples) {
  op();
  const int per_sample = runs_per_sample(op);
  std::vector<double> times;
  for (int s = 0; s < samples; ++s) times.push_back(sample_seconds(op, per_sample));
  return median(times);
}

// Times `a` and `b` in turn, one sample of each per round, so that a drift in
// what the machine gives (memory bandwidth on a shared host, above all) falls
// on both alike. Returns the median seconds of each and the median over the
// rounds of a's time over b's.
struct PairedTimes {
  double a, b, a_over_b;
};

template <class OpA, class OpB>
PairedTimes paired_medians(OpA &&a, OpB &&b, int samples) {
  a();
  b();
  const int per_sample_a = runs_per_sample(a);
  const int per_sample_b = runs_per_sample(b);
  std::vector<double> times_a, times_b, ratios;
  for (int s = 0; s < samples; ++s) {
    times_a.push_back(sample_seconds(a, per_sample_a));
    times_b.push_back(sample_seconds(b, per_sample_b));
    ratios.push_back(times_a.back() / times_b.back());
  }
  return {median(times_a), median(times_b), median(ratios)};
}

}  // namespace bench
