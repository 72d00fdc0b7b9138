// The kernel console behind printf: text is collected into complete lines; a
// partial line waits for its line feed. A format is first checked against the
// host contract's conversions, as the ring-0 kernel checks it.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "modhost_services.h"
#include "printf_conversions.h"
#include "service_functions.h"

namespace modhost {

namespace {
// What is kept of a long console: its first and its last lines, and how
// many lines went between them, so a module that prints without end costs
// bounded memory. A line is kept up to kMaxLineBytes.
constexpr size_t kHeadLines = 1000;
constexpr size_t kTailLines = 1000;
constexpr size_t kMaxLineBytes = 8192;
std::vector<std::string> g_head;
std::deque<std::string> g_tail;
uint64_t g_dropped_lines = 0;
std::vector<std::string> g_view;  // what console_lines() last returned
std::string g_partial;
uint64_t g_cut_bytes = 0;  // of the line in g_partial, past kMaxLineBytes
bool g_echo = false;
FILE *g_echo_stream = nullptr;  // null: standard output

void keep_line(std::string line) {
  if (g_head.size() < kHeadLines) {
    g_head.push_back(std::move(line));
    return;
  }
  g_tail.push_back(std::move(line));
  if (g_tail.size() > kTailLines) {
    g_tail.pop_front();
    ++g_dropped_lines;
  }
}

// The partial line made whole, with a note of what was cut from it.
std::string finish_partial() {
  std::string line;
  line.swap(g_partial);
  if (g_cut_bytes != 0) line += " [" + std::to_string(g_cut_bytes) + " more bytes not kept]";
  g_cut_bytes = 0;
  return line;
}

// A format the ring-0 kernel would refuse ends the process as the kernel
// ends its boot: the contract's one line on standard error (after what the
// module printed so far), and the contract's exit status.
[[noreturn]] void refuse_conversion(const char *conversion) {
  char line[128];
  contract::conversion_refusal_text(conversion, line, sizeof line);
  fflush(stdout);
  fprintf(stderr, "%s\n", line);
  fflush(stderr);
  _exit(contract::kExitConversionRefused);
}

void append(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') {
      if (g_partial.size() < kMaxLineBytes) {
        g_partial.push_back(text[i]);
      } else {
        ++g_cut_bytes;
      }
      continue;
    }
    std::string line = finish_partial();
    if (g_echo) {
      FILE *to = echo_stream();
      fwrite(line.data(), 1, line.size(), to);
      fputc('\n', to);
      fflush(to);
    }
    keep_line(std::move(line));
  }
}
void reset_console_lines() {
  g_head.clear();
  g_tail.clear();
  g_dropped_lines = 0;
  g_view.clear();
}
}  // namespace

const std::vector<std::string> &console_lines() {
  g_view = g_head;
  if (g_dropped_lines != 0) {
    g_view.push_back("[console: " + std::to_string(g_dropped_lines) + " lines not kept]");
  }
  g_view.insert(g_view.end(), g_tail.begin(), g_tail.end());
  return g_view;
}

std::vector<std::string> take_console() {
  console_lines();  // builds g_view, which the reset clears anyway
  std::vector<std::string> lines = std::move(g_view);
  reset_console_lines();
  return lines;
}

std::string take_console_partial() { return finish_partial(); }

void set_console_echo(bool echo) { g_echo = echo; }
void set_echo_stream(FILE *to) { g_echo_stream = to; }
FILE *echo_stream() { return g_echo_stream != nullptr ? g_echo_stream : stdout; }
bool console_echo() { return g_echo; }

void reset_console() {
  reset_console_lines();
  g_partial.clear();
  g_cut_bytes = 0;
}

int console_vprintf(const char *format, va_list args) {
  ++service_counts().printf;
  if (format == nullptr) return 0;
  char conversion[16];
  if (contract::refused_conversion(format, conversion, sizeof conversion) != nullptr) {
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
  MODHOST_SERVICE_SCOPE;
  va_list args;
  va_start(args, format);
  const int length = modhost::console_vprintf(format, args);
  va_end(args);
  return length;
}
