// Faults inside module code: each kind of fault, from a fixture module built
// to commit it, ends modhost with its one fault line and exit status 3, and a
// test catching the same fault in-process gets the same words.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fault_trap.h"
#include "modhost.h"
#include "module_test.h"

namespace {

using testing_support::CliRun;
using testing_support::Lines;

std::string fault_fixture(const std::string &kind) {
  return std::string(TEST_BUILD_DIR) + "/fault_fixtures/" + kind + ".o";
}

CliRun modhost_cli(const std::string &args) {
  return testing_support::run_modhost(args, testing_support::scratch_dir("fault_report_test.out"));
}

// The expected line as a pattern: "{addr}" stands for any 8-digit address
// (guard pages and host code move from run to run), "{any}" for any text.
bool matches(const std::string &line, const std::string &pattern) {
  std::string re;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 6, "{addr}") == 0) {
      re += "0x[0-9a-f]{8}";
      i += 5;
    } else if (pattern.compare(i, 5, "{any}") == 0) {
      re += ".*";
      i += 4;
    } else {
      if (strchr("\\^$.|?*+()[]{}", pattern[i]) != nullptr) re += '\\';
      re += pattern[i];
    }
  }
  return std::regex_match(line, std::regex(re));
}

struct FaultCase {
  const char *kind;     // fixture module
  const char *command;  // "load --guard", "wav", ...
  const char *line;     // after "modhost COMMAND: PATH: "
};

const FaultCase kFaultCases[] = {
    {"null_write", "load",
     "init_module faulted: SIGSEGV at .text+0x2 (init_module+0x2) writing 0x00000000 (null)"},
    {"heap_overread", "load --guard",
     "init_module faulted: SIGSEGV at .text+0xa (init_module+0xa) reading {addr} (0 bytes past "
     "the end of block#1 (10 bytes), its guard page)"},
    {"illegal_instruction", "load",
     "init_module faulted: SIGILL at .text+0x1 (init_module+0x1): illegal instruction"},
    {"divide_by_zero", "load",
     "init_module faulted: SIGFPE at .text+0x9 (init_module+0x9): divide error"},
    {"jump_to_data", "load",
     "init_module faulted: SIGSEGV at .data+0x2 (dispatch_table+0x2): nothing executable there"},
    {"breakpoint", "load",
     "init_module faulted: SIGTRAP at .text+0x2 (init_module+0x2): breakpoint"},
    // The handler cannot run on the module's stack: only the alternate one.
    {"wrecked_stack", "load",
     "init_module faulted: SIGSEGV at .text+0x2 (init_module+0x2) writing 0xfffffffc"},
    {"alignment_check", "load",
     "init_module faulted: SIGBUS at .text+0x9 (init_module+0x9): misaligned access with "
     "alignment checking on"},
    {"cleanup_null_read", "load",
     "cleanup_module faulted: SIGSEGV at .text+0x5 (cleanup_module+0x2) reading 0x00000008 "
     "(null+0x8)"},
    {"service_fault", "load",
     "init_module faulted: SIGSEGV at {addr} in host code{any} writing 0x00000010 (null+0x10)"},
    // A freed block waits in the quarantine, inaccessible in guard mode.
    {"use_after_free", "load --guard",
     "init_module faulted: SIGSEGV at .text+0x15 (init_module+0x15) writing {addr} (block#1+0x4, "
     "freed 1 heap call ago)"},
    // Whatever segment register module code changes, the host's own are
    // put back before its handler or its next line of code runs.
    {"segment_gs_fault", "load",
     "init_module faulted: SIGSEGV at .text+0x4 (init_module+0x4): general protection fault"},
    {"segment_fs_fault", "load",
     "init_module faulted: SIGSEGV at .text+0x4 (init_module+0x4): general protection fault"},
    {"segment_ds_fault", "load",
     "init_module faulted: SIGSEGV at .text+0x4 (init_module+0x4): general protection fault"},
    {"segment_es_fault", "load",
     "init_module faulted: SIGSEGV at .text+0x4 (init_module+0x4): general protection fault"},
    {"segment_ss_load", "load",
     "init_module faulted: SIGSEGV at .text+0x2 (init_module+0x2): general protection fault"},
    {"segment_gs_return", "load", "init_module faulted: returned with %gs changed to 0x0000"},
    {"segment_ds_return", "load", "init_module faulted: returned with %ds changed to 0x0000"},
    // A service hands %ecx and %edx back cleared: no host pointer leaks.
    {"stale_register", "load",
     "init_module faulted: SIGSEGV at .text+0xa (init_module+0xa) writing 0x00000000 (null)"},
    {"entry_registers", "load",
     "init_module faulted: SIGSEGV at .text (init_module) writing 0x00000000 (null)"},
    {"bad_open", "wav",
     "tavrik_open faulted: SIGSEGV at .text+0x5 (tavrik_open+0x2) writing 0x00000004 (null+0x4)"},
};

TEST(FaultReport, EachKindEndsWithItsLineAndStatusThree) {
  const std::string wav_input = " '" + testing_support::data_path("sox_u8_mono_8000.wav") + "'";
  for (const FaultCase &c : kFaultCases) {
    SCOPED_TRACE(c.kind);
    const std::string path = fault_fixture(c.kind);
    const bool wav = strcmp(c.command, "wav") == 0;
    const CliRun run =
        modhost_cli(std::string(c.command) + " '" + path + "'" + (wav ? wav_input : std::string()));
    EXPECT_EQ(run.exit_code, modhost::kExitModuleFault);
    ASSERT_EQ(run.err.size(), 1u);
    const std::string prefix =
        std::string("modhost ") + (wav ? "wav" : "load") + ": " + path + ": ";
    EXPECT_TRUE(matches(run.err[0], prefix + c.line)) << run.err[0];
  }
}

// The watchdog: a call that never returns is stopped after --timeout and
// reported with its place, under a status of its own.
TEST(FaultReport, WatchdogStopsAnEndlessInitModule) {
  const std::string path = fault_fixture("endless_loop");
  const CliRun run = modhost_cli("load --timeout=1 '" + path + "'");
  EXPECT_EQ(run.exit_code, modhost::kExitModuleTimeout);
  EXPECT_EQ(run.err, Lines{"modhost load: " + path +
                           ": init_module ran longer than 1 s: stopped at .text+0x1 "
                           "(init_module+0x1)"});
  for (const char *bad : {"--timeout=", "--timeout=x", "--timeout=-1", "--timeout=99999999"}) {
    EXPECT_EQ(modhost_cli(std::string("load ") + bad + " '" + path + "'").exit_code, 2) << bad;
  }
}

// Without guard pages the freed block holds a poison, checked when the
// command takes the heap's errors at its end.
TEST(FaultReport, WriteAfterKfreeShowsInThePoisonOfTheQuarantine) {
  const CliRun run = modhost_cli("load '" + fault_fixture("use_after_free") + "'");
  EXPECT_EQ(run.exit_code, modhost::kExitModuleFault);
  EXPECT_EQ(run.err, Lines{"modhost load: kfree: block#1 (16 bytes) was written after its kfree: "
                           "1 byte changed at +0x4, found 0 heap calls after its kfree"});
}

TEST(FaultReport, CleanupFaultAfterALoadThatSucceeded) {
  const CliRun run = modhost_cli("load '" + fault_fixture("cleanup_null_read") + "'");
  EXPECT_EQ(run.out, Lines{"modhost: loaded cleanup_null_read.o"});
}

TEST(FaultReport, ModulesLoadedBeforeTheFaultStayLoaded) {
  const std::string basic = testing_support::loader_fixture_path("basic.o");
  const std::string faulty = fault_fixture("null_write");
  const CliRun run = modhost_cli("load '" + basic + "' '" + faulty + "'");
  EXPECT_EQ(run.exit_code, modhost::kExitModuleFault);
  // No cleanup_module of basic.o ("basic: cleanup"): its state is unknown.
  EXPECT_EQ(run.out, Lines{"modhost: loaded basic.o"});
  // With two modules mapped, places name their module.
  EXPECT_EQ(run.err, (Lines{"modhost load: " + faulty +
                                ": init_module faulted: SIGSEGV at null_write.o:.text+0x2 "
                                "(init_module+0x2) writing 0x00000000 (null)",
                            "modhost load: left loaded after the fault: basic.o"}));
}

// Module calls run on a stack of their own: a module that wipes the stack
// above its frame stops at that stack's guard page instead of wiping the
// host's frames, and one that returns with the registers the host keeps
// across a call zeroed does no harm.
TEST(FaultReport, ModuleCodeRunsOnAStackOfItsOwn) {
  const std::string wiped = fault_fixture("host_stack_wiped");
  CliRun run = modhost_cli("load '" + wiped + "'");
  EXPECT_EQ(run.exit_code, modhost::kExitModuleFault);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_TRUE(matches(run.err[0], "modhost load: " + wiped +
                                      ": init_module faulted: SIGSEGV at .text+0x9 "
                                      "(init_module+0x9) writing {addr} (0 bytes past the end of "
                                      "the module stack (1048576 bytes), its guard page)"))
      << run.err[0];

  run = modhost_cli("load '" + fault_fixture("registers_clobbered") + "'");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, (Lines{"modhost: loaded registers_clobbered.o",
                            "modhost: unloaded registers_clobbered.o"}));
  EXPECT_TRUE(run.err.empty());
}

// The command line keeps the handlers for its whole run: a crash in host
// code with no run armed (at exit, say, after module code silently wrote
// over host memory) ends with the fixed line too. Shown in a child process.
TEST(FaultReport, KeptHandlersEndALaterHostCrashWithTheFixedLine) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDERR_FILENO);
    modhost::keep_fault_handlers();
    raise(SIGSEGV);
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), modhost::kExitModuleFault);
  EXPECT_EQ(text,
            "modhost: SIGSEGV in host code after module code ran (and perhaps wrote over host "
            "memory); nothing more is reported\n");
}

TEST(FaultReport, TestsCatchTheSameFaultInTheSameWords) {
  modhost::reset_services();
  std::unique_ptr<modhost::Module> module;
  const modhost::Fault fault = modhost::run_catching_faults(
      [&] { module = modhost::Module::load_file(fault_fixture("illegal_instruction"), nullptr); });
  ASSERT_TRUE(fault.faulted);
  EXPECT_EQ(modhost::fault_line("m.o", fault),
            "m.o: init_module faulted: SIGILL at .text+0x1 (init_module+0x1): illegal instruction");

  // The process goes on, and abort no longer unwinds into the init_module
  // call the fault jumped out of: outside init_module it returns.
  modhost::set_abort_mode(modhost::AbortMode::kEndLoad);
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(modhost::read_file(testing_support::module_path("debug.o"), &image, &error));
  auto debug = modhost::Module::link_image(image, "debug.o", &error);
  ASSERT_TRUE(debug) << error;
  EXPECT_EQ(debug->get<int32_t (*)()>("init_module")(), 0);
  EXPECT_EQ(modhost::abort_messages(), std::vector<std::string>{"HE_TRYNA_HOLD_TEARS"});
  modhost::set_abort_mode(modhost::AbortMode::kReturn);
}

// An abort that ends a load jumps out of a call on the module stack; the
// calls after it still run there, so a module wiping the stack above its
// frame stops at that stack's guard page. In a child: on the host's stack
// the wipe would take this process's frames with it.
TEST(FaultReport, CallsAfterAnAbortThatEndedALoadStayOnTheModuleStack) {
  EXPECT_EXIT(
      {
        modhost::reset_services();
        modhost::set_abort_mode(modhost::AbortMode::kEndLoad);
        std::string error;
        if (modhost::Module::load_file(testing_support::module_path("debug.o"), &error)) exit(2);
        std::unique_ptr<modhost::Module> module;
        const modhost::Fault fault = modhost::run_catching_faults([&] {
          module = modhost::Module::load_file(fault_fixture("host_stack_wiped"), nullptr);
        });
        const std::string line = modhost::fault_line("m.o", fault);
        fprintf(stderr, "%s\n", line.c_str());
        exit(line.find("past the end of the module stack") != std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "module stack");
}

}  // namespace
