// Process-wide state shared by the service implementations.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include "modhost.h"

namespace modhost {

ServiceCounts &service_counts();
// Where echoed console lines and abort messages go (standard output unless
// set_echo_stream chose another).
FILE *echo_stream();
// The console's printf: formats into the console and counts the call.
int console_vprintf(const char *format, va_list args);
void reset_console();
void reset_heap_counters();

}  // namespace modhost
