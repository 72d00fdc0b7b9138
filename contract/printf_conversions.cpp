/*
 * Walks a format directive by directive, comparing each whole with the allowed list, and stops at
 * the first mismatch. The refusal line is built separately, from a conversion's text and that same
 * list.
 */
#include "printf_conversions.h"

#include "escape.h"
#include "text_writer.h"

namespace contract {
namespace {

// What may stand between '%' and the conversion character in C's printf:
// flags, width, precision and length. The whole directive is compared.
bool is_directive_middle(char c) {
  for (const char *p = "-+ #0123456789.*hlLqjzt"; *p != 0; ++p) {
    if (*p == c) return true;
  }
  return false;
}

bool is_module_conversion(const char *start, uint32_t length) {
  for (const char *allowed : kModuleConversions) {
    uint32_t i = 0;
    while (i < length && allowed[i] == start[i]) ++i;
    // Both ends must meet: a format ending in "%0" matches two characters of "%02X" but is
    // refused.
    if (i == length && allowed[i] == 0) return true;
  }
  return false;
}

}  // namespace

const char *refused_conversion(const char *format, char *conversion, uint32_t cap) {
  for (const char *p = format; *p != 0; ++p) {
    if (*p != '%') continue;
    const char *start = p++;
    while (*p != 0 && is_directive_middle(*p)) ++p;
    // At the terminator there is no conversion character to include, so a lone "%" has length 1.
    const char *end = *p != 0 ? p + 1 : p;
    const uint32_t length = static_cast<uint32_t>(end - start);
    if (!is_module_conversion(start, length)) {
      uint32_t i = 0;
      // With cap 4, "%08X" is cut to "%08"; with cap 0 nothing is written, yet the non-null return
      // still needs a non-null buffer.
      for (; i + 1 < cap && i < length; ++i) conversion[i] = start[i];
      if (cap != 0) conversion[i] = 0;
      return conversion;
    }
    if (*p == 0) break;
  }
  return nullptr;
}

uint32_t conversion_refusal_text(const char *conversion, char *buf, uint32_t cap) {
  char shown[64];
  klib::escape_text(conversion, shown, sizeof shown);
  klib::TextWriter out(buf, cap);
  out.put("printf: conversion \"").put(shown).put("\" is not one the host offers (");
  bool first = true;
  for (const char *allowed : kModuleConversions) {
    if (!first) out.put(' ');
    out.put(allowed);
    first = false;
  }
  out.put(')');
  return out.finish();
}

}  // namespace contract
