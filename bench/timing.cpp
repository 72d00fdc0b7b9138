#include "timing.h"

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace bench {
namespace {

// Shortest stretch one sample is timed over: short operations are repeated
// within a sample so the clock's resolution does not matter.
constexpr double kMinSampleSeconds = 0.005;
// Sentinel iterations: a dependent chain of multiplies and adds, about a
// millisecond, touching no memory.
constexpr uint32_t kSentinelIterations = 1u << 20;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long minor_faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

volatile uint32_t g_sentinel_sink;
double g_sentinel_best = 1e9;

double time_sentinel() {
  const double t0 = now_seconds();
  uint32_t x = 1;
  for (uint32_t i = 0; i < kSentinelIterations; ++i) x = x * 1664525u + i;
  g_sentinel_sink = x;
  const double t = now_seconds() - t0;
  g_sentinel_best = std::min(g_sentinel_best, t);
  return t;
}

// Reads a buffer twice the size of the last-level cache, so that nothing
// either side touched before stays cached.
void evict_caches() {
  static std::vector<uint32_t> buffer = [] {
    long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (llc <= 0) llc = 64l << 20;
    return std::vector<uint32_t>(static_cast<size_t>(llc) * 2 / sizeof(uint32_t), 1);
  }();
  uint32_t sum = 0;
  for (size_t i = 0; i < buffer.size(); i += 16) sum += buffer[i];
  g_sentinel_sink = sum;
}

int runs_per_sample(const Side &side) {
  const double t0 = now_seconds();
  side.run();
  const double once = std::max(now_seconds() - t0, 1e-9);
  return std::max(1, static_cast<int>(kMinSampleSeconds / once));
}

Measurement measure_once(const std::vector<Side> &sides, const Plan &plan) {
  Measurement m;
  m.rounds_per_block = plan.rounds_per_block;
  m.sides.resize(sides.size());
  // The eviction buffer is made before the warm-up runs, so that no side
  // meets memory it took away in a timed sample.
  if (plan.evict) evict_caches();
  std::vector<int> runs;
  for (const Side &side : sides) runs.push_back(runs_per_sample(side));
  for (int round = 0; round < plan.blocks * plan.rounds_per_block; ++round) {
    const double sentinel = time_sentinel();
    // Odd rounds run the sides in reverse, so that no side always follows the
    // same one (and meets the same cache and clock state).
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t s = round % 2 == 0 ? k : sides.size() - 1 - k;
      if (plan.evict) evict_caches();
      const long faults0 = minor_faults();
      const double t0 = now_seconds();
      for (int i = 0; i < runs[s]; ++i) sides[s].run();
      const double t = (now_seconds() - t0) / runs[s];
      m.sides[s].faults += minor_faults() - faults0;
      m.sides[s].seconds.push_back(t);
    }
    // Judged once the round is over, against the best sentinel so far.
    if (std::max(sentinel, time_sentinel()) > g_sentinel_best * (1 + kThrottleMargin)) {
      ++m.throttled_rounds;
    }
  }
  return m;
}

}  // namespace

int pin_to_current_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double sentinel_best_seconds() { return g_sentinel_best; }

Measurement measure(const std::vector<Side> &sides, const Plan &plan) {
  for (int i = 0; i < 8; ++i) time_sentinel();
  Measurement m;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    m = measure_once(sides, plan);
    m.attempts = attempt;
    if (m.throttled_rounds == 0) break;
  }
  return m;
}

double Measurement::ratio(size_t a, size_t b, double *spread) const {
  std::vector<double> blocks;
  const std::vector<double> &ta = sides[a].seconds, &tb = sides[b].seconds;
  for (size_t start = 0; start + rounds_per_block <= ta.size(); start += rounds_per_block) {
    std::vector<double> rounds;
    for (size_t r = start; r < start + rounds_per_block; ++r) rounds.push_back(ta[r] / tb[r]);
    blocks.push_back(median(rounds));
  }
  const double mid = median(blocks);
  if (spread != nullptr) {
    const auto [lo, hi] = std::minmax_element(blocks.begin(), blocks.end());
    *spread = (*hi - *lo) / mid;
  }
  return mid;
}

double Measurement::median_seconds(size_t side) const { return median(sides[side].seconds); }

long Measurement::faults() const {
  long total = 0;
  for (const SideTimes &s : sides) total += s.faults;
  return total;
}

}  // namespace bench
