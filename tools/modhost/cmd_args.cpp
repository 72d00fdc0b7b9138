// What the subcommands share: argument parsing for those that take one
// module, and their reports of console and heap state.
#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "modhost_services.h"

bool parse_module_and_exports(int argc, char **argv, std::string *path,
                              std::vector<std::string> *exports, int *status) {
  *status = 2;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--export") == 0 && i + 1 < argc) {
      exports->push_back(argv[++i]);
    } else if (argv[i][0] == '-' || !path->empty()) {
      fprintf(stderr, "modhost %s: unexpected argument '%s'\n", argv[0], argv[i]);
      return false;
    } else {
      *path = argv[i];
    }
  }
  if (path->empty()) {
    fprintf(stderr, "modhost %s: no module given\n", argv[0]);
    return false;
  }
  *status = 0;
  return true;
}

void flush_partial_line(FILE *to) {
  const std::string partial = modhost::take_console_partial();
  if (!partial.empty()) fprintf(to, "%s\n", partial.c_str());
}

bool report_heap_errors(const char *command) {
  bool clean = true;
  for (const std::string &error : modhost::take_heap_errors()) {
    fprintf(stderr, "modhost %s: %s\n", command, error.c_str());
    clean = false;
  }
  return clean;
}
