// The modhost subcommands. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "fault_trap.h"

int cmd_load(int argc, char **argv);
int cmd_inspect(int argc, char **argv);
int cmd_audit(int argc, char **argv);
int cmd_wav(int argc, char **argv);

// Exit statuses of every subcommand, beside 0 (success) and those of
// fault_trap.h (kExitModuleFault 3: module code faulted or otherwise
// misbehaved, a leak or a bad free too; kExitModuleTimeout 5) and of the
// host contract (4, a refused printf conversion).
constexpr int kExitRefused = 1;     // the object or the input was refused
constexpr int kExitUsage = 2;       // a usage error, after a usage line
constexpr int kExitUnreadable = 6;  // an input could not be read or an output written

// Reads "MODULE [--export SYM]..." for the subcommand named in argv[0]. On a
// usage error prints one line and returns false with *status set to 2.
bool parse_module_and_exports(int argc, char **argv, std::string *path,
                              std::vector<std::string> *exports, int *status);

// What load and wav share: the watchdog's limit (--timeout=SECONDS, 0 for
// none; none by default with --symbols, since a debugger stops module code
// at will), the debugger's lines (--symbols) and the heap's second fill
// (--second-fill).
struct CallOptions {
  int timeout_seconds = -1;  // not given
  bool symbols = false;
  bool second_fill = false;  // --second-fill: fresh blocks get the second pattern
};
// True when arg is one of the shared options, stored in *options; a
// malformed value prints one line and sets *bad.
bool parse_call_option(const char *command, const char *arg, CallOptions *options, bool *bad);
// Sets the watchdog and the symbol lines for the module calls that follow.
void apply_call_options(const CallOptions &options);

// Prints what modules printed without a closing newline, as a line of its own.
void flush_partial_line(FILE *to = stdout);
// Prints each double or foreign free the heap recorded as one line for the
// subcommand `command`; true when there was none.
bool report_heap_errors(const char *command);

// Usage text of every subcommand, for --help and usage errors.
void print_usage(FILE *to);
// A subcommand's usage line on standard error, after the line saying what
// was wrong; returns kExitUsage.
int usage_error(const char *usage);
