// modhost: the stand-in host's command line. Dispatches to one subcommand.
#include <stdio.h>
#include <string.h>

#include <new>

#include "commands.h"

namespace {
// Picks a subcommand by the first argument and turns its result into the process exit status. main
// looks the name up in kCommands, runs that row's handler and passes the status through finish,
// which flushes standard output and turns a 0 into a failure when the report did not get out. A
// missing or unknown command gets one line on standard error and returns 2 without going through
// finish.
struct Command {
  const char *name;
  // Gets the arguments with the subcommand's own name at argv[0] and returns an exit status.
  int (*run)(int argc, char **argv);
};
const Command kCommands[] = {
    {"load", cmd_load},
    {"inspect", cmd_inspect},
    {"audit", cmd_audit},
    {"wav", cmd_wav},
};
}  // namespace

// The text is kept by hand: a new row in kCommands or a new option has to be added here too.
void print_usage(FILE *to) {
  fputs(
      "usage: modhost COMMAND ARGS...\n"
      "  load [--abort=return|end] [--guard] [--quiet] [--trace] [--timeout=SECONDS]\n"
      "       [--symbols] [--second-fill] [--] MODULE...\n"
      "      load each module in order (init_module), show its console lines and\n"
      "      abort messages, unload in reverse (cleanup_module), report leaks;\n"
      "      --trace shows every service call with its arguments and result\n"
      "  inspect MODULE [--export SYM]...\n"
      "      sections, exports, imports, relocations and the contract verdict\n"
      "  audit [--no-code] MODULE [--export SYM]...\n"
      "      exit 0 when the object meets the host contract, else one line per breach;\n"
      "      --no-code leaves the instructions unread (what a loader checks)\n"
      "  wav [--trace] [--timeout=SECONDS] [--symbols] [--second-fill] [-o OUT.wav|-] [--]\n"
      "      TAVRIK_O IN.wav|-\n"
      "      parse a WAV file (- reads standard input) with the audio module and\n"
      "      convert it to 44100 Hz stereo (-o - writes it to standard output and\n"
      "      the report to standard error)\n"
      "  load and wav: --timeout stops a module call running longer (default 60,\n"
      "      0 for none); --symbols prints each module's add-symbol-file line for gdb;\n"
      "      --second-fill fills fresh kmalloc blocks with 0x5A instead of 0xA5 (output\n"
      "      that changes with it comes from bytes the module never wrote)\n"
      "exit status (a failure has its one line on standard error):\n"
      "  0 success\n"
      "  1 refused: the object breaks the host contract or is not a module the\n"
      "    host loads, init_module failed, or the module refused the input\n"
      "  2 usage error\n"
      "  3 the module misbehaved: its code faulted, left a segment register\n"
      "    changed, leaked heap blocks or freed one twice\n"
      "  4 a printf conversion the host does not offer\n"
      "  5 the watchdog stopped a module call\n"
      "  6 an input could not be read or an output written (a missing file, a\n"
      "    directory, a file too large for the host, a full disk, a lost\n"
      "    standard output)\n",
      to);
}

// Returns the status so that a caller can end with it in one statement, as cmd_load does.
int usage_error(const char *usage) {
  fprintf(stderr, "%s\n", usage);
  return kExitUsage;
}

namespace {
// Standard output written whole, or a line saying it was not: a report that
// did not reach its reader is a failure.
int finish(int status) {
  // A command that already failed has said so (a failed "-o -" among them).
  if ((fflush(stdout) == 0 && ferror(stdout) == 0) || status != 0) return status;
  // Reached only with status 0. ferror catches a write that failed earlier in the run, which a
  // last fflush with nothing left to write would not report.
  fputs("modhost: standard output: write error\n", stderr);
  return kExitUnreadable;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("modhost: no command given (try modhost --help)\n", stderr);
    return 2;
  }
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 ||
      strcmp(argv[1], "help") == 0) {
    print_usage(stdout);
    return finish(0);
  }
  for (const Command &command : kCommands) {
    if (strcmp(argv[1], command.name) != 0) continue;
    try {
      // Shifted by one: for "modhost load --quiet a.ko" the handler sees argc 3 and argv[0]
      // "load", the name the shared parser puts in its messages.
      return finish(command.run(argc - 1, argv + 1));
    } catch (const std::bad_alloc &) {
      // Sizes are checked before they are allocated; this is the last line
      // of defence, one line instead of the C++ runtime's abort.
      fprintf(stderr, "modhost %s: out of memory\n", command.name);
      // The status is nonzero here, so finish flushes what was printed and hands it back
      // unchanged.
      return finish(kExitUnreadable);
    }
  }
  fprintf(stderr, "modhost: unknown command '%s' (try modhost --help)\n", argv[1]);
  return 2;
}
