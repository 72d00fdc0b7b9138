// The 8259 interrupt controllers and the 8254 timer: IRQ0 at vector 0x20,
// every other line masked; the timer runs only while start()ed.
#pragma once

#include <stdint.h>

namespace pit {

void init();  // remaps the controllers and masks every line
void start(uint32_t hz);
void stop();
uint32_t rate();  // the started rate in Hz, 0 while stopped
void end_of_interrupt();

}  // namespace pit
