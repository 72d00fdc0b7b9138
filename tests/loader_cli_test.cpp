// The modhost command line, run as a program: what it prints, where, and
// its exit codes.
#include <algorithm>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fault_trap.h"
#include "module_test.h"

namespace {

using testing_support::loader_fixture_path;

using testing_support::CliRun;
using testing_support::Lines;

// Every test goes through here and sees the run as an exit code plus the lines of standard output
// and standard error.
CliRun modhost_cli(const std::string &args) {
  return testing_support::run_modhost(args, testing_support::scratch_dir("loader_cli_test.out"));
}

std::string debug_o() { return testing_support::module_path("debug.o"); }

TEST(ModhostLoad, ShowsTheAbortMessageAndSucceedsWhenAbortReturns) {
  const CliRun run = modhost_cli("load " + debug_o());
  EXPECT_EQ(run.exit_code, 0);
  // The whole output is compared, so the order counts: the abort message comes while the module is
  // loading, before the line that says it is loaded.
  EXPECT_EQ(run.out,
            (std::vector<std::string>{"abort: HE_TRYNA_HOLD_TEARS", "modhost: loaded debug.o",
                                      "modhost: unloaded debug.o"}));
  EXPECT_TRUE(run.err.empty());
}

TEST(ModhostLoad, AbortEndingTheLoadIsOneLineOnStandardError) {
  const CliRun run = modhost_cli("load --abort=end " + debug_o());
  EXPECT_EQ(run.exit_code, 1);
  // The count is asserted before err[0] is read, and it also rules out a second message.
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find("\"HE_TRYNA_HOLD_TEARS\""), std::string::npos) << run.err[0];
}

TEST(ModhostLoad, LoadsInOrderAndUnloadsInReverse) {
  const CliRun run = modhost_cli("load " + loader_fixture_path("basic.o") + " " + debug_o());
  EXPECT_EQ(run.exit_code, 0);
  // The first module loaded is the last one unloaded. The fixture's own cleanup line comes before
  // its "unloaded" line, so the cleanup runs as part of the unload.
  EXPECT_EQ(run.out,
            (std::vector<std::string>{"modhost: loaded basic.o", "abort: HE_TRYNA_HOLD_TEARS",
                                      "modhost: loaded debug.o", "modhost: unloaded debug.o",
                                      "basic: cleanup", "modhost: unloaded basic.o"}));
}

TEST(ModhostLoad, RefusalStopsTheRunAndUnloadsWhatWasLoaded) {
  const CliRun run = modhost_cli("load " + loader_fixture_path("basic.o") + " " +
                                 loader_fixture_path("unknown_imports.o"));
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find("unknown symbol `memcpy`"), std::string::npos) << run.err[0];
  // The first module loaded without trouble, so it must be unloaded even though the run fails on
  // the second.
  EXPECT_EQ(run.out.back(), "modhost: unloaded basic.o");
}

TEST(ModhostLoad, ReportsBadFreesAndLeaksWithSizes) {
  const CliRun run = modhost_cli("load " + loader_fixture_path("leaky.o"));
  EXPECT_EQ(run.exit_code, modhost::kExitModuleFault);
  ASSERT_EQ(run.err.size(), 2u);
  EXPECT_NE(run.err[0].find("double free"), std::string::npos) << run.err[0];
  EXPECT_NE(run.err[1].find("leaked 1 blocks, 24 bytes (sizes 24)"), std::string::npos)
      << run.err[1];
}

// What could not be read is 6 with its path once; a usage error is 2 with
// the fault and the usage line; a report that cannot reach standard output
// is 6 too.
TEST(ModhostLoad, UnreadableFilesUsageErrorsAndALostOutput) {
  const std::string usage =
      "usage: modhost load [--abort=return|end] [--guard] [--quiet] [--trace] "
      "[--timeout=SECONDS] [--symbols] [--second-fill] [--] MODULE...";
  const std::string dir = testing_support::scratch_dir("loader_cli_test.out");
  const struct {
    std::string args;
    int exit_code;
    Lines err;
  } cases[] = {
      {"load /nonexistent/x.o", 6, {"modhost load: /nonexistent/x.o: No such file or directory"}},
      {"load '" + dir + "'", 6, {"modhost load: " + dir + ": is a directory"}},
      {"inspect /nonexistent/x.o",
       6,
       {"modhost inspect: /nonexistent/x.o: No such file or directory"}},
      {"load", 2, {"modhost load: no module given", usage}},
      {"load --bogus " + debug_o(), 2, {"modhost load: unknown option '--bogus'", usage}},
      {"load --timeout=abc " + debug_o(),
       2,
       {"modhost load: --timeout takes whole seconds up to 86400, not 'abc'", usage}},
      {"frobnicate", 2, {"modhost: unknown command 'frobnicate' (try modhost --help)"}},
      {"load " + debug_o() + " >/dev/full", 6, {"modhost: standard output: write error"}},
      {"inspect " + debug_o() + " >/dev/full", 6, {"modhost: standard output: write error"}},
      {"wav " + testing_support::module_path("tavrik.o") + " " +
           testing_support::data_path("sox_u8_mono_8000.wav") + " >/dev/full",
       6,
       {"modhost: standard output: write error"}},
      {"--help >/dev/full", 6, {"modhost: standard output: write error"}},
  };
  for (const auto &c : cases) {
    // In a subshell, so a redirection in args holds against run_shell_in's.
    const CliRun run = testing_support::run_shell_in(
        "( '" + std::string(MODULE_DIR) + "/modhost' " + c.args + " )", dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  // With "-o -" the report goes to standard error, and the lost WAV is said
  // once.
  const CliRun lost = testing_support::run_shell_in(
      "( '" + std::string(MODULE_DIR) + "/modhost' wav " +
          testing_support::module_path("tavrik.o") + " " +
          testing_support::data_path("sox_u8_mono_8000.wav") + " -o - >/dev/full )",
      dir);
  EXPECT_EQ(lost.exit_code, 6);
  EXPECT_EQ(std::count_if(lost.err.begin(), lost.err.end(),
                          [](const std::string &line) {
                            return line.find("write error") != std::string::npos;
                          }),
            1);
  EXPECT_NE(
      std::find(lost.err.begin(), lost.err.end(), "modhost wav: standard output: write error"),
      lost.err.end());
  // "--" ends the options: a module path may start with "-".
  const CliRun run = modhost_cli("load -- " + debug_o());
  EXPECT_EQ(run.exit_code, 0);
}

TEST(ModhostAudit, NamesEachBreachAndExitsOne) {
  // The passing case comes first, so the same module failing below is down to the export asked
  // for.
  CliRun run = modhost_cli("audit " + debug_o() + " --export init_module --export cleanup_module");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.err.empty());

  run = modhost_cli("audit " + debug_o() + " --export tavrik_open");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find("missing export `tavrik_open`"), std::string::npos) << run.err[0];

  run = modhost_cli("audit " + loader_fixture_path("unknown_imports.o"));
  EXPECT_EQ(run.exit_code, 1);
  // The audit goes on after the first breach and gives each unknown import its own line, while the
  // load test above gets a single line for the same fixture.
  ASSERT_EQ(run.err.size(), 2u);
  EXPECT_NE(run.err[0].find("imports `memcpy`, which the host does not provide"),
            std::string::npos);
  EXPECT_NE(run.err[1].find("imports `printk`"), std::string::npos);

  run = modhost_cli("audit " + loader_fixture_path("pic_code.o") + " --export init_module");
  EXPECT_EQ(run.exit_code, 1);
  // The number of breaches is left open; the check only makes sure that err[0] exists.
  ASSERT_FALSE(run.err.empty());
  EXPECT_NE(run.err[0].find("in section .text against `"), std::string::npos) << run.err[0];
}

TEST(ModhostAudit, RefusesWhatIsNotAnI386Relocatable) {
  // The host program itself serves as the wrong kind of input. The refusal names e_type, the ELF
  // header field that tells a relocatable object from a linked program.
  const CliRun run = modhost_cli("audit " + std::string(MODULE_DIR) + "/modhost");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find("e_type: got"), std::string::npos) << run.err[0];
}

TEST(ModhostInspect, ListsImportsExportsRelocationsAndTheVerdict) {
  const CliRun run = modhost_cli("inspect " + debug_o());
  EXPECT_EQ(run.exit_code, 0);
  // Joins the lines with their line feeds restored, so a search text ending in one must match up
  // to the end of a line. That way "imports (1): abort" cannot be followed by a further name.
  const std::string out = [&] {
    std::string all;
    for (const std::string &line : run.out) all += line + "\n";
    return all;
  }();
  EXPECT_NE(out.find("imports (1): abort\n"), std::string::npos) << out;
  EXPECT_NE(out.find("R_386_PC32"), std::string::npos) << out;
  EXPECT_NE(out.find("contract: met\n"), std::string::npos) << out;
}

TEST(ModhostHelp, PrintsUsageAndSucceeds) {
  const CliRun run = modhost_cli("--help");
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.out.empty());
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(run.out[0].rfind("usage: modhost", 0), 0u);
}

}  // namespace
