// Process-wide state shared by the service implementations.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "modhost.h"

// The plain services, as modules are bound to them; the traced twins call
// through these.
extern "C" {
int modhost_service_printf(const char *format, ...);
void *modhost_service_kmalloc(uint32_t size);
void modhost_service_kfree(void *block);
int modhost_service_memcmp(const void *a, const void *b, size_t count);
void *modhost_service_memset(void *dest, int value, size_t count);
void modhost_service_abort(const char *message);
uint64_t modhost_service_udivdi3(uint64_t a, uint64_t b);
uint64_t modhost_service_umoddi3(uint64_t a, uint64_t b);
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
