// Timing of several operations side by side, built so that a disturbed run
// shows instead of being quoted:
// - every round times one sample of each side in turn, in alternating order
//   (odd rounds in reverse), so a drift of what the machine gives falls on all
//   of them alike and no side always runs after the same one;
// - every round also times a fixed integer loop (the sentinel); a round whose
//   sentinel ran more than kThrottleMargin slower than the best seen ran on a
//   slowed core, and the caller measures the whole row again;
// - every sample counts the minor page faults taken inside it (getrusage), so
//   a side that faults in fresh pages while timed is flagged;
// - large working sets are evicted from the caches before each sample, so an
//   input that would fit the last-level cache is not warm on one side only;
// - rounds are grouped in blocks; a ratio is the median of the blocks'
//   median ratios, and the spread is how far the blocks lie apart.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Pins the process to the CPU it runs on now; returns that CPU (-1 if the
// affinity could not be set).
int pin_to_current_cpu();

// One operation timed in the rounds.
struct Side {
  std::function<void()> run;
};

struct Plan {
  int blocks = 5;
  int rounds_per_block = 3;
  bool evict = false;  // evict the caches before every sample
};

// Per side: seconds of one run per round, and the minor faults all its timed
// samples took together.
struct SideTimes {
  std::vector<double> seconds;
  long faults = 0;
};

struct Measurement {
  std::vector<SideTimes> sides;
  int throttled_rounds = 0;  // rounds whose sentinel ran slow
  int attempts = 1;          // measurements of the row, re-runs included
  int rounds_per_block = 0;

  // Median over the blocks of the median per-round ratio of side a's time to
  // side b's, and the spread of the block values ((max - min) / median).
  double ratio(size_t a, size_t b, double *spread = nullptr) const;
  double median_seconds(size_t side) const;
  long faults() const;
};

// Times the sides in rounds (each run once first, to warm up); measures the
// whole row again, up to kMaxAttempts times, while any of its rounds ran with
// a slow sentinel.
Measurement measure(const std::vector<Side> &sides, const Plan &plan);

// The sentinel's best time so far, and the fraction by which a round's
// sentinel may be slower before the round counts as throttled.
double sentinel_best_seconds();
constexpr double kThrottleMargin = 0.10;
constexpr int kMaxAttempts = 4;

double median(std::vector<double> values);

}  // namespace bench
