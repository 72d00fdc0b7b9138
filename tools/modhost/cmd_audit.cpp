// modhost audit: the contract check run on every module at build time.
// --no-code leaves the instructions unread (what a loader checks), for a
// host that traps what code does at run time: linuxhost --object.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "object_report.h"

int cmd_audit(int argc, char **argv) {
  std::string path;
  std::vector<std::string> exports;
  int status = 0;
  bool read_code = true;
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && strcmp(argv[i], "--no-code") == 0) {
      read_code = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!parse_module_and_exports(static_cast<int>(args.size()), args.data(), &path, &exports,
                                &status)) {
    return status;
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!modhost::read_file(path, &image, &error)) {
    fprintf(stderr, "modhost audit: %s\n", error.c_str());
    return kExitUnreadable;
  }
  const std::vector<std::string> breaches = modhost::audit(image, exports, read_code);
  for (const std::string &breach : breaches) {
    fprintf(stderr, "modhost audit: %s: %s\n", path.c_str(), breach.c_str());
  }
  return breaches.empty() ? 0 : kExitRefused;
}
