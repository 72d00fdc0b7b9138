// The timer case: one long tavrik_to_stereo16 (tens of MB of output) run
// with interrupts off, then again with the timer at 1000 Hz, whose handler
// calls the module itself while the long call is in progress (a small
// conversion, an open and a close) and checks every answer against the one
// it gave with interrupts off. The two long outputs must be equal.
#pragma once

#include "case_runner.h"

namespace timer_case {

// Prints the figures; ends the boot on any difference.
void run(const cases::TavrikCalls &calls);

}  // namespace timer_case
