// Whole files and streams read into memory, with one line on failure.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace modhost {

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);
// Everything left in stream (e.g. stdin); `name` names it in *error.
bool read_stream(FILE *stream, const std::string &name, std::vector<uint8_t> *bytes,
                 std::string *error);

}  // namespace modhost
