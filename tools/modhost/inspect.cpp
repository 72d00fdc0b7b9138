// What an object offers and needs, read without loading it. Exports are the
// names the loader hands out (the core's one definition of an export).
#include "elf_reports.h"
#include "object_report.h"

namespace modhost {

// Fills *report from the parsed image, or returns false with a printable message in *error, which
// may be null. A failed parse leaves *report as it was.
bool inspect_image(const std::vector<uint8_t> &image, ObjectReport *report, std::string *error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  elfcore::Object object;
  if (!elf::parse(image, &object, error)) {
    *error = elf::printable(*error);
    return false;
  }
  *report = ObjectReport();
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const elfcore::Section s = elfcore::section_at(object, i);
    if (elfcore::is_allocated(s)) report->sections.push_back(s.name);
  }
  // Symbol 0 is the reserved null entry of an ELF symbol table, so the walk starts at 1.
  for (uint32_t i = 1; i < object.symbol_count; ++i) {
    const elfcore::Symbol sym = elfcore::symbol_at(object, i);
    // A named symbol with section index 0 is undefined and so an import; a defined symbol that is
    // not an export lands in neither list.
    if (elfcore::is_export(object, sym)) {
      report->exports.push_back(sym.name);
    } else if (sym.shndx == 0 && sym.name[0] != '\0') {
      report->imports.push_back(sym.name);
    }
  }
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const elfcore::Section rs = elfcore::section_at(object, i);
    if (!elfcore::is_applied(object, rs)) continue;
    // The info field of a relocation section holds the index of the section it patches.
    const char *target = elfcore::section_at(object, rs.info).name;
    for (uint32_t k = 0; k < elfcore::relocation_count(rs); ++k) {
      const elfcore::Rel r = elfcore::relocation_at(object, rs, k);
      Relocation entry;
      entry.section = target;
      entry.offset = r.offset;
      entry.type = r.type;
      const char *name = elfcore::relocation_name(r.type);
      // A type without a name keeps its number: an unnamed type 200 reads "unknown (200)".
      entry.type_name = name != nullptr ? name : "unknown (" + std::to_string(r.type) + ")";
      entry.symbol = elfcore::symbol_label(object, elfcore::symbol_at(object, r.symbol));
      report->relocations.push_back(entry);
    }
  }
  return true;
}

}  // namespace modhost
