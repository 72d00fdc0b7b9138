// Argument parsing shared by the subcommands that take one module.
#include <stdio.h>
#include <string.h>

#include "commands.h"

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
