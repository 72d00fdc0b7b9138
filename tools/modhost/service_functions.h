// Inside the services, between their source files: the service functions
// themselves and the state they share. The loader's view of them is
// service_binding.h; the host side's is modhost_services.h.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "fault_trap.h"
#include "modhost_services.h"

// The plain services, as modules are bound to them (modhost_service_ID for
// each row of the service list), and their traced twins (traced_ID), which
// call through the plain ones.
extern "C" {
#define MODHOST_DECLARE(id, symbol, returns, parameters, ...) \
  returns modhost_service_##id parameters;                    \
  returns traced_##id parameters;
HOST_SERVICE_LIST(MODHOST_DECLARE)
#undef MODHOST_DECLARE
}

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
