// The loader's words for each problem the ELF core reports, as the core
// writes them (report_text.h), and the escaping of names for one-line messages (the host
// contract's, which the ring-0 kernel uses too).
#include "elf_reports.h"

#include "escape.h"
#include "report_text.h"

namespace modhost {
namespace elf {

namespace {

// The core writes a text into a buffer and says how long the whole text is.
template <class Write>
std::string whole_text(Write write) {
  char first[256];
  const uint32_t length = write(first, static_cast<uint32_t>(sizeof first));
  if (length < sizeof first) return std::string(first, length);
  std::string text(length + 1, '\0');
  write(&text[0], length + 1);
  text.resize(length);
  return text;
}

}  // namespace

std::string describe_relocation_kind(uint32_t type) {
  return whole_text(
      [&](char *buf, uint32_t cap) { return elfcore::relocation_kind_text(type, buf, cap); });
}

std::string describe(const elfcore::Report &r) {
  return whole_text([&](char *buf, uint32_t cap) { return elfcore::report_text(r, buf, cap); });
}

bool parse(const std::vector<uint8_t> &image, elfcore::Object *object, std::string *error) {
  Reports reports;
  if (elfcore::parse(image.data(), image.size(), object, reports.sink())) return true;
  *error = reports.empty() ? "not a valid object" : describe(reports.list().front());
  return false;
}

std::string printable(const std::string &text) {
  const uint32_t size = static_cast<uint32_t>(text.size());
  return whole_text([&](char *buf, uint32_t cap) {
    return klib::escape_bytes(text.data(), size, buf, cap);
  });
}

}  // namespace elf
}  // namespace modhost
