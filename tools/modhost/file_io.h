// Whole files and streams read into memory, with one line on failure.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace modhost {

// The most bytes a file or stream read here may hold: more than this does not
// fit beside what a 32-bit process needs for the module's work on it.
constexpr uint64_t kMaxReadBytes = uint64_t{1} << 30;

// Reads the whole file; false with the reason alone in *reason ("No such
// file or directory", "is a directory", "1610612736 bytes, more than the
// 1073741824 this host can hold").
bool read_file_reason(const std::string &path, std::vector<uint8_t> *bytes, std::string *reason);
// The same with *error "PATH: reason".
bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);
// Everything left in stream (e.g. stdin); `name` names it in *error.
bool read_stream(FILE *stream, const std::string &name, std::vector<uint8_t> *bytes,
                 std::string *error);

}  // namespace modhost
