// How a boot ends. The kernel writes one of these values to the isa-debug-exit
// port, and QEMU exits with (value << 1) | 1: 33 pass, 35 abort halted, 37
// failed. Any other exit status (0 after a triple fault with -no-reboot, a
// timeout) is a failure too; scripts/ring0 accepts only these three.
#pragma once

#include <stdint.h>

enum class Verdict : uint8_t {
  kPass = 0x10,
  kAbortHalted = 0x11,
  kFail = 0x12,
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
