// How a boot ends. The kernel writes one of these values to the isa-debug-exit
// port, and QEMU exits with (value << 1) | 1: 33 pass, 35 abort halted, 37
// failed, 39 a refused printf conversion. Any other exit status (0 after a
// triple fault with -no-reboot, a timeout) is a failure too; ring0.sh
// accepts only these four.
#pragma once

#include <stdint.h>

enum class Verdict : uint8_t {
  kPass = 0x10,
  kAbortHalted = 0x11,
  kFail = 0x12,
  kConversionRefused = 0x13,  // ring0 exits with hostcontract::kExitConversionRefused
};

// Prints "ring0: verdict pass|abort-halted|fail" and leaves QEMU.
[[noreturn]] void finish(Verdict verdict);

// Prints "ring0: MESSAGE" and ends the boot with Verdict::kFail.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(__printf__, 1, 2)));

// A failure that lets the boot go on but makes its verdict fail.
void note_failure();
// Prints "ring0: MESSAGE" and notes a failure: a module's misuse of a service
// that the kernel survives, so the rest of the run is still reported.
void problem(const char *format, ...) __attribute__((format(__printf__, 1, 2)));
bool failed();
// A module's printf used a conversion the host does not offer: reported, and
// the boot goes on; the run's verdict is printf-refused unless it failed too.
void note_conversion_refused();
// The verdict of a run that reached its end: fail, printf-refused or pass.
Verdict run_verdict();
