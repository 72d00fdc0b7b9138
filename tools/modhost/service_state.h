// Process-wide state shared by the service implementations.
#pragma once

#include "modhost.h"

namespace modhost {

ServiceCounts &service_counts();
void reset_console();
void reset_heap_counters();

}  // namespace modhost
