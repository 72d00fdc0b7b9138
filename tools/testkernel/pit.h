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

// Timer interrupts since boot: the handler counts each one.
void count_tick();
uint32_t ticks();
// Sleeps until the next interrupt (interrupts are left on).
void wait_for_interrupt();

}  // namespace pit
