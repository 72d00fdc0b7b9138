// Whole-file reads for objects and inputs named on the command line, and of
// standard input. Sizes are checked before anything is allocated, so a file
// too large for this process is refused with its size, not by the allocator.
#include "file_io.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <new>

namespace modhost {

namespace {

std::string too_large(uint64_t size) {
  return std::to_string(size) + " bytes, more than the " + std::to_string(kMaxReadBytes) +
         " this host can hold";
}

// Appends the rest of stream to bytes; false with the reason in *reason.
bool read_rest(FILE *stream, std::vector<uint8_t> *bytes, std::string *reason) {
  uint8_t chunk[1 << 16];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) {
    if (bytes->size() + got > kMaxReadBytes) {
      *reason = "more than the " + std::to_string(kMaxReadBytes) + " bytes this host can hold";
      return false;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  if (ferror(stream) != 0) {
    *reason = std::string("read error: ") + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool read_stream(FILE *stream, const std::string &name, std::vector<uint8_t> *bytes,
                 std::string *error) {
  bytes->clear();
  std::string reason;
  bool read = false;
  try {
    read = read_rest(stream, bytes, &reason);
  } catch (const std::bad_alloc &) {
    reason = "out of memory after " + std::to_string(bytes->size()) + " bytes";
  }
  if (!read) *error = name + ": " + reason;
  return read;
}

bool read_file_reason(const std::string &path, std::vector<uint8_t> *bytes, std::string *reason) {
  bytes->clear();
  FILE *file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reason = strerror(errno);
    return false;
  }
  struct stat info = {};
  bool read = false;
  if (fstat(fileno(file), &info) != 0) {
    *reason = strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    *reason = "is a directory";
  } else if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxReadBytes) {
    *reason = too_large(static_cast<uint64_t>(info.st_size));
  } else {
    try {
      if (S_ISREG(info.st_mode)) bytes->reserve(static_cast<size_t>(info.st_size));
      read = read_rest(file, bytes, reason);
    } catch (const std::bad_alloc &) {
      *reason = "out of memory reading " + std::to_string(info.st_size) + " bytes";
    }
  }
  fclose(file);
  return read;
}

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
  std::string reason;
  if (read_file_reason(path, bytes, &reason)) return true;
  *error = path + ": " + reason;
  return false;
}

}  // namespace modhost
