// modhost's side of the ELF core: the core's reports collected and turned
// into one-line messages, and the object parsed with its first problem as
// text. The core (elfcore/) does all reading of the file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "elf_core.h"

namespace modhost {
namespace elf {

// A sink that keeps every report of a core call, in order.
class Reports {
 public:
  elfcore::Sink sink() { return elfcore::Sink{&Reports::add, this}; }
  const std::vector<elfcore::Report> &list() const { return list_; }
  bool empty() const { return list_.empty(); }

 private:
  static void add(void *self, const elfcore::Report &report) {
    static_cast<Reports *>(self)->list_.push_back(report);
  }
  std::vector<elfcore::Report> list_;
};

// The loader's one line for a report ("e_machine: got 62, expected 3").
std::string describe(const elfcore::Report &report);
// "relocation kind R_386_GOTPC (10)" or "unknown relocation kind 200".
std::string describe_relocation_kind(uint32_t type);

// Validates the object; on failure returns false with one line in *error.
bool parse(const std::vector<uint8_t> &image, elfcore::Object *object, std::string *error);

// The text with control and non-ASCII bytes written as \xNN
// (klib/escape.h): names taken from a file must not break a
// one-line message.
std::string printable(const std::string &text);

}  // namespace elf
}  // namespace modhost
