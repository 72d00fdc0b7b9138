// The modhost subcommands. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code.
#pragma once

#include <stdio.h>

int cmd_load(int argc, char **argv);
int cmd_inspect(int argc, char **argv);
int cmd_audit(int argc, char **argv);
int cmd_wav(int argc, char **argv);

// Usage text of every subcommand, for --help and usage errors.
void print_usage(FILE *to);
