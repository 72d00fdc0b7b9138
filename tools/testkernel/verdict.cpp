#include "verdict.h"

#include <stdarg.h>

#include "cpu.h"
#include "kprint.h"
#include "serial.h"

namespace {

constexpr uint16_t kDebugExitPort = 0xF4;
bool g_failed = false;

const char *verdict_name(Verdict v) {
  switch (v) {
    case Verdict::kPass:
      return "pass";
    case Verdict::kAbortHalted:
      return "abort-halted";
    case Verdict::kConversionRefused:
      return "printf-refused";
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

void fatal(const char *format, ...) {
  cpu::cli();
  serial::end_line();
  kprintf("ring0: ");
  va_list args;
  va_start(args, format);
  kvprintf(format, args);
  va_end(args);
  kprintf("\n");
  finish(Verdict::kFail);
}

void note_failure() { g_failed = true; }
bool failed() { return g_failed; }
