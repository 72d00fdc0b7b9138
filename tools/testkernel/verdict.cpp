#include "verdict.h"

#include <stdarg.h>

#include "cpu.h"
#include "kprint.h"
#include "serial.h"

namespace {

constexpr uint16_t kDebugExitPort = 0xF4;
bool g_failed = false;
bool g_conversion_refused = false;
bool g_refused = false;

const char *verdict_name(Verdict v) {
  switch (v) {
    case Verdict::kPass:
      return "pass";
    case Verdict::kAbortHalted:
      return "abort-halted";
    case Verdict::kConversionRefused:
      return "printf-refused";
    case Verdict::kRefused:
      return "refused";
    case Verdict::kFail:
      break;
  }
  return "fail";
}

}  // namespace

void finish(Verdict verdict) {
  cpu::cli();
  serial::end_line();
  kprintf("ring0: verdict %s\n", verdict_name(verdict));
  cpu::outl(kDebugExitPort, static_cast<uint32_t>(verdict));
  cpu::halt_forever();  // without the exit device the boot times out: a failure
}

namespace {

// "ring0: MESSAGE" on a line of its own, even after module text that did
// not end its line.
void report_line(const char *format, va_list args) {
  serial::end_line();
  kprintf("ring0: ");
  kvprintf(format, args);
  kprintf("\n");
}

}  // namespace

void fatal(const char *format, ...) {
  cpu::cli();
  va_list args;
  va_start(args, format);
  report_line(format, args);
  va_end(args);
  finish(Verdict::kFail);
}

void problem(const char *format, ...) {
  cpu::IrqGuard guard;  // one line, not split by the timer handler's
  va_list args;
  va_start(args, format);
  report_line(format, args);
  va_end(args);
  note_failure();
}

void note_failure() { g_failed = true; }
bool failed() { return g_failed; }
void note_conversion_refused() { g_conversion_refused = true; }
void note_refusal() { g_refused = true; }
// A misbehaving module outranks one that refused: fail, then a refused printf
// conversion, then a refusal.
Verdict run_verdict() {
  if (g_failed) return Verdict::kFail;
  if (g_conversion_refused) return Verdict::kConversionRefused;
  return g_refused ? Verdict::kRefused : Verdict::kPass;
}
