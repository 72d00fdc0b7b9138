// The pieces of the contract and of klib both hosts use: which printf
// directives a module may hand a host, the refusal line, the escaper and the
// text writer's numbers.
// Both hosts' binding tables and refusals are run against real modules
// elsewhere (loader_services_test, ring0_printf_refused_like_modhost).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "escape.h"
#include "host_services.h"
#include "printf_conversions.h"
#include "text_writer.h"

namespace {

struct FormatCase {
  const char *format;
  const char *refused;  // null: accepted
};

const FormatCase kFormats[] = {
    {"plain text\n", nullptr},
    {"[TAVRIK] %s %u Hz %02X %04X\n", nullptr},
    {"%d", "%d"},
    {"%x", "%x"},
    {"ok %u then %n", "%n"},
    {"%5s", "%5s"},
    {"%2X", "%2X"},
    {"%08X", "%08X"},
    {"%lu", "%lu"},
    {"100%%", "%%"},
    {"ends in %", "%"},
    {"%s %c %d", "%c"},  // the first refused one
};

TEST(HostContract, PrintfDirectivesOutsideTheListAreRefused) {
  for (const FormatCase &c : kFormats) {
    char conversion[16] = "unchanged";
    const char *refused = contract::refused_conversion(c.format, conversion, sizeof conversion);
    if (c.refused == nullptr) {
      EXPECT_EQ(refused, nullptr) << c.format;
    } else {
      ASSERT_NE(refused, nullptr) << c.format;
      EXPECT_STREQ(refused, c.refused) << c.format;
    }
  }
}

TEST(HostContract, RefusalLineNamesTheConversionEscapedAndTheList) {
  char line[128];
  contract::conversion_refusal_text("%d", line, sizeof line);
  EXPECT_STREQ(line, "printf: conversion \"%d\" is not one the host offers (%s %u %02X %04X)");
  contract::conversion_refusal_text("%\n", line, sizeof line);
  EXPECT_STREQ(line, "printf: conversion \"%\\x0A\" is not one the host offers (%s %u %02X %04X)");
}

TEST(HostContract, EscaperWritesEveryUnprintableByteAsHexAndCountsTheWhole) {
  char out[64];
  const std::string name("a\x01\x7f\xff b\n", 7);
  EXPECT_EQ(klib::escape_bytes(name.data(), 7, out, sizeof out), 19u);
  EXPECT_STREQ(out, "a\\x01\\x7F\\xFF b\\x0A");
  // Cut to the buffer, still NUL-terminated, the whole length still told.
  EXPECT_EQ(klib::escape_text("\x01\x02", out, 6), 8u);
  EXPECT_STREQ(out, "\\x01\\");
}

TEST(HostContract, FormatterWritesNumbersAtTheirLimits) {
  char out[128];
  klib::TextWriter w(out, sizeof out);
  w.dec(0).put(' ').dec(UINT64_MAX).put(' ').sdec(INT64_MIN).put(' ').sdec(-5).put(' ');
  w.hex(0).put(' ').hex(0xABCull << 32).put(' ').hex_digits(0xA, 4, true).put(' ');
  w.hex_digits(0xDEADBEEF, 2, false);
  w.finish();
  EXPECT_STREQ(out,
               "0 18446744073709551615 -9223372036854775808 -5 0x0 0xabc00000000 000A deadbeef");
}

TEST(HostContract, EveryServiceIsFoundByItsExactNameOnly) {
  for (uint32_t i = 0; i < contract::kServiceCount; ++i) {
    EXPECT_EQ(contract::service_index(contract::kServiceNames[i]), static_cast<int>(i));
  }
  EXPECT_EQ(contract::service_index("__divdi3"), -1);
  EXPECT_EQ(contract::service_index("printf "), -1);
  EXPECT_EQ(contract::service_index("kmallo"), -1);
}

}  // namespace
