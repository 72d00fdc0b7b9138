// The machine a run measured, printed once at the top of the table.
#pragma once

namespace bench {

// Model name and count of logical CPUs (/proc/cpuinfo), cache sizes of CPU 0
// (sysfs), the CPU the run is pinned to (-1: not pinned) and the load average.
void print_machine(int pinned_cpu);

}  // namespace bench
