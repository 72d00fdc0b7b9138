/*
 * Turns service calls into trace text and writes it to one process-wide stream. A traced twin
 * builds its line from trace_pointer, trace_string and trace_printf_arguments and hands it to
 * trace_line, which adds the prefix. service_address looks at the same stream to choose between
 * plain and traced services, so it has to be set before a module is loaded.
 */
#include "trace.h"

#include <stdint.h>
#include <string.h>

#include "fault_places.h"
#include "modhost_services.h"

namespace modhost {

namespace {
FILE *g_trace = nullptr;

// Length modifiers of a conversion, as far as they change what va_arg reads.
enum class Width { kInt, kLong, kLongLong, kSize };

std::string number_text(const char *format, unsigned long long value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}
}  // namespace

void set_trace(FILE *to) { g_trace = to; }
FILE *trace_stream() { return g_trace; }

void trace_line(const std::string &text) {
  // A module bound to the traced twins keeps calling them after set_trace(nullptr); its lines end
  // here.
  if (g_trace == nullptr) return;
  fprintf(g_trace, "trace: %s\n", text.c_str());
  fflush(g_trace);
}

std::string trace_pointer(const void *p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  const std::string name = name_of_address(address, true);
  if (!name.empty()) return name;
  return address_hex(address);
}

std::string trace_string(const char *text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  const size_t length = strnlen(text, kTraceStringBytes);
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, or where char is signed a byte such as 0xE9 would turn negative and print as more
    // than two hex digits.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += number_text("\\x%02llx", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  // The dots mean the limit was reached; a text of exactly 256 bytes gets them too, as the byte
  // after it is not read.
  out += length == kTraceStringBytes ? "\"..." : "\"";
  return out;
}

// Follows the format because only its conversions tell what type va_arg must read; a wrong width
// would shift the arguments after it. This uses args up, so traced_printf passes a copy.
std::string trace_printf_arguments(const char *format, va_list args) {
  std::string out;
  auto add = [&out](const std::string &text) { out += (out.empty() ? "" : ", ") + text; };
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    // Flags, width and precision; a '*' takes an int argument of its own.
    while (*p != '\0' && strchr("-+ #0123456789.*", *p) != nullptr) {
      if (*p == '*') add(std::to_string(va_arg(args, int)));
      ++p;
    }
    Width width = Width::kInt;
    while (*p != '\0' && strchr("hlzjt", *p) != nullptr) {
      if (*p == 'l') width = width == Width::kLong ? Width::kLongLong : Width::kLong;
      if (*p == 'z' || *p == 'j' || *p == 't') width = *p == 'j' ? Width::kLongLong : Width::kSize;
      ++p;
    }
    auto unsigned_arg = [&]() -> unsigned long long {
      switch (width) {
        case Width::kLongLong:
          return va_arg(args, unsigned long long);
        case Width::kLong:
          return va_arg(args, unsigned long);
        case Width::kSize:
          return va_arg(args, size_t);
        default:
          return va_arg(args, unsigned);
      }
    };
    switch (*p) {
      case 'd':
      case 'i': {
        const unsigned long long bits = unsigned_arg();
        // An int of -1 is read as 4294967295; the cast through int32_t brings back -1.
        const long long value = width == Width::kLongLong
                                    ? static_cast<long long>(bits)
                                    : static_cast<long>(static_cast<int32_t>(bits));
        add(std::to_string(value));
        break;
      }
      case 'u':
        add(std::to_string(unsigned_arg()));
        break;
      case 'x':
      case 'X':
        add(number_text("0x%llX", unsigned_arg()));
        break;
      case 'o':
        add(number_text("0%llo", unsigned_arg()));
        break;
      case 'c': {
        const char c[2] = {static_cast<char>(va_arg(args, int)), '\0'};
        add("'" + trace_string(c).substr(1, trace_string(c).size() - 2) + "'");
        break;
      }
      case 's':
        add(trace_string(va_arg(args, const char *)));
        break;
      case 'p':
        add(trace_pointer(va_arg(args, void *)));
        break;
      default:
        // Without the argument's type nothing after it can be read. A format that ends inside a
        // conversion also lands here, before the loop could step past its terminating zero.
        add("...");
        return out;
    }
  }
  return out;
}

}  // namespace modhost
