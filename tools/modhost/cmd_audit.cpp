// modhost audit: the contract check run on every module at build time.
#include <stdio.h>

#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "object_report.h"

int cmd_audit(int argc, char **argv) {
  std::string path;
  std::vector<std::string> exports;
  int status = 0;
  if (!parse_module_and_exports(argc, argv, &path, &exports, &status)) return status;
  std::vector<uint8_t> image;
  std::string error;
  // An unreadable file shares exit status 1 with a breach; only wrong arguments give 2.
  if (!modhost::read_file(path, &image, &error)) {
    fprintf(stderr, "modhost audit: %s\n", error.c_str());
    return 1;
  }
  // Without any --export the list stays empty and no export is checked, not even init_module,
  // which inspect adds by itself.
  const std::vector<std::string> breaches = modhost::audit(image, exports);
  for (const std::string &breach : breaches) {
    fprintf(stderr, "modhost audit: %s: %s\n", path.c_str(), breach.c_str());
  }
  return breaches.empty() ? 0 : 1;
}
