// modhost: the stand-in host's command line. Dispatches to one subcommand.
#include <stdio.h>
#include <string.h>

#include "commands.h"

namespace {
struct Command {
  const char *name;
  int (*run)(int argc, char **argv);
};
const Command kCommands[] = {
    {"load", cmd_load},
    {"inspect", cmd_inspect},
    {"audit", cmd_audit},
    {"wav", cmd_wav},
};
}  // namespace

void print_usage(FILE *to) {
  fputs(
      "usage: modhost COMMAND ARGS...\n"
      "  load [--abort=return|end] [--guard] [--quiet] MODULE...\n"
      "      load each module in order (init_module), show its console lines and\n"
      "      abort messages, unload in reverse (cleanup_module), report leaks\n"
      "  inspect MODULE [--export SYM]...\n"
      "      sections, exports, imports, relocations and the contract verdict\n"
      "  audit MODULE [--export SYM]...\n"
      "      exit 0 when the object meets the host contract, else one line per breach\n"
      "  wav TAVRIK_O IN.wav [-o OUT.wav]\n"
      "      parse a WAV file with the audio module and convert it to 44100 Hz stereo\n",
      to);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("modhost: no command given (try modhost --help)\n", stderr);
    return 2;
  }
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0 ||
      strcmp(argv[1], "help") == 0) {
    print_usage(stdout);
    return 0;
  }
  for (const Command &command : kCommands) {
    if (strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
  }
  fprintf(stderr, "modhost: unknown command '%s' (try modhost --help)\n", argv[1]);
  return 2;
}
