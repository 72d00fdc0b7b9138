// Whole-file reads for objects and inputs named on the command line.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "modhost.h"

namespace modhost {

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed) {
    *error = path + ": read error";
    return false;
  }
  return true;
}

}  // namespace modhost
