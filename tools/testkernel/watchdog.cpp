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

uint32_t g_limit_seconds = 0;
bool g_held = false;
bool g_started_timer = false;
const char *volatile g_module = nullptr;
const char *volatile g_symbol = nullptr;
volatile uint32_t g_ticks = 0;
volatile uint32_t g_limit_ticks = 0;  // 0: no call watched

}  // namespace

void set_limit(uint32_t seconds) { g_limit_seconds = seconds; }

bool begin(const char *module, const char *symbol) {
  if (g_limit_seconds == 0 || g_held) return false;
  g_started_timer = pit::rate() == 0;
  if (g_started_timer) pit::start(kTickHz);
  g_module = module;
  g_symbol = symbol;
  g_ticks = 0;
  g_limit_ticks = g_limit_seconds * pit::rate();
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
}

void set_held(bool held) { g_held = held; }

void tick(uint32_t eip) {
  if (g_limit_ticks == 0 || ++g_ticks < g_limit_ticks) return;
  char at[96];
  where::describe(eip, at, sizeof(at));
  fatal("watchdog: %s %s ran longer than %u s, stopped at %s", g_module, g_symbol,
        g_limit_seconds, at);
}

}  // namespace watchdog
