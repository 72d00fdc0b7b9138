// A module loaded into this (32-bit) process the way the host kernel loads
// it: validated, mapped, bound, relocated, init_module called; its exports
// by name, its sections and symbols for fault reports.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace modhost {

// An allocated section as mapped for a loaded module.
struct MappedSection {
  std::string name;
  void *address = nullptr;
  uint32_t size = 0;
  int protection = 0;  // PROT_* bits of its pages
};

// A symbol defined in a loaded section, local ones included, with its
// address in this process: names for the places of a fault report.
struct ModuleSymbol {
  std::string name;
  uintptr_t address = 0;
  uint32_t size = 0;
};

class Module {
 public:
  // Parses, maps, binds, relocates and calls init_module. On failure returns
  // null and puts one line naming the cause into *error (without the path);
  // *unreadable, when given, tells a file that could not be read from one
  // that was refused.
  static std::unique_ptr<Module> load_file(const std::string &path, std::string *error,
                                           bool *unreadable = nullptr);
  static std::unique_ptr<Module> load_image(const std::vector<uint8_t> &image,
                                            const std::string &name, std::string *error);
  // Everything load_image does except calling init_module, so objects of
  // unknown origin can be checked without running their code; unloading such a
  // module does not call cleanup_module either.
  static std::unique_ptr<Module> link_image(const std::vector<uint8_t> &image,
                                            const std::string &name, std::string *error);
  // Calls cleanup_module, then unmaps.
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const std::string &name() const;
  // Address of an exported (global, defined) symbol, or null.
  void *find(const std::string &symbol) const;
  template <class Fn>
  Fn get(const std::string &symbol) const {
    return reinterpret_cast<Fn>(find(symbol));
  }
  std::vector<std::string> exports() const;
  const std::vector<MappedSection> &sections() const;
  const std::vector<ModuleSymbol> &symbols() const;

  struct Impl;

 private:
  explicit Module(std::unique_ptr<Impl> impl);
  // link_image, then with run_init load_image's call of init_module.
  // path names the object in the debugger's line.
  static std::unique_ptr<Module> open(const std::vector<uint8_t> &image, const std::string &name,
                                      const std::string &path, std::string *error, bool run_init);
  std::unique_ptr<Impl> impl_;
};

}  // namespace modhost
