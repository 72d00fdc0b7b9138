// How the loader maps a module: zeroed .bss, W^X protections, applied
// relocations, entry points called exactly once, several modules side by
// side. Uses the basic fixture (built from tests/loader_fixtures/basic.cpp)
// and the shipped objects.
#include <elf.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loader_support/elf_builder.h"
#include "module_test.h"

namespace {

using testing_support::loader_fixture_path;

std::unique_ptr<modhost::Module> load_fixture(const std::string &name) {
  std::string error;
  auto module = modhost::Module::load_file(loader_fixture_path(name), &error);
  EXPECT_TRUE(module) << name << ": " << error;
  return module;
}

// "r-x", "r--", ... of the mapping holding address, from /proc/self/maps.
std::string page_permissions(const void *address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char perms[8] = {};
    if (sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (at >= start && at < end) return std::string(perms, 3);
  }
  return "unmapped";
}

class LoaderMapping : public ::testing::Test {
 protected:
  void SetUp() override { modhost::reset_services(); }
};

// The fault reports name places by these symbols: each must lie in a mapped
// section of the module, so an import (bound to a host address) is not one.
TEST_F(LoaderMapping, SymbolListHoldsOnlySymbolsDefinedInLoadedSections) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  bool saw_init = false;
  for (const modhost::ModuleSymbol &sym : module->symbols()) {
    EXPECT_NE(sym.name, "printf");
    EXPECT_NE(sym.name, "__udivdi3");
    bool inside = false;
    for (const modhost::MappedSection &s : module->sections()) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(s.address);
      inside = inside || (sym.address >= start && sym.address - start <= s.size);
    }
    EXPECT_TRUE(inside) << sym.name << " at 0x" << std::hex << sym.address;
    saw_init = saw_init || sym.name == "init_module";
  }
  EXPECT_TRUE(saw_init);
}

TEST_F(LoaderMapping, SectionsGetWriteXorExecuteProtection) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  int checked = 0;
  for (const modhost::MappedSection &s : module->sections()) {
    if (s.size == 0) continue;
    const std::string expected = s.name.rfind(".text", 0) == 0           ? "r-x"
                                 : s.name.rfind(".rodata", 0) == 0       ? "r--"
                                 : s.name == ".data" || s.name == ".bss" ? "rw-"
                                                                         : "";
    if (expected.empty()) continue;
    EXPECT_EQ(page_permissions(s.address), expected) << s.name;
    const uint8_t *last = static_cast<const uint8_t *>(s.address) + s.size - 1;
    EXPECT_EQ(page_permissions(last), expected) << s.name << " (last byte)";
    ++checked;
  }
  EXPECT_GE(checked, 4) << "expected .text, .rodata, .data and .bss";
}

TEST_F(LoaderMapping, BssIsZeroAndConstantsAreMappedWithTheirValues) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->get<uint32_t (*)()>("fixture_bss_sum")(), 0u);
  auto constant = module->get<uint32_t (*)(uint32_t)>("fixture_constant");
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant(0), 11u);
  EXPECT_EQ(constant(3), 44u);
}

TEST_F(LoaderMapping, WritingAConstantFaults) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  auto write_constant = module->get<void (*)()>("fixture_write_constant");
  ASSERT_NE(write_constant, nullptr);
  EXPECT_EXIT(write_constant(), ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(LoaderMapping, AbsoluteAndRelativeRelocationsLandOnTheirTargets) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  // Function addresses stored in .data (R_386_32), strings in .rodata
  // (R_386_32 from code), calls between functions and to printf (R_386_PC32).
  auto label = module->get<const char *(*)(uint32_t)>("fixture_label");
  EXPECT_STREQ(label(0), "one");
  EXPECT_STREQ(label(1), "two");
  module->get<void (*)(uint32_t)>("fixture_print_number")(7);
  EXPECT_EQ(modhost::console_lines(), std::vector<std::string>{"n=7 byte=07 half=0007"});
}

TEST_F(LoaderMapping, InitRunsOnceAndCleanupRunsAtUnload) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->get<uint32_t (*)()>("fixture_init_calls")(), 1u);
  EXPECT_TRUE(modhost::console_lines().empty());
  module.reset();
  EXPECT_EQ(modhost::console_lines(), std::vector<std::string>{"basic: cleanup"});
}

TEST_F(LoaderMapping, ExportsAreTheGlobalDefinedSymbolsOnly) {
  auto module = load_fixture("basic.o");
  ASSERT_TRUE(module);
  EXPECT_NE(module->find("fixture_bump"), nullptr);
  EXPECT_NE(module->find("init_module"), nullptr);
  EXPECT_EQ(module->find("fixture_bum"), nullptr);  // exact names only
  EXPECT_EQ(module->find("printf"), nullptr);       // an import, not an export
  EXPECT_EQ(module->find("label_one"), nullptr);    // internal to the module
}

// One definition of an export: the loader hands out, inspect lists and the
// audit accepts exactly the same names. Each near miss below is a symbol a
// looser definition would take for an export.
TEST_F(LoaderMapping, LoaderInspectAndAuditAgreeOnWhatAnExportIs) {
  elf_builder::ElfBuilder b;
  elf_builder::Section text;
  text.name = ".text";
  text.flags = SHF_ALLOC | SHF_EXECINSTR;
  text.bytes = {0x31, 0xC0, 0xC3, 0xC3};  // xor eax, eax; ret; ret
  const uint16_t code = b.add_section(text);
  elf_builder::Section data;
  data.name = ".data";
  data.flags = SHF_ALLOC | SHF_WRITE;
  data.bytes.assign(8, 0);
  const uint16_t rw = b.add_section(data);
  struct Candidate {
    elf_builder::Symbol symbol;
    const char *breach;  // the audit's words; null for a true export
  };
  const Candidate candidates[] = {
      {{"init_module", 0, 3, STB_GLOBAL, STT_FUNC, code}, nullptr},
      {{"hidden_fn", 3, 1, STB_GLOBAL, STT_FUNC, code, STV_HIDDEN},
       "export `hidden_fn` is not global (give it HOST_EXPORT)"},
      {{"internal_fn", 3, 1, STB_GLOBAL, STT_FUNC, code, STV_INTERNAL},
       "export `internal_fn` is not global (give it HOST_EXPORT)"},
      {{"data_object", 0, 4, STB_GLOBAL, STT_OBJECT, rw},
       "export `data_object` is not a defined function"},
      {{"function_in_data", 4, 4, STB_GLOBAL, STT_FUNC, rw},
       "export `function_in_data` is not a defined function"},
  };
  std::vector<std::string> names, breaches;
  for (const Candidate &c : candidates) {
    b.add_symbol(c.symbol);
    names.push_back(c.symbol.name);
    if (c.breach != nullptr) breaches.push_back(c.breach);
  }
  const std::vector<uint8_t> image = b.build(nullptr);
  std::string error;
  auto module = modhost::Module::link_image(image, "exports", &error);
  ASSERT_TRUE(module) << error;
  const std::vector<std::string> exports{"init_module"};
  EXPECT_EQ(module->exports(), exports);
  modhost::ObjectReport report;
  ASSERT_TRUE(modhost::inspect_image(image, &report, &error)) << error;
  EXPECT_EQ(report.exports, exports);
  EXPECT_EQ(modhost::audit(image, names), breaches);
  for (const std::string &name : names) {
    EXPECT_EQ(module->find(name) != nullptr, name == "init_module") << name;
  }
}

// Inside a group each section starts on its own sh_addralign: the sizes
// here leave every section but a group's first off its alignment unless
// the layout rounds up. Each is loaded with its own bytes.
TEST_F(LoaderMapping, EachSectionLoadsAtItsAlignmentWithItsBytes) {
  struct Placed {
    const char *name;
    uint32_t flags;
    uint32_t align;
    uint32_t size;
    bool nobits;
  };
  const Placed placed[] = {
      {".text", SHF_ALLOC | SHF_EXECINSTR, 4, 3, false},  // xor eax, eax; ret
      {".text.b", SHF_ALLOC | SHF_EXECINSTR, 16, 5, false},
      {".rodata", SHF_ALLOC, 1, 1, false},
      {".rodata.b", SHF_ALLOC, 8, 3, false},
      {".rodata.c", SHF_ALLOC, 2, 1, false},
      {".data", SHF_ALLOC | SHF_WRITE, 1, 3, false},
      {".data.b", SHF_ALLOC | SHF_WRITE, 32, 4, false},
      {".bss", SHF_ALLOC | SHF_WRITE, 64, 5, true},
  };
  elf_builder::ElfBuilder b;
  std::vector<std::vector<uint8_t>> contents;
  for (const Placed &p : placed) {
    elf_builder::Section s;
    s.name = p.name;
    s.flags = p.flags;
    s.align = p.align;
    if (p.nobits) {
      s.type = SHT_NOBITS;
      s.nobits_size = p.size;
    } else {
      for (uint32_t i = 0; i < p.size; ++i) {
        s.bytes.push_back(static_cast<uint8_t>(0x10 * contents.size() + i + 1));
      }
      if (contents.empty()) s.bytes = {0x31, 0xC0, 0xC3};
    }
    contents.push_back(s.bytes);
    b.add_section(s);
  }
  b.add_symbol({"init_module", 0, 3, STB_GLOBAL, STT_FUNC, 1});
  std::string error;
  auto module = modhost::Module::link_image(b.build(nullptr), "aligned", &error);
  ASSERT_TRUE(module) << error;
  ASSERT_EQ(module->sections().size(), std::size(placed));
  for (size_t i = 0; i < std::size(placed); ++i) {
    const modhost::MappedSection &s = module->sections()[i];
    ASSERT_EQ(s.name, placed[i].name);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.address) % placed[i].align, 0u)
        << s.name << " at " << s.address;
    const uint8_t *at = static_cast<const uint8_t *>(s.address);
    const std::vector<uint8_t> loaded(at, at + s.size);
    EXPECT_EQ(loaded, placed[i].nobits ? std::vector<uint8_t>(placed[i].size) : contents[i])
        << s.name;
  }
}

// A weak or an absolute symbol is no export either; the loader refuses the
// object for it, and the audit names both the symbol and the export.
TEST_F(LoaderMapping, WeakAndAbsoluteNearMissesRefuseTheObject) {
  elf_builder::ElfBuilder b;
  elf_builder::Section text;
  text.name = ".text";
  text.flags = SHF_ALLOC | SHF_EXECINSTR;
  text.bytes = {0x31, 0xC0, 0xC3, 0xC3};  // xor eax, eax; ret; ret
  const uint16_t code = b.add_section(text);
  b.add_symbol({"init_module", 0, 3, STB_GLOBAL, STT_FUNC, code});
  b.add_symbol({"weak_fn", 3, 1, STB_WEAK, STT_FUNC, code});
  b.add_symbol({"absolute_fn", 0x1234, 0, STB_GLOBAL, STT_FUNC, SHN_ABS});
  const std::vector<uint8_t> image = b.build(nullptr);
  const std::string weak =
      "weak symbol `weak_fn` (a host binds one definition by name: define it once, without weak)";
  std::string error;
  EXPECT_FALSE(modhost::Module::link_image(image, "near misses", &error));
  EXPECT_EQ(error, weak);
  const std::vector<std::string> breaches = {
      weak,
      "absolute symbol `absolute_fn` = 0x1234 (a module has no fixed addresses: name constants "
      ".L... or define the symbol in a section)",
      "export `weak_fn` is not global (give it HOST_EXPORT)",
      "export `absolute_fn` is not a defined function"};
  EXPECT_EQ(modhost::audit(image, {"init_module", "weak_fn", "absolute_fn"}), breaches);
}

TEST_F(LoaderMapping, InspectListsTheExportsTheLoaderHandsOut) {
  for (const char *file : {"tavrik.o", "debug.o"}) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(modhost::read_file(testing_support::module_path(file), &image, &error)) << error;
    auto module = modhost::Module::link_image(image, file, &error);
    ASSERT_TRUE(module) << error;
    modhost::ObjectReport report;
    ASSERT_TRUE(modhost::inspect_image(image, &report, &error)) << error;
    EXPECT_EQ(report.exports, module->exports()) << file;
  }
}

TEST_F(LoaderMapping, SeveralModulesLoadSideBySideWithTheirOwnState) {
  auto first = load_fixture("basic.o");
  auto second = load_fixture("basic.o");
  auto debug = testing_support::load_module("debug.o");  // resets nothing we check below
  ASSERT_TRUE(first && second && debug);
  auto bump_first = first->get<uint32_t (*)()>("fixture_bump");
  auto bump_second = second->get<uint32_t (*)()>("fixture_bump");
  EXPECT_NE(reinterpret_cast<void *>(bump_first), reinterpret_cast<void *>(bump_second));
  EXPECT_EQ(bump_first(), 1u);
  EXPECT_EQ(bump_first(), 2u);
  EXPECT_EQ(bump_second(), 1u);
  EXPECT_EQ(modhost::abort_messages(), std::vector<std::string>{"HE_TRYNA_HOLD_TEARS"});
  second.reset();
  EXPECT_EQ(bump_first(), 3u);  // unloading one leaves the other intact
  EXPECT_EQ(modhost::console_lines(), std::vector<std::string>{"basic: cleanup"});
}

TEST_F(LoaderMapping, LinkWithoutInitRunsNeitherEntryPoint) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(modhost::read_file(loader_fixture_path("basic.o"), &image, &error)) << error;
  auto module = modhost::Module::link_image(image, "basic.o", &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->get<uint32_t (*)()>("fixture_init_calls")(), 0u);
  module.reset();
  EXPECT_TRUE(modhost::console_lines().empty()) << "cleanup_module ran";
}

TEST_F(LoaderMapping, AbortEndingTheLoadSkipsTheRestOfInitAndCleanup) {
  std::string error;
  std::unique_ptr<modhost::Module> module;
  {
    testing_support::ScopedServiceModes modes;
    modhost::set_abort_mode(modhost::AbortMode::kEndLoad);
    module = modhost::Module::load_file(loader_fixture_path("abort_in_init.o"), &error);
  }
  EXPECT_FALSE(module);
  EXPECT_EQ(error, "init_module ended in abort: \"fixture: stop here\"");
  EXPECT_TRUE(modhost::console_lines().empty()) << "init went on or cleanup ran";

  // The same module with a returning abort: init goes on and loads.
  module = load_fixture("abort_in_init.o");
  ASSERT_TRUE(module);
  EXPECT_EQ(modhost::console_lines(), std::vector<std::string>{"abort returned"});
  module.reset();
  EXPECT_EQ(modhost::console_lines().back(), "abort_in_init: cleanup");
}

}  // namespace
