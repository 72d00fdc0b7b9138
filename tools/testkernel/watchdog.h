// A limit on every module call the kernel makes: the call runs with the
// timer ticking and interrupts on, and a call still running after the limit
// ends the boot with "watchdog: MODULE SYMBOL ran longer than N s, stopped
// at PLACE" instead of hanging until QEMU's time limit. Code that turns
// interrupts off (or a wild jump into kernel code that does) gets no tick:
// a watchdog device's NMI ends such a call after 2 s without one. Seconds
// are the guest's (QEMU counts instructions for its clock).
#pragma once

#include <stdint.h>

namespace watchdog {

// 0 turns the watchdog off.
void set_limit(uint32_t seconds);

// Brackets a call at depth 0: starts the timer unless it already runs (the
// timer case's ticked pass keeps its own rate). begin returns false when the
// watchdog is off.
bool begin(const char *module, const char *symbol);
void end();

// While held, calls run with interrupts off and only the NMI backstop, at
// 30 s (the timer case's reference pass).
void set_held(bool held);

// From the timer interrupt: counts a tick against the running call and ends
// the boot when it has run too long; eip is the interrupted instruction.
void tick(uint32_t eip);
// From the printf service: each byte a call prints counts as the time a
// 115200-baud serial line takes to send it. QEMU's clock counts only
// instructions, so a call that does little but print (a printf loop) would
// take minutes of QEMU's own time to use up its guest seconds.
void charge_output(uint32_t bytes);
// From the NMI: ends the boot when the backstop fired during a call.
void nmi(uint32_t eip);

}  // namespace watchdog
