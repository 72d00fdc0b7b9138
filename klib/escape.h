// Names taken from a file or from module memory, made safe for a one-line
// report: every byte outside printable ASCII is written as \xNN, so a hostile
// object cannot put a line feed or a terminal control into a host's output.
// Both hosts escape with this, so they quote a name in the same words.
#pragma once

#include <stdint.h>

namespace klib {

// Writes the escaped form of text[0, length) into buf (at most cap - 1 bytes,
// then a NUL; nothing when cap is 0); returns the length of the whole
// escaped text, as snprintf does.
uint32_t escape_bytes(const char *text, uint32_t length, char *buf, uint32_t cap);

// The same for a NUL-terminated text (null is an empty text).
uint32_t escape_text(const char *text, char *buf, uint32_t cap);

}  // namespace klib
