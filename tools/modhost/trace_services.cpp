// The traced twins of the services: each writes its call as one trace line,
// under the name the service list gives it, and does exactly what the plain
// service does (the plain one is called, so counters, heap and console
// behave the same). service_address binds them while a trace is on.
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "host_services.h"
#include "service_functions.h"
#include "trace.h"

namespace {

using contract::Service;
using modhost::trace_line;
using modhost::trace_pointer;
using std::to_string;

// "kmalloc(" for Service::kmalloc: the start of each trace line.
std::string call(Service service) { return std::string(contract::service_name(service)) + "("; }

}  // namespace

extern "C" {

int traced_printf(const char *format, ...) {
  MODHOST_SERVICE_SCOPE;
  va_list args;
  va_start(args, format);
  if (format == nullptr) {
    trace_line(call(Service::printf) + "null)");
  } else {
    va_list again;
    va_copy(again, args);
    const std::string arguments = modhost::trace_printf_arguments(format, again);
    va_end(again);
    trace_line(call(Service::printf) + modhost::trace_string(format) +
               (arguments.empty() ? "" : ", " + arguments) + ")");
  }
  const int length = modhost::console_vprintf(format, args);
  va_end(args);
  return length;
}

void *traced_kmalloc(uint32_t size) {
  MODHOST_SERVICE_SCOPE;
  void *block = modhost_service_kmalloc(size);
  trace_line(call(Service::kmalloc) + to_string(size) + ") = " + trace_pointer(block));
  return block;
}

void traced_kfree(void *block) {
  MODHOST_SERVICE_SCOPE;
  const std::string name = trace_pointer(block);  // before the block is gone
  modhost_service_kfree(block);
  trace_line(call(Service::kfree) + name + ")");
}

int traced_memcmp(const void *a, const void *b, size_t count) {
  MODHOST_SERVICE_SCOPE;
  const int result = modhost_service_memcmp(a, b, count);
  trace_line(call(Service::memcmp) + trace_pointer(a) + ", " + trace_pointer(b) + ", " +
             to_string(count) + ") = " + to_string(result));
  return result;
}

void *traced_memset(void *dest, int value, size_t count) {
  MODHOST_SERVICE_SCOPE;
  void *result = modhost_service_memset(dest, value, count);
  trace_line(call(Service::memset) + trace_pointer(dest) + ", " + to_string(value) + ", " +
             to_string(count) + ") = " + trace_pointer(result));
  return result;
}

// Written before the call: abort may end the load and not come back.
void traced_abort(const char *message) {
  MODHOST_SERVICE_SCOPE;
  trace_line(call(Service::abort) + modhost::trace_string(message) + ")");
  modhost_service_abort(message);
}

uint64_t traced_udivdi3(uint64_t a, uint64_t b) {
  MODHOST_SERVICE_SCOPE;
  const uint64_t result = modhost_service_udivdi3(a, b);
  trace_line(call(Service::udivdi3) + to_string(a) + ", " + to_string(b) +
             ") = " + to_string(result));
  return result;
}

uint64_t traced_umoddi3(uint64_t a, uint64_t b) {
  MODHOST_SERVICE_SCOPE;
  const uint64_t result = modhost_service_umoddi3(a, b);
  trace_line(call(Service::umoddi3) + to_string(a) + ", " + to_string(b) +
             ") = " + to_string(result));
  return result;
}

}  // extern "C"
