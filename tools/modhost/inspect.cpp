// What an object offers and needs, read without loading it.
#include <elf.h>

#include "elf_object.h"
#include "modhost.h"

namespace modhost {

bool inspect_image(const std::vector<uint8_t> &image, ObjectReport *report, std::string *error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  elf::Object object;
  if (!elf::parse_elf(image.data(), image.size(), &object, error)) {
    *error = elf::printable(*error);
    return false;
  }
  *report = ObjectReport();
  for (uint32_t i = 0; i < object.sections.size(); ++i) {
    if (object.is_allocated(i)) report->sections.push_back(object.sections[i].name);
  }
  for (uint32_t i = 1; i < object.symbols.size(); ++i) {
    const elf::Symbol &sym = object.symbols[i];
    if (sym.type == STT_SECTION || sym.type == STT_FILE || sym.name.empty()) continue;
    if (sym.shndx == SHN_UNDEF) {
      report->imports.push_back(sym.name);
    } else if (sym.bind == STB_GLOBAL || sym.bind == STB_WEAK) {
      report->exports.push_back(sym.name);
    }
  }
  for (const elf::RelocationSection &rs : object.relocations) {
    if (!object.is_allocated(rs.target)) continue;
    for (const elf::Rel &r : rs.entries) {
      Relocation entry;
      entry.section = object.sections[rs.target].name;
      entry.offset = r.offset;
      entry.type = r.type;
      const char *name = elf::relocation_name(r.type);
      entry.type_name = name != nullptr ? name : "unknown (" + std::to_string(r.type) + ")";
      entry.symbol = object.symbol_label(r.symbol);
      report->relocations.push_back(entry);
    }
  }
  return true;
}

}  // namespace modhost
