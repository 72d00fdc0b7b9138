#include "watchdog.h"

#include "cpu.h"
#include "pit.h"
#include "verdict.h"
#include "where.h"

namespace watchdog {
namespace {

// Coarse on purpose: the limit is seconds, and a slow tick costs the
// module calls it interrupts next to nothing.
constexpr uint32_t kTickHz = 100;

// The backstop for code that runs with interrupts off, where no tick comes:
// QEMU's ib700 watchdog device (started by ring0 with the NMI as its action).
// A write to its start port arms it for 30 - 2 * (value & 0xF) seconds, one
// to its stop port disarms it. Every tick arms it afresh, so it fires only
// when no tick came for that long.
constexpr uint16_t kBackstopStop = 0x441, kBackstopStart = 0x443;
constexpr uint8_t kTwoSeconds = 14;     // 30 - 2 * 14
constexpr uint8_t kThirtySeconds = 0;   // for a call that runs without ticks
constexpr uint32_t kBackstopSeconds = 2;

// A serial line's speed: 115200 baud, 10 bits a byte with start and stop.
constexpr uint32_t kLineBytesPerSecond = 11520;
uint32_t g_limit_seconds = 0;
bool g_held = false;
bool g_started_timer = false;
const char *volatile g_module = nullptr;
const char *volatile g_symbol = nullptr;
uint32_t g_start_tick = 0;  // pit::ticks() when the watched call began
volatile uint32_t g_limit_ticks = 0;  // 0: no call ticked
volatile uint32_t g_output_bytes = 0;  // printed by the running call
uint32_t g_bytes_per_tick = 1;
volatile bool g_backstop_armed = false;

void arm_backstop(uint8_t code) {
  g_backstop_armed = true;
  cpu::outb(kBackstopStart, code);
}

}  // namespace

void set_limit(uint32_t seconds) { g_limit_seconds = seconds; }

bool begin(const char *module, const char *symbol) {
  if (g_limit_seconds == 0) return false;
  g_module = module;
  g_symbol = symbol;
  if (g_held) {
    arm_backstop(kThirtySeconds);  // the reference pass runs with interrupts off
    return true;
  }
  g_started_timer = pit::rate() == 0;
  if (g_started_timer) pit::start(kTickHz);
  g_start_tick = pit::ticks();
  g_output_bytes = 0;
  g_limit_ticks = g_limit_seconds * pit::rate();
  g_bytes_per_tick = kLineBytesPerSecond / pit::rate();
  if (g_bytes_per_tick == 0) g_bytes_per_tick = 1;
  arm_backstop(kTwoSeconds);
  cpu::sti();
  return true;
}

void end() {
  if (g_started_timer) {
    cpu::cli();
    pit::stop();
    g_started_timer = false;
  }
  g_limit_ticks = 0;
  g_backstop_armed = false;
  cpu::outb(kBackstopStop, 0);
}

void set_held(bool held) { g_held = held; }

void tick(uint32_t eip) {
  if (g_limit_ticks == 0) return;
  arm_backstop(kTwoSeconds);
  // The timer handler counts the tick (pit::count_tick) before calling here.
  const uint32_t elapsed = pit::ticks() - g_start_tick;
  if (elapsed + g_output_bytes / g_bytes_per_tick < g_limit_ticks) return;
  char at[96];
  where::describe(eip, at, sizeof(at));
  fatal("watchdog: %s %s ran longer than %u s, stopped at %s", g_module, g_symbol,
        g_limit_seconds, at);
}

void charge_output(uint32_t bytes) {
  if (g_limit_ticks != 0) g_output_bytes += bytes;
}

void nmi(uint32_t eip) {
  if (!g_backstop_armed) return;
  char at[96];
  where::describe(eip, at, sizeof(at));
  fatal("watchdog: %s %s ran with interrupts off for more than %u s, stopped at %s", g_module,
        g_symbol, g_held ? 30 : kBackstopSeconds, at);
}

}  // namespace watchdog
