// How a boot ends. The kernel writes one of these values to the isa-debug-exit
// port, and QEMU exits with (value << 1) | 1: 33 pass, 35 abort halted, 37
// failed, 39 a refused printf conversion, 41 the module refused. Any other
// exit status (0 after a triple fault with -no-reboot, a timeout) is a
// failure too; ring0.sh accepts only these five.
#pragma once

#include <stdint.h>

enum class Verdict : uint8_t {
  kPass = 0x10,
  kAbortHalted = 0x11,
  kFail = 0x12,
  kConversionRefused = 0x13,  // ring0 exits with contract::kExitConversionRefused
  kRefused = 0x14,            // an init_module that failed, a WAV file the module refused
};

// Prints "ring0: verdict NAME" (pass, abort-halted, fail, printf-refused,
// refused) and leaves QEMU.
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
// A module said no: its init_module failed, or it refused a file it was
// given to play. The boot goes on; the verdict is refused unless worse came.
void note_refusal();
// The verdict of a run that reached its end: fail, printf-refused, refused or
// pass.
Verdict run_verdict();
