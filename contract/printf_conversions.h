// The conversions a module's printf may use, and the check both hosts make
// of every format a module hands them: a module that passes modhost's tests
// then prints the same way in ring 0.
#pragma once

#include <stdint.h>

namespace contract {

// Exactly these directives, no flag, width or length beside them.
constexpr const char *kModuleConversions[] = {"%s", "%u", "%02X", "%04X"};

// Null when every directive in format is one of kModuleConversions;
// otherwise the first other one ("%d", "%x", "%n", "%5s", a lone "%" at the
// end), copied into conversion (at most cap - 1 bytes, NUL-terminated),
// which is then returned. "%%" is refused too: the list does not hold it.
const char *refused_conversion(const char *format, char *conversion, uint32_t cap);

// The one line a host prints when it refuses a conversion, the same in
// both hosts: printf: conversion "%d" is not one the host offers (%s %u %02X %04X)
// The conversion's bytes are escaped. Buffer rules as escape_bytes.
uint32_t conversion_refusal_text(const char *conversion, char *buf, uint32_t cap);

// The exit status of a host command (modhost, ring0) that a refused
// conversion ended, beside their 0 (done), 1 (failed), 2 (usage) and 3.
constexpr int kExitConversionRefused = 4;

}  // namespace contract
