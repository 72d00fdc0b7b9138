// Loads a module the way the host kernel does, in phases that stay apart:
// validate the whole object (parse_elf, then what the host supports: section
// kinds and flags, relocation kinds), map the allocated sections, resolve
// every symbol, apply the relocations; then protect the image W^X and call
// init_module.
#include <elf.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "elf_object.h"
#include "modhost.h"
#include "page_size.h"
#include "services_internal.h"

namespace modhost {

namespace {

// Bound on the mapped image, so a NOBITS size taken from the file cannot
// ask for an unreasonable amount of memory.
constexpr uint64_t kMaxImageBytes = 64u << 20;

enum Group { kCode, kConstants, kData, kGroupCount };
const int kGroupProtection[kGroupCount] = {PROT_READ | PROT_EXEC, PROT_READ,
                                           PROT_READ | PROT_WRITE};

uint64_t align_up(uint64_t value, uint64_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) & ~(alignment - 1);
}

Group group_of(const elf::Section &section) {
  if (section.flags & SHF_EXECINSTR) return kCode;
  if (section.flags & SHF_WRITE) return kData;
  return kConstants;
}

struct Mapping {
  uint8_t *base = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (base != nullptr) munmap(base, size);
  }
};

}  // namespace

struct Module::Impl {
  std::string name;
  Mapping image;
  std::vector<MappedSection> sections;
  std::vector<std::pair<std::string, void *>> exports;  // in symbol-table order
  void (*cleanup)() = nullptr;
};

namespace {

class Loader {
 public:
  Loader(const elf::Object &object, Module::Impl *module, std::string *error)
      : obj_(object), module_(module), error_(error) {}

  bool run() {
    return check_sections() && map() && resolve() && relocate() && collect_exports() && protect();
  }

  InitFunction init() const { return init_; }
  void (*cleanup() const)() { return cleanup_; }

 private:
  bool fail(const std::string &message) {
    *error_ = message;
    return false;
  }

  bool check_sections() {
    for (const elf::Section &s : obj_.sections) {
      if (s.type == SHT_RELA) return fail("SHT_RELA section " + s.name + " is not supported");
      if (!(s.flags & SHF_ALLOC)) continue;
      if (elf::is_constructor_section(s)) {
        return fail("constructor section " + s.name + " is not supported");
      }
      if ((s.flags & SHF_WRITE) && (s.flags & SHF_EXECINSTR)) {
        return fail("section " + s.name + " is writable and executable");
      }
      if (s.align > page_size()) {
        return fail("section " + s.name + ": alignment " + std::to_string(s.align) +
                    " exceeds the page size");
      }
    }
    return check_relocation_kinds();
  }

  // Part of validation: a kind the host cannot apply refuses the object
  // before any symbol is bound (PIC code, for one, also imports the GOT).
  bool check_relocation_kinds() {
    for (const elf::RelocationSection &rs : obj_.relocations) {
      if (!obj_.is_allocated(rs.target)) continue;  // e.g. debug sections: not loaded
      const elf::Section &target = obj_.sections[rs.target];
      for (const elf::Rel &r : rs.entries) {
        if (!elf::is_host_relocation(r.type)) {
          return fail(elf::describe_relocation_kind(r.type) + " in section " + target.name);
        }
      }
    }
    return true;
  }

  // Lays the sections out group by group, each group starting on a page, so
  // each can get its own protection; NOBITS stays zero from the mapping.
  bool map() {
    offsets_.assign(obj_.sections.size(), 0);
    uint64_t cursor = 0;
    for (int g = 0; g < kGroupCount; ++g) {
      cursor = align_up(cursor, page_size());
      group_start_[g] = cursor;
      for (uint32_t i = 0; i < obj_.sections.size(); ++i) {
        const elf::Section &s = obj_.sections[i];
        if (!(s.flags & SHF_ALLOC) || group_of(s) != g) continue;
        cursor = align_up(cursor, s.align);
        offsets_[i] = cursor;
        cursor += s.size;
        if (cursor > kMaxImageBytes) {
          return fail("sections need more than " + std::to_string(kMaxImageBytes >> 20) +
                      " MiB (at " + s.name + ")");
        }
      }
      group_end_[g] = cursor;
    }
    const uint64_t total = align_up(cursor, page_size());
    if (total == 0) return fail("no allocated sections");
    void *base = mmap(nullptr, static_cast<size_t>(total), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail("cannot map " + std::to_string(total) + " bytes");
    module_->image.base = static_cast<uint8_t *>(base);
    module_->image.size = static_cast<size_t>(total);
    for (uint32_t i = 0; i < obj_.sections.size(); ++i) {
      const elf::Section &s = obj_.sections[i];
      if (!(s.flags & SHF_ALLOC)) continue;
      uint8_t *at = module_->image.base + offsets_[i];
      if (s.type != SHT_NOBITS && s.size != 0) memcpy(at, obj_.bytes + s.offset, s.size);
      module_->sections.push_back(MappedSection{s.name, at, s.size, kGroupProtection[group_of(s)]});
    }
    return true;
  }

  uint32_t section_address(uint32_t index) const {
    return static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(module_->image.base + offsets_[index]));
  }

  // Every symbol gets its address before any relocation is applied; all
  // unknown names are reported together.
  bool resolve() {
    addresses_.assign(obj_.symbols.size(), 0);
    usable_.assign(obj_.symbols.size(), false);
    std::string unknown;
    for (uint32_t i = 1; i < obj_.symbols.size(); ++i) {
      const elf::Symbol &sym = obj_.symbols[i];
      if (sym.shndx == SHN_UNDEF) {
        void *service = service_address(sym.name);
        if (service == nullptr) {
          unknown += (unknown.empty() ? "" : "; ") + ("unknown symbol `" + sym.name + "`");
          continue;
        }
        addresses_[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(service));
      } else if (sym.shndx == SHN_ABS) {
        addresses_[i] = sym.value;
      } else if (sym.shndx == SHN_COMMON) {
        return fail("common symbol `" + sym.name + "` (build modules with -fno-common)");
      } else if (obj_.is_allocated(sym.shndx)) {
        addresses_[i] = section_address(sym.shndx) + sym.value;
      } else {
        continue;  // lives in a section that is not loaded
      }
      usable_[i] = true;
    }
    if (!unknown.empty()) return fail(unknown);
    return true;
  }

  bool relocate() {
    for (const elf::RelocationSection &rs : obj_.relocations) {
      if (!obj_.is_allocated(rs.target)) continue;  // e.g. debug sections: not loaded
      const elf::Section &target = obj_.sections[rs.target];
      const std::string &rel_name = obj_.sections[rs.index].name;
      if (target.type == SHT_NOBITS && !rs.entries.empty()) {
        return fail(rel_name + " patches " + target.name + ", which has no contents");
      }
      for (const elf::Rel &r : rs.entries) {
        constexpr uint32_t kPlaceSize = 4;
        if (r.offset > target.size || target.size - r.offset < kPlaceSize) {
          return fail("relocation at offset " + std::to_string(r.offset) + " outside section " +
                      target.name + " (" + std::to_string(target.size) + " bytes)");
        }
        if (r.symbol == 0 || !usable_[r.symbol]) {
          return fail("relocation in section " + target.name + " against `" +
                      obj_.symbol_label(r.symbol) + "`, which is not loaded");
        }
        uint8_t *place = module_->image.base + offsets_[rs.target] + r.offset;
        const uint32_t P = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
        const uint32_t S = addresses_[r.symbol];
        uint32_t A = 0;
        memcpy(&A, place, sizeof A);
        const uint32_t value = r.type == R_386_32 ? S + A : S + A - P;
        memcpy(place, &value, sizeof value);
      }
    }
    return true;
  }

  bool collect_exports() {
    for (uint32_t i = 1; i < obj_.symbols.size(); ++i) {
      const elf::Symbol &sym = obj_.symbols[i];
      if (!usable_[i] || sym.shndx == SHN_UNDEF || sym.name.empty()) continue;
      if (sym.bind != STB_GLOBAL && sym.bind != STB_WEAK) continue;
      if (sym.type == STT_SECTION || sym.type == STT_FILE) continue;
      if (sym.visibility == STV_HIDDEN || sym.visibility == STV_INTERNAL) continue;
      void *address = reinterpret_cast<void *>(static_cast<uintptr_t>(addresses_[i]));
      module_->exports.emplace_back(sym.name, address);
      const bool code = sym.type == STT_FUNC && sym.shndx != SHN_ABS &&
                        (obj_.sections[sym.shndx].flags & SHF_EXECINSTR);
      if (code && sym.name == "init_module" && init_ == nullptr) {
        init_ = reinterpret_cast<InitFunction>(address);
      }
      if (code && sym.name == "cleanup_module" && cleanup_ == nullptr) {
        cleanup_ = reinterpret_cast<void (*)()>(address);
      }
    }
    if (init_ == nullptr) return fail("missing `init_module`");
    return true;
  }

  bool protect() {
    for (int g = 0; g < kGroupCount; ++g) {
      const uint64_t length = align_up(group_end_[g], page_size()) - group_start_[g];
      if (length == 0) continue;
      if (mprotect(module_->image.base + group_start_[g], static_cast<size_t>(length),
                   kGroupProtection[g]) != 0) {
        return fail("cannot protect the mapped sections");
      }
    }
    return true;
  }

  const elf::Object &obj_;
  Module::Impl *module_;
  std::string *error_;
  std::vector<uint64_t> offsets_;  // of each allocated section in the image
  std::vector<uint32_t> addresses_;
  std::vector<bool> usable_;  // the symbol has an address in this process
  uint64_t group_start_[kGroupCount] = {};
  uint64_t group_end_[kGroupCount] = {};
  InitFunction init_ = nullptr;
  void (*cleanup_)() = nullptr;
};

}  // namespace

std::unique_ptr<Module> Module::link_image(const std::vector<uint8_t> &image,
                                           const std::string &name, std::string *error) {
  return open(image, name, error, false);
}

std::unique_ptr<Module> Module::load_image(const std::vector<uint8_t> &image,
                                           const std::string &name, std::string *error) {
  return open(image, name, error, true);
}

std::unique_ptr<Module> Module::open(const std::vector<uint8_t> &image, const std::string &name,
                                     std::string *error, bool run_init) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // Names in refusals come from the file: keep each refusal on one line.
  elf::Object object;
  if (!elf::parse_elf(image.data(), image.size(), &object, error)) {
    *error = elf::printable(*error);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->name = name;
  Loader loader(object, impl.get(), error);
  if (!loader.run()) {
    *error = elf::printable(*error);
    return nullptr;
  }
  if (run_init) {
    bool aborted = false;
    const int32_t result = call_init(loader.init(), &aborted);
    if (aborted) {
      const std::vector<std::string> &messages = abort_messages();
      *error = "init_module ended in abort: \"" +
               elf::printable(messages.empty() ? "" : messages.back()) + "\"";
      return nullptr;
    }
    if (result != 0) {
      *error = "init_module returned " + std::to_string(result);
      return nullptr;
    }
    // Only a module whose init_module ran is cleaned up at unload.
    impl->cleanup = loader.cleanup();
  }
  return std::unique_ptr<Module>(new Module(std::move(impl)));
}

std::unique_ptr<Module> Module::load_file(const std::string &path, std::string *error) {
  std::vector<uint8_t> bytes;
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (!read_file(path, &bytes, error)) return nullptr;
  const size_t slash = path.find_last_of('/');
  return load_image(bytes, slash == std::string::npos ? path : path.substr(slash + 1), error);
}

Module::Module(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Module::~Module() {
  if (impl_->cleanup != nullptr) impl_->cleanup();
}

const std::string &Module::name() const { return impl_->name; }

void *Module::find(const std::string &symbol) const {
  for (const auto &entry : impl_->exports) {
    if (entry.first == symbol) return entry.second;
  }
  return nullptr;
}

std::vector<std::string> Module::exports() const {
  std::vector<std::string> names;
  for (const auto &entry : impl_->exports) names.push_back(entry.first);
  return names;
}

const std::vector<MappedSection> &Module::sections() const { return impl_->sections; }

}  // namespace modhost
