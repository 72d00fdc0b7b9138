// modhost audit: the contract check run on every module at build time.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "modhost.h"

int cmd_audit(int argc, char **argv) {
  std::string path;
  std::vector<std::string> exports;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--export") == 0 && i + 1 < argc) {
      exports.push_back(argv[++i]);
    } else if (argv[i][0] == '-' || !path.empty()) {
      fprintf(stderr, "modhost audit: unexpected argument '%s'\n", argv[i]);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (path.empty()) {
    fputs("modhost audit: no module given\n", stderr);
    return 2;
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!modhost::read_file(path, &image, &error)) {
    fprintf(stderr, "modhost audit: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string> breaches = modhost::audit(image, exports);
  for (const std::string &breach : breaches) {
    fprintf(stderr, "modhost audit: %s: %s\n", path.c_str(), breach.c_str());
  }
  return breaches.empty() ? 0 : 1;
}
