// The kernel console behind printf: text is collected into complete lines; a
// partial line waits for its line feed. A format is first checked against the
// host contract's conversions, as the ring-0 kernel checks it.
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "modhost_services.h"
#include "printf_conversions.h"
#include "service_functions.h"

namespace modhost {

namespace {
std::vector<std::string> g_lines;
std::string g_partial;
bool g_echo = false;
FILE *g_echo_stream = nullptr;  // null: standard output

// A format the ring-0 kernel would refuse ends the process as the kernel
// ends its boot: the contract's one line on standard error (after what the
// module printed so far), and the contract's exit status.
[[noreturn]] void refuse_conversion(const char *conversion) {
  char line[128];
  hostcontract::conversion_refusal_text(conversion, line, sizeof line);
  fflush(stdout);
  fprintf(stderr, "%s\n", line);
  fflush(stderr);
  _exit(hostcontract::kExitConversionRefused);
}

void append(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') {
      g_partial.push_back(text[i]);
      continue;
    }
    if (g_echo) {
      FILE *to = echo_stream();
      fwrite(g_partial.data(), 1, g_partial.size(), to);
      fputc('\n', to);
      fflush(to);
    }
    g_lines.push_back(std::move(g_partial));
    g_partial.clear();
  }
}
}  // namespace

const std::vector<std::string> &console_lines() { return g_lines; }

std::vector<std::string> take_console() {
  std::vector<std::string> lines;
  lines.swap(g_lines);
  return lines;
}

std::string take_console_partial() {
  std::string partial;
  partial.swap(g_partial);
  return partial;
}

void set_console_echo(bool echo) { g_echo = echo; }
void set_echo_stream(FILE *to) { g_echo_stream = to; }
FILE *echo_stream() { return g_echo_stream != nullptr ? g_echo_stream : stdout; }
bool console_echo() { return g_echo; }

void reset_console() {
  g_lines.clear();
  g_partial.clear();
}

int console_vprintf(const char *format, va_list args) {
  ++service_counts().printf;
  if (format == nullptr) return 0;
  char conversion[16];
  if (hostcontract::refused_conversion(format, conversion, sizeof conversion) != nullptr) {
    refuse_conversion(conversion);
  }
  char small[256];
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(small, sizeof small, format, args);
  if (length < 0) {
    va_end(again);
    return length;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    append(small, static_cast<size_t>(length));
  } else {
    std::string large(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&large[0], large.size(), format, again);
    append(large.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return length;
}

}  // namespace modhost

extern "C" int modhost_service_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = modhost::console_vprintf(format, args);
  va_end(args);
  return length;
}
