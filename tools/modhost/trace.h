// The service trace: with tracing on, modules are bound to traced twins of
// the services, which write each call with its arguments and result as one
// line ("kmalloc(132300) = block#1") and then do what the plain service does.
// Modules bound while it is off call the plain services and pay nothing.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>

namespace modhost {

// Where trace lines go; null when tracing is off.
FILE *trace_stream();

// Argument texts shared by the traced services.
// A pointer by its stable name ("block#1", "input+0x2c", "kTable+0x4",
// ".rodata+0x10"), else its address.
std::string trace_pointer(const void *p);
// The text quoted, with quotes, backslashes and control bytes escaped; at
// most kTraceStringBytes bytes of it are read.
std::string trace_string(const char *text);
// The arguments a printf format takes, read from args: "\"WAV\", 2644".
// Stops at a conversion it does not know, writing "...".
std::string trace_printf_arguments(const char *format, va_list args);
// Writes one trace line ("trace: " + text).
void trace_line(const std::string &text);

constexpr size_t kTraceStringBytes = 256;

}  // namespace modhost
