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

// Runs `op` once to warm up (caches, the heap's pages), then `samples` timed
// samples; returns the median seconds of one run of `op`.
template <class Op>
double median_seconds(Op &&op, int samples) {
  op();
  double t0 = now_seconds();
  op();
  const double once = std::max(now_seconds() - t0, 1e-9);
  const int per_sample = std::max(1, static_cast<int>(kMinSampleSeconds / once));
  std::vector<double> times;
  for (int s = 0; s < samples; ++s) {
    t0 = now_seconds();
    for (int i = 0; i < per_sample; ++i) op();
    times.push_back((now_seconds() - t0) / per_sample);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench
