// modhost --trace: every service call a module makes, on its own line as it
// happens, with stable names for blocks and buffers so two runs diff clean;
// nothing of it without --trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "module_test.h"

namespace {

using testing_support::CliRun;
using testing_support::Lines;

CliRun modhost_cli(const std::string &args) {
  return testing_support::run_modhost(args, testing_support::scratch_dir("service_trace_test.out"));
}

bool is_trace(const std::string &line) { return line.rfind("trace: ", 0) == 0; }

// The whole report of converting one WAV file, trace included; with -o -
// it is on standard error. After a change to tavrik.o that moves what it
// calls, regenerate the expected file (modhost wav --trace tavrik.o
// tests/data/sox_u8_mono_8000.wav -o -, its standard error) and read the diff.
TEST(ServiceTrace, WavConversionMatchesTheCommittedTrace) {
  const std::string args = "'" + testing_support::module_path("tavrik.o") + "' '" +
                           testing_support::data_path("sox_u8_mono_8000.wav") + "' -o -";
  const Lines expected = testing_support::lines_of(
      testing_support::slurp(testing_support::data_path("tavrik_sox_u8_mono_8000.trace")));
  ASSERT_FALSE(expected.empty());

  const CliRun traced = modhost_cli("wav --trace " + args);
  EXPECT_EQ(traced.exit_code, 0);
  EXPECT_EQ(traced.err, expected);

  // Off, the same report without a single trace line.
  Lines untraced_expected;
  for (const std::string &line : expected) {
    if (!is_trace(line)) untraced_expected.push_back(line);
  }
  const CliRun plain = modhost_cli("wav " + args);
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, untraced_expected);
}

TEST(ServiceTrace, LoadTracesAbortBeforeItsMessage) {
  const std::string debug_o = "'" + testing_support::module_path("debug.o") + "'";
  CliRun run = modhost_cli("load --trace " + debug_o);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, (Lines{"trace: abort(\"HE_TRYNA_HOLD_TEARS\")", "abort: HE_TRYNA_HOLD_TEARS",
                            "modhost: loaded debug.o", "modhost: unloaded debug.o"}));

  // A module's own format and its arguments, and kmalloc, kfree and the
  // divisions by block number and value.
  run = modhost_cli("load --trace '" + std::string(TEST_BUILD_DIR) +
                    "/fault_fixtures/traced_calls.o" + "'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(
      run.out,
      (Lines{"trace: kmalloc(16) = block#1", "trace: kmalloc(0) = block#2",
             "trace: memset(block#1+0x4, 0, 12) = block#1+0x4",
             "trace: printf(\"%s|%u|%02X|%04X\\n\", \"tab\\there\", 4294967295, 0xAB, 0x1234)",
             "tab\there|4294967295|AB|1234", "trace: __udivdi3(10000000000, 3) = 3333333333",
             "trace: __umoddi3(10000000000, 3) = 1", "trace: kfree(block#2)", "trace: kfree(null)",
             "modhost: loaded traced_calls.o", "trace: kfree(block#1)",
             "modhost: unloaded traced_calls.o"}));
}

}  // namespace
