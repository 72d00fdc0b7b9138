// The traced twins of the services: each writes its call as one trace line
// and does exactly what the plain service does (the plain one is called, so
// counters, heap and console behave the same).
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "service_state.h"
#include "trace.h"

namespace {

using modhost::trace_line;
using modhost::trace_pointer;
using std::to_string;

extern "C" int traced_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (format == nullptr) {
    trace_line("printf(null)");
  } else {
    va_list again;
    va_copy(again, args);
    const std::string arguments = modhost::trace_printf_arguments(format, again);
    va_end(again);
    trace_line("printf(" + modhost::trace_string(format) +
               (arguments.empty() ? "" : ", " + arguments) + ")");
  }
  const int length = modhost::console_vprintf(format, args);
  va_end(args);
  return length;
}

extern "C" void *traced_kmalloc(uint32_t size) {
  void *block = modhost_service_kmalloc(size);
  trace_line("kmalloc(" + to_string(size) + ") = " + trace_pointer(block));
  return block;
}

extern "C" void traced_kfree(void *block) {
  const std::string name = trace_pointer(block);  // before the block is gone
  modhost_service_kfree(block);
  trace_line("kfree(" + name + ")");
}

extern "C" int traced_memcmp(const void *a, const void *b, size_t count) {
  const int result = modhost_service_memcmp(a, b, count);
  trace_line("memcmp(" + trace_pointer(a) + ", " + trace_pointer(b) + ", " + to_string(count) +
             ") = " + to_string(result));
  return result;
}

extern "C" void *traced_memset(void *dest, int value, size_t count) {
  void *result = modhost_service_memset(dest, value, count);
  trace_line("memset(" + trace_pointer(dest) + ", " + to_string(value) + ", " + to_string(count) +
             ") = " + trace_pointer(result));
  return result;
}

// Written before the call: abort may end the load and not come back.
extern "C" void traced_abort(const char *message) {
  trace_line("abort(" + modhost::trace_string(message) + ")");
  modhost_service_abort(message);
}

extern "C" uint64_t traced_udivdi3(uint64_t a, uint64_t b) {
  const uint64_t result = modhost_service_udivdi3(a, b);
  trace_line("__udivdi3(" + to_string(a) + ", " + to_string(b) + ") = " + to_string(result));
  return result;
}

extern "C" uint64_t traced_umoddi3(uint64_t a, uint64_t b) {
  const uint64_t result = modhost_service_umoddi3(a, b);
  trace_line("__umoddi3(" + to_string(a) + ", " + to_string(b) + ") = " + to_string(result));
  return result;
}

struct TracedService {
  const char *name;
  void *address;
};

const TracedService kTraced[] = {
    {"printf", reinterpret_cast<void *>(&traced_printf)},
    {"kmalloc", reinterpret_cast<void *>(&traced_kmalloc)},
    {"kfree", reinterpret_cast<void *>(&traced_kfree)},
    {"memcmp", reinterpret_cast<void *>(&traced_memcmp)},
    {"memset", reinterpret_cast<void *>(&traced_memset)},
    {"abort", reinterpret_cast<void *>(&traced_abort)},
    {"__udivdi3", reinterpret_cast<void *>(&traced_udivdi3)},
    {"__umoddi3", reinterpret_cast<void *>(&traced_umoddi3)},
};

}  // namespace

namespace modhost {

void *traced_service_address(const std::string &name) {
  for (const TracedService &service : kTraced) {
    if (name == service.name) return service.address;
  }
  return nullptr;
}

}  // namespace modhost
