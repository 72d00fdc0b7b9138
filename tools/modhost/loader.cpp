// Loads a module the way the host kernel does, with the ELF core doing the
// reading and the arithmetic, in phases that stay apart: validate the whole
// object and what the host supports, lay out and map the allocated sections,
// bind every symbol, apply the relocations; then protect the image W^X and
// call init_module.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "debugger_lines.h"
#include "elf_constants.h"
#include "elf_reports.h"
#include "fault_places.h"
#include "fault_trap.h"
#include "file_io.h"
#include "loaded_module.h"
#include "modhost_services.h"
#include "module_stack.h"
#include "host_limits.h"
#include "service_binding.h"

namespace modhost {

namespace {

const int kGroupProtection[elfcore::kGroupCount] = {PROT_READ | PROT_EXEC, PROT_READ,
                                                    PROT_READ | PROT_WRITE};

struct Mapping {
  uint8_t *base = nullptr;
  size_t size = 0;
  ~Mapping() {
    if (base != nullptr) munmap(base, size);
  }
};

bool resolve_service(void *, const char *name, uint32_t *address) {
  void *service = service_address(name);
  if (service == nullptr) return false;
  *address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(service));
  return true;
}

// The binding problems in one line: unknown names first, all of them, then
// the other problems.
std::string binding_line(const std::vector<elfcore::Report> &reports) {
  std::string line;
  for (const bool unknown : {true, false}) {
    for (const elfcore::Report &r : reports) {
      if ((r.what == elfcore::Problem::kUnknownSymbol) != unknown) continue;
      line += (line.empty() ? "" : "; ") + elf::describe(r);
    }
  }
  return line;
}

}  // namespace

struct Module::Impl {
  std::string name;
  Mapping image;
  std::vector<MappedSection> sections;
  std::vector<ModuleSymbol> symbols;                    // defined in loaded sections
  std::vector<std::pair<std::string, void *>> exports;  // in symbol-table order
  void (*cleanup)() = nullptr;
  ~Impl() { forget_module(this); }  // fault reports stop naming its places
};

namespace {

class Loader {
 public:
  Loader(const elfcore::Object &object, Module::Impl *module, std::string *error)
      : obj_(object), module_(module), error_(error) {}

  bool run() { return check() && map() && bind() && relocate() && collect_symbols() && protect(); }

  InitFunction init() const { return init_; }
  void (*cleanup() const)() { return cleanup_; }

 private:
  bool fail(const std::string &message) {
    *error_ = message;
    return false;
  }
  bool fail(const elf::Reports &reports) {
    return fail(reports.empty() ? std::string("refused") : elf::describe(reports.list().front()));
  }

  bool check() {
    elf::Reports reports;
    if (elfcore::check_support(obj_, limits_, reports.sink()) != 0) return fail(reports);
    return true;
  }

  // Lays the sections out group by group, each group starting on a page, so
  // each can get its own protection.
  bool map() {
    elf::Reports reports;
    offsets_.assign(obj_.section_count, 0);
    if (!elfcore::layout(obj_, limits_, offsets_.data(), &layout_, reports.sink())) {
      return fail(reports);
    }
    void *base =
        mmap(nullptr, layout_.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail("cannot map " + std::to_string(layout_.size) + " bytes");
    module_->image.base = static_cast<uint8_t *>(base);
    module_->image.size = layout_.size;
    elfcore::place(obj_, offsets_.data(), module_->image.base, layout_.size);
    for (uint32_t i = 0; i < obj_.section_count; ++i) {
      const elfcore::Section s = elfcore::section_at(obj_, i);
      if (!elfcore::is_allocated(s)) continue;
      module_->sections.push_back(MappedSection{s.name, module_->image.base + offsets_[i], s.size,
                                                kGroupProtection[elfcore::group_of(s)]});
    }
    return true;
  }

  uint32_t image_address() const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module_->image.base));
  }

  bool bind() {
    elf::Reports reports;
    addresses_.assign(obj_.symbol_count, 0);
    const elfcore::Resolver resolver{&resolve_service, nullptr};
    if (!elfcore::bind(obj_, offsets_.data(), image_address(), resolver, addresses_.data(),
                       reports.sink())) {
      return fail(binding_line(reports.list()));
    }
    return true;
  }

  bool relocate() {
    elf::Reports reports;
    if (!elfcore::relocate(obj_, offsets_.data(), module_->image.base, image_address(),
                           addresses_.data(), reports.sink())) {
      return fail(reports);
    }
    return true;
  }

  // Symbols defined in a loaded section, for fault places and exports;
  // undefined ones (bound to host services), absolute, common, unnamed and
  // section symbols, and those of sections not loaded are left out.
  bool collect_symbols() {
    for (uint32_t i = 1; i < obj_.symbol_count; ++i) {
      const elfcore::Symbol sym = elfcore::symbol_at(obj_, i);
      if (sym.shndx == elfcore::kShnUndef || sym.shndx >= obj_.section_count ||
          sym.name[0] == '\0' || sym.type == elfcore::kSttSection ||
          !elfcore::is_allocated(elfcore::section_at(obj_, sym.shndx))) {
        continue;
      }
      void *address = reinterpret_cast<void *>(static_cast<uintptr_t>(addresses_[i]));
      module_->symbols.push_back(ModuleSymbol{sym.name, addresses_[i], sym.size});
      if (!elfcore::is_export(obj_, sym)) continue;
      module_->exports.emplace_back(sym.name, address);
      const std::string name = sym.name;
      if (name == "init_module" && init_ == nullptr) {
        init_ = reinterpret_cast<InitFunction>(address);
      }
      if (name == "cleanup_module" && cleanup_ == nullptr) {
        cleanup_ = reinterpret_cast<void (*)()>(address);
      }
    }
    if (init_ == nullptr) return fail("missing `init_module`");
    return true;
  }

  bool protect() {
    const uint32_t page = static_cast<uint32_t>(page_size());
    for (int g = 0; g < elfcore::kGroupCount; ++g) {
      const uint32_t end = (layout_.group_end[g] + page - 1) / page * page;
      const uint32_t length = end - layout_.group_start[g];
      if (length == 0) continue;
      if (mprotect(module_->image.base + layout_.group_start[g], length, kGroupProtection[g]) !=
          0) {
        return fail("cannot protect the mapped sections");
      }
    }
    return true;
  }

  const elfcore::Object &obj_;
  Module::Impl *module_;
  std::string *error_;
  const elfcore::Limits limits_ = host_limits();
  elfcore::Layout layout_ = {};
  std::vector<uint32_t> offsets_;    // of each allocated section in the image
  std::vector<uint32_t> addresses_;  // of each symbol in this process
  InitFunction init_ = nullptr;
  void (*cleanup_)() = nullptr;
};

}  // namespace

std::unique_ptr<Module> Module::link_image(const std::vector<uint8_t> &image,
                                           const std::string &name, std::string *error) {
  return open(image, name, name, error, false);
}

std::unique_ptr<Module> Module::load_image(const std::vector<uint8_t> &image,
                                           const std::string &name, std::string *error) {
  return open(image, name, name, error, true);
}

std::unique_ptr<Module> Module::open(const std::vector<uint8_t> &image, const std::string &name,
                                     const std::string &path, std::string *error, bool run_init) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // Names in refusals come from the file: keep each refusal on one line.
  elfcore::Object object;
  if (!elf::parse(image, &object, error)) {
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
  note_module(impl.get(), ModulePlaces{&impl->name, &impl->sections, &impl->symbols});
  if (run_init) {
    announce_placed_module(path, impl->sections);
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

std::unique_ptr<Module> Module::load_file(const std::string &path, std::string *error,
                                          bool *unreadable) {
  std::vector<uint8_t> bytes;
  std::string ignored;
  if (error == nullptr) error = &ignored;
  const bool read = read_file_reason(path, &bytes, error);
  if (unreadable != nullptr) *unreadable = !read;
  if (!read) return nullptr;
  const size_t slash = path.find_last_of('/');
  return open(bytes, slash == std::string::npos ? path : path.substr(slash + 1), path, error, true);
}

Module::Module(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Module::~Module() {
  if (impl_->cleanup == nullptr) return;
  // Only the call itself: the unmapping after it is host code the watchdog
  // must not stop halfway.
  const ModuleCall call("cleanup_module");
  call_module(impl_->cleanup);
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

const std::vector<ModuleSymbol> &Module::symbols() const { return impl_->symbols; }

}  // namespace modhost
