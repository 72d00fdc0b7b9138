#include "host_shim.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "printf_conversions.h"
#include "record_checks.h"

namespace {

constexpr size_t kLineBuffer = 512;

}  // namespace

[[noreturn]] void shim_fail(const char *cond, const char *format, ...) {
  fprintf(stderr, "invariant broken: %s: ", cond);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  abort();
}

extern "C" int shim_printf(const char *format, ...) {
  // The check both hosts make: a conversion outside the contract.
  char conversion[16];
  SHIM_CHECK(contract::refused_conversion(format, conversion, sizeof conversion) == nullptr,
             "printf conversion \"%s\" outside the host contract", conversion);
  char line[kLineBuffer];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  SHIM_CHECK(n > 0 && static_cast<size_t>(n) < sizeof line, "console line of %d bytes", n);
  // Every console line starts with the module tag and ends with a line feed.
  SHIM_CHECK(strncmp(line, record_checks::kConsoleTag, sizeof record_checks::kConsoleTag - 1) == 0,
             "untagged line '%s'", line);
  SHIM_CHECK(strchr(line, '\n') == line + n - 1, "not one whole line: '%s'", line);
  return n;
}

extern "C" void *shim_kmalloc(uint32_t size) { return shim::heap().allocate(size, true); }

extern "C" void shim_kfree(void *block) {
  shim::heap().release(block);
  SHIM_CHECK(shim::heap().errors.empty(), "%s", shim::heap().errors.front().c_str());
}

// The C library's versions are intercepted by the address sanitizer, which
// then checks both ranges.
extern "C" int shim_memcmp(const void *a, const void *b, size_t count) {
  return memcmp(a, b, count);
}

extern "C" void *shim_memset(void *dest, int value, size_t count) {
  return memset(dest, value, count);
}

extern "C" void shim_abort(const char *message) {
  shim_fail("no abort", "the parser module called abort(\"%s\")", message ? message : "(null)");
}

namespace shim {

modhost::Heap &heap() {
  static modhost::Heap *instance = [] {
    auto *h = new modhost::Heap();  // never destroyed: blocks may outlive statics
    h->largest_block = kMaxBlock;
    h->quarantine = false;  // the address sanitizer keeps freed blocks back itself
    return h;
  }();
  return *instance;
}

}  // namespace shim
