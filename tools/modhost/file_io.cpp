// Whole-file reads for objects and inputs named on the command line, and of
// standard input.
#include "file_io.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace modhost {

bool read_stream(FILE *stream, const std::string &name, std::vector<uint8_t> *bytes,
                 std::string *error) {
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  if (ferror(stream) != 0) {
    *error = name + ": read error";
    return false;
  }
  return true;
}

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  const bool read = read_stream(file, path, bytes, error);
  fclose(file);
  return read;
}

}  // namespace modhost
