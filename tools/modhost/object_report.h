// An object looked at without loading it: what `modhost inspect` shows and
// the contract audit the module build runs.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace modhost {

struct Relocation {
  std::string section;  // section patched
  uint32_t offset = 0;
  uint32_t type = 0;
  std::string type_name;  // "R_386_32", ...
  std::string symbol;
};

struct ObjectReport {
  std::vector<std::string> exports;     // global defined symbols
  std::vector<std::string> imports;     // undefined symbols
  std::vector<Relocation> relocations;  // of allocated sections
  std::vector<std::string> sections;    // allocated section names
};

// Parses an object without loading it. Returns false with one line in *error.
bool inspect_image(const std::vector<uint8_t> &image, ObjectReport *report, std::string *error);

// The host contract: names every breach (empty when the object complies).
// Without read_code the instructions are left unread: what remains is what a
// loader checks, for a host that traps at run time what code does.
std::vector<std::string> audit(const std::vector<uint8_t> &image,
                               const std::vector<std::string> &expected_exports,
                               bool read_code = true);

}  // namespace modhost
