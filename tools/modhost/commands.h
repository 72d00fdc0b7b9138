// The modhost subcommands. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

int cmd_load(int argc, char **argv);
int cmd_inspect(int argc, char **argv);
int cmd_audit(int argc, char **argv);
int cmd_wav(int argc, char **argv);

// Reads "MODULE [--export SYM]..." for the subcommand named in argv[0]. On a
// usage error prints one line and returns false with *status set to 2.
bool parse_module_and_exports(int argc, char **argv, std::string *path,
                              std::vector<std::string> *exports, int *status);

// Prints what modules printed without a closing newline, as a line of its own.
void flush_partial_line(FILE *to = stdout);
// Prints each double or foreign free the heap recorded as one line for the
// subcommand `command`; true when there was none.
bool report_heap_errors(const char *command);

// Usage text of every subcommand, for --help and usage errors.
void print_usage(FILE *to);
