// The host contract, checked on an object before it is shipped: ELF32 i386
// relocatable, relocation kinds R_386_32 and R_386_PC32 only, imports within
// the host's services, the expected exports present as global defined
// functions, and no sections the host would have to run as constructors.
#include <elf.h>

#include <algorithm>

#include "elf_object.h"
#include "modhost.h"

namespace modhost {

namespace {

bool is_service(const std::string &name) {
  const std::vector<std::string> &names = service_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void check_relocations(const elf::Object &object, std::vector<std::string> *breaches) {
  for (const elf::RelocationSection &rs : object.relocations) {
    const std::string &rel_name = object.sections[rs.index].name;
    if (rs.has_addend) {
      breaches->push_back("SHT_RELA section " + rel_name + ", which the host does not apply");
      continue;
    }
    if (!object.is_allocated(rs.target)) continue;
    for (const elf::Rel &r : rs.entries) {
      if (elf::is_host_relocation(r.type)) continue;
      breaches->push_back(elf::describe_relocation_kind(r.type) + " in section " +
                          object.sections[rs.target].name + " against `" +
                          object.symbol_label(r.symbol) + "`");
    }
  }
}

void check_imports(const elf::Object &object, std::vector<std::string> *breaches) {
  for (uint32_t i = 1; i < object.symbols.size(); ++i) {
    const elf::Symbol &sym = object.symbols[i];
    if (sym.shndx == SHN_UNDEF && !is_service(sym.name)) {
      breaches->push_back("imports `" + sym.name + "`, which the host does not provide");
    }
    if (sym.shndx == SHN_COMMON) {
      breaches->push_back("common symbol `" + sym.name + "`, which the host does not allocate");
    }
  }
}

void check_export(const elf::Object &object, const std::string &name,
                  std::vector<std::string> *breaches) {
  const elf::Symbol *found = nullptr;
  for (uint32_t i = 1; i < object.symbols.size() && found == nullptr; ++i) {
    const elf::Symbol &sym = object.symbols[i];
    if (sym.name == name && sym.shndx != SHN_UNDEF) found = &sym;
  }
  if (found == nullptr) {
    breaches->push_back("missing export `" + name + "`");
    return;
  }
  const bool hidden = found->visibility == STV_HIDDEN || found->visibility == STV_INTERNAL;
  if (found->bind != STB_GLOBAL || hidden) {
    breaches->push_back("export `" + name + "` is not global (give it HOST_EXPORT)");
  }
  const bool in_code = found->shndx < object.sections.size() &&
                       (object.sections[found->shndx].flags & SHF_EXECINSTR) != 0;
  if (found->type != STT_FUNC || !in_code) {
    breaches->push_back("export `" + name + "` is not a defined function");
  }
}

}  // namespace

std::vector<std::string> audit(const std::vector<uint8_t> &image,
                               const std::vector<std::string> &expected_exports) {
  std::vector<std::string> breaches;
  elf::Object object;
  std::string error;
  if (!elf::parse_elf(image.data(), image.size(), &object, &error)) {
    breaches.push_back("not an ELF32 i386 relocatable object: " + elf::printable(error));
    return breaches;
  }
  check_relocations(object, &breaches);
  check_imports(object, &breaches);
  for (const std::string &name : expected_exports) check_export(object, name, &breaches);
  for (const elf::Section &s : object.sections) {
    if (elf::is_constructor_section(s)) {
      breaches.push_back("constructor section " + s.name + ", which the host never runs");
    }
  }
  for (std::string &breach : breaches) breach = elf::printable(breach);
  return breaches;
}

}  // namespace modhost
