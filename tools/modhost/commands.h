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

// Usage text of every subcommand, for --help and usage errors.
void print_usage(FILE *to);
