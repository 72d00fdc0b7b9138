/*
 * The test boils each call's answers down to a small record and compares records rather than raw
 * output. run() builds fixed inputs, stores one observe() result in g_expected, then does the same
 * long conversion twice, the second time with the timer on. During that second pass
 * timer_interrupt() calls observe() again from inside the interrupted call and ends the boot at
 * the first mismatch. The globals carry the inputs, the reference and the counters between run()
 * and the handler, so all of them must be filled in before g_armed is set and interrupts are
 * enabled.
 */
#include "timer_case.h"

#include "call_stack.h"
#include "console.h"
#include "cpu.h"
#include "heap.h"
#include "memory_functions.h"
#include "kprint.h"
#include "byte_reader.h"
#include "module_loader.h"
#include "pit.h"
#include "verdict.h"
#include "watchdog.h"

namespace timer_case {
namespace {

constexpr uint32_t kTimerHz = 1000;
// Mono 16-bit at 16000 Hz: 2,000,000 input frames become 5,512,500 stereo
// frames, 22 MB of output.
constexpr uint32_t kLongFrames = 2000000;
constexpr uint32_t kLongRate = 16000;
// The handler's own work: an 8-bit WAV (tavrik_open converts it into a heap
// block) and a small stereo record at 48000 Hz.
constexpr uint32_t kSmallWavSamples = 40;
constexpr uint32_t kSmallFrames = 64;

// Everything a re-entry is checked on: all 32-bit fields, no padding, so
// two observations compare with memcmp.
struct Observation {
  int32_t open_code;
  int32_t format;
  uint32_t channels, rate, bits, data_size;
  int32_t owns_data;
  uint32_t data_sum;
  uint32_t console_length, console_sum;
  // Read after close(), so the state that close() leaves in the record is compared too.
  uint32_t closed_data_null, closed_size, closed_owns;
  uint32_t stereo_null, stereo_size, stereo_sum;
  uint32_t live_blocks_added;
};

const cases::TavrikCalls *g_calls = nullptr;
Observation g_expected;
uint8_t g_small_wav[44 + kSmallWavSamples];
int16_t g_small_samples[kSmallFrames * 2];
tavrik_info g_small_record;
console::Capture g_capture;

// Volatile because run() and the interrupt handler both use these while the long call is in
// progress.
volatile bool g_armed = false;
volatile uint32_t g_ticks = 0, g_reentries = 0, g_in_module_code = 0;

uint32_t sum_of(const void *bytes, uint32_t size) {
  return cases::checksum(static_cast<const uint8_t *>(bytes), size);
}

using klib::store_le;

void build_small_inputs() {
  uint8_t *w = g_small_wav;
  memcpy(w, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 84 bytes in all, so 76 is stored.
  store_le(w + 4, sizeof(g_small_wav) - 8, 4);
  memcpy(w + 8, "WAVEfmt ", 8);
  store_le(w + 16, 16, 4);
  store_le(w + 20, 1, 2);     // PCM
  store_le(w + 22, 1, 2);     // mono
  store_le(w + 24, 8000, 4);  // rate
  store_le(w + 28, 8000, 4);  // bytes per second
  store_le(w + 32, 1, 2);     // block align
  store_le(w + 34, 8, 2);     // bits
  memcpy(w + 36, "data", 4);
  store_le(w + 40, kSmallWavSamples, 4);
  // The cast wraps modulo 256: sample 7 is 264, stored as 8.
  for (uint32_t i = 0; i < kSmallWavSamples; ++i) w[44 + i] = static_cast<uint8_t>(i * 37 + 5);

  // Unsigned arithmetic cut to 16 bits, giving both signs: index 0 is -30000, index 61 is 32281
  // and index 62 wraps to -32234.
  for (uint32_t i = 0; i < kSmallFrames * 2; ++i)
    g_small_samples[i] = static_cast<int16_t>(i * 1021 - 30000);
  g_small_record = tavrik_info{};
  g_small_record.format = TAVRIK_FMT_WAV;
  g_small_record.channels = 2;
  g_small_record.sample_rate = 48000;
  g_small_record.bits_per_sample = 16;
  g_small_record.data = reinterpret_cast<const uint8_t *>(g_small_samples);
  g_small_record.data_size = sizeof(g_small_samples);
}

// The handler's calls, also made once with interrupts off for the answers.
Observation observe() {
  Observation o;
  memset(&o, 0, sizeof(o));
  const uint32_t live_before = heap::live_blocks();
  // What the module prints from here on goes to g_capture, apart from the output of the call that
  // was interrupted; the previous capture is put back before returning.
  console::Capture *previous = console::install(&g_capture);

  tavrik_info info;
  o.open_code = g_calls->open(g_small_wav, sizeof(g_small_wav), &info);
  o.format = info.format;
  o.channels = info.channels;
  o.rate = info.sample_rate;
  o.bits = info.bits_per_sample;
  o.data_size = info.data_size;
  o.owns_data = info.owns_data;
  // Summed before close(), which may free a block the record owns.
  o.data_sum = info.data ? sum_of(info.data, info.data_size) : 0;
  g_calls->close(&info);
  o.closed_data_null = info.data == nullptr;
  o.closed_size = info.data_size;
  o.closed_owns = static_cast<uint32_t>(info.owns_data);

  uint32_t size = 0;
  int16_t *stereo = g_calls->to_stereo16(&g_small_record, &size);
  o.stereo_null = stereo == nullptr;
  o.stereo_size = size;
  o.stereo_sum = stereo ? sum_of(stereo, size) : 0;
  heap::release(stereo, 0);

  char text[512];
  o.console_length = console::take(&g_capture, text, sizeof(text));
  o.console_sum = sum_of(text, o.console_length);
  console::install(previous);
  // Counted after close() and the release, so a block left behind by either call shows up as a
  // difference.
  o.live_blocks_added = heap::live_blocks() - live_before;
  return o;
}

struct LongResult {
  uint32_t size, sum;
};

LongResult long_conversion(const tavrik_info &record) {
  uint32_t size = 0;
  int16_t *out = g_calls->to_stereo16(&record, &size);
  if (out == nullptr) fatal("timer: the long tavrik_to_stereo16 was refused");
  // Only size and checksum outlive the buffer, so the two 22 MB outputs are never held at once.
  const LongResult r{size, sum_of(out, size)};
  heap::release(out, 0);
  return r;
}

}  // namespace

void run(const cases::TavrikCalls &calls) {
  g_calls = &calls;
  build_small_inputs();
  // The reference answers come with interrupts off: no watchdog tick either.
  watchdog::set_held(true);
  g_expected = observe();
  if (g_expected.open_code != TAVRIK_OK || g_expected.stereo_null)
    fatal("timer: the handler's own calls fail even with interrupts off");

  int16_t *samples = static_cast<int16_t *>(heap::allocate(kLongFrames * 2, 0));
  if (samples == nullptr) fatal("timer: no room for the long input");
  // The fixed seed gives the same noise on every boot. The upper half of the state is used because
  // the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < kLongFrames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    samples[i] = static_cast<int16_t>(seed >> 16);
  }
  tavrik_info record{};
  record.format = TAVRIK_FMT_WAV;
  record.channels = 1;
  record.sample_rate = kLongRate;
  record.bits_per_sample = 16;
  // The record only borrows samples, which must therefore stay allocated until both conversions
  // are done.
  record.data = reinterpret_cast<const uint8_t *>(samples);
  record.data_size = kLongFrames * 2;

  const LongResult quiet = long_conversion(record);
  watchdog::set_held(false);
  // Armed while interrupts are still off, so the first tick is already counted.
  g_armed = true;
  pit::start(kTimerHz);
  cpu::sti();
  const LongResult ticked = long_conversion(record);
  // Interrupts go off before the timer stops and g_armed is cleared, so no tick lands halfway
  // through the shutdown.
  cpu::cli();
  pit::stop();
  g_armed = false;
  heap::release(samples, 0);

  // Printed before the comparison, so the figures are in the log even when the check below ends
  // the boot.
  kprintf(
      "ring0: timer: long tavrik_to_stereo16 wrote %u bytes, sum %08x with interrupts off, "
      "%u bytes, sum %08x at %u Hz\n",
      quiet.size, quiet.sum, ticked.size, ticked.sum, kTimerHz);
  kprintf(
      "ring0: timer: %u ticks while it ran, %u re-entries into the module during the long call "
      "(%u interrupted its code), each answer as with interrupts off\n",
      g_ticks, g_reentries, g_in_module_code);
  if (quiet.size != ticked.size || quiet.sum != ticked.sum)
    fatal("timer: the long conversion differs when interrupted");
  // Without a single re-entry, equal outputs would prove nothing about interruption.
  if (g_reentries == 0) fatal("timer: no interrupt arrived during the long conversion");
}

}  // namespace timer_case

extern "C" void timer_interrupt(const uint32_t *interrupted) {
  using namespace timer_case;
  pit::count_tick();
  watchdog::tick(interrupted[0]);
  if (g_armed) ++g_ticks;
  // Ticks count whenever armed, re-entries only while module_running() also holds, so the first
  // figure can be larger.
  if (g_armed && call_stack::module_running()) {
    ++g_reentries;
    // The interrupted address may also lie outside the module's code, for instance in a kernel
    // service it called, so this counts a subset of the re-entries.
    if (module_loader::is_module_code(interrupted[0])) ++g_in_module_code;
    const Observation seen = observe();
    if (memcmp(&seen, &g_expected, sizeof(seen)) != 0)
      fatal(
          "timer: re-entry %u got other answers than with interrupts off (open %d, stereo "
          "size %u sum %08x, console %u bytes, %u blocks left)",
          g_reentries, seen.open_code, seen.stereo_size, seen.stereo_sum, seen.console_length,
          seen.live_blocks_added);
  }
  // Acknowledged last: until then the 8259 delivers no further IRQ0, so observe() and its shared
  // capture are not entered a second time by the timer.
  pit::end_of_interrupt();
}
