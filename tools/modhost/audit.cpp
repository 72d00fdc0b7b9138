// The host contract, checked on an object before it is shipped: the checks
// the loader makes (through the same core), phrased for a build log and all
// reported at once: ELF32 i386 relocatable, what a host applies (relocation
// kinds R_386_32 and R_386_PC32 only, no constructor, unwind or thread-local
// sections, no weak, absolute or thread-local symbols), imports exactly
// within the host's services and each one used by a relocation, every
// relocation's place inside its section, the expected exports present as
// exports, and every instruction of the code (code_audit.h). Each line says
// what to do instead.
#include <string.h>

#include "code_audit.h"
#include "elf_reports.h"
#include "host_services.h"
#include "object_report.h"
#include "host_limits.h"

namespace modhost {

namespace {

using elfcore::Problem;

bool is_service(void *, const char *name, uint32_t *address) {
  *address = 0;
  return contract::service_index(name) >= 0;
}

bool starts_with(const std::string &text, const char *prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string &text, const char *suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool is_one_of(const std::string &name, std::initializer_list<const char *> names) {
  for (const char *n : names) {
    if (name == n) return true;
  }
  return false;
}

// What to do instead of importing a name the host does not provide: the
// compiler's floating-point helpers (__mulsf3, __fixsfsi, __floatsidf, ...
// name a mode sf, df, xf or tf), the C library, and libgcc's signed 64-bit
// division.
std::string import_fix(const std::string &name) {
  bool float_mode = false;
  for (const char *mode : {"sf", "df", "xf", "tf", "sc", "dc", "xc", "tc"}) {
    if (name.find(mode) != std::string::npos) float_mode = true;
  }
  if (starts_with(name, "__") && float_mode &&
      (ends_with(name, "2") || ends_with(name, "3") || starts_with(name, "__fix") ||
       starts_with(name, "__float"))) {
    return "the host offers no FPU: use integer arithmetic";
  }
  if (is_one_of(name, {"__divdi3", "__moddi3", "__divmoddi4", "__udivmoddi4"})) {
    return "the host divides 64-bit numbers unsigned only (__udivdi3, __umoddi3)";
  }
  if (is_one_of(name, {"malloc", "calloc", "realloc", "free"})) {
    return "not a host service: use kmalloc and kfree";
  }
  if (is_one_of(name, {"puts", "putchar", "fputs", "fprintf", "sprintf", "snprintf", "vprintf",
                       "printk"})) {
    return "not a host service: print with printf";
  }
  if (name == "_GLOBAL_OFFSET_TABLE_") return "build position-dependent code (-fno-pic)";
  if (is_one_of(name, {"__stack_chk_fail", "__stack_chk_guard"})) {
    return "build with -fno-stack-protector";
  }
  return "not a host service: write the loop, or use memset/memcmp";
}

// The audit's words where they differ from the loader's.
std::string breach_line(const elfcore::Report &r) {
  const std::string name = r.name != nullptr ? r.name : "";
  switch (r.what) {
    case Problem::kRelaSection:
      return "SHT_RELA section " + name + ", which the host does not apply";
    case Problem::kConstructorSection:
      return "constructor section " + name +
             ", which the host never runs: set up in init_module, with no global object that "
             "needs a constructor";
    case Problem::kRelocationKind:
      return elf::describe(r) + " against `" + (r.other != nullptr ? r.other : "") + "`";
    case Problem::kUnknownSymbol:
      return "imports `" + name + "`, which the host does not provide: " + import_fix(name);
    case Problem::kUnreferencedImport:
      return "imports `" + name + "`, which no relocation uses";
    case Problem::kCommonSymbol:
      return "common symbol `" + name + "`, which the host does not allocate";
    default:
      return elf::describe(r);
  }
}

void check_export(const elfcore::Object &object, const std::string &name,
                  std::vector<std::string> *breaches) {
  elfcore::ExportVerdict verdict = elfcore::ExportVerdict::kUndefined;
  for (uint32_t i = 1; i < object.symbol_count && verdict != elfcore::ExportVerdict::kExport; ++i) {
    const elfcore::Symbol sym = elfcore::symbol_at(object, i);
    if (name != sym.name) continue;
    const elfcore::ExportVerdict found = elfcore::export_verdict(object, sym);
    // Of several symbols by that name, the one closest to an export speaks.
    if (found == elfcore::ExportVerdict::kExport || verdict == elfcore::ExportVerdict::kUndefined) {
      verdict = found;
    }
  }
  switch (verdict) {
    case elfcore::ExportVerdict::kExport:
      return;
    case elfcore::ExportVerdict::kUndefined:
      breaches->push_back("missing export `" + name + "`: define it with HOST_EXPORT");
      return;
    case elfcore::ExportVerdict::kNotGlobal:
      breaches->push_back("export `" + name + "` is not global (give it HOST_EXPORT)");
      return;
    case elfcore::ExportVerdict::kNotFunction:
      breaches->push_back("export `" + name + "` is not a defined function");
      return;
  }
}

}  // namespace

std::vector<std::string> audit(const std::vector<uint8_t> &image,
                               const std::vector<std::string> &expected_exports, bool read_code) {
  std::vector<std::string> breaches;
  elfcore::Object object;
  std::string error;
  if (!elf::parse(image, &object, &error)) {
    breaches.push_back("not an ELF32 i386 relocatable object: " + elf::printable(error));
    return breaches;
  }
  elf::Reports reports;
  const elfcore::Limits limits = host_limits();
  elfcore::check_support(object, limits, reports.sink());
  std::vector<uint32_t> scratch(object.symbol_count);
  elfcore::check_imports(object, elfcore::Resolver{&is_service, nullptr}, scratch.data(),
                         reports.sink());
  // With nothing found so far, the loader's later phases on a scratch image:
  // each patched place inside its section, each symbol loaded, the image
  // within the loader's bound. Another host (one that links the object with
  // its own tools) relies on the audit for these as well.
  if (reports.list().empty()) {
    std::vector<uint32_t> offsets(object.section_count);
    elfcore::Layout layout;
    if (elfcore::layout(object, limits, offsets.data(), &layout, reports.sink())) {
      std::vector<uint8_t> trial(layout.size);
      elfcore::place(object, offsets.data(), trial.data(), layout.size);
      std::vector<uint32_t> addresses(object.symbol_count);
      if (elfcore::bind(object, offsets.data(), 0, elfcore::Resolver{&is_service, nullptr},
                        addresses.data(), reports.sink())) {
        elfcore::relocate(object, offsets.data(), trial.data(), 0, addresses.data(),
                          reports.sink());
      }
    }
  }
  for (const elfcore::Report &r : reports.list()) breaches.push_back(breach_line(r));
  for (const std::string &name : expected_exports) check_export(object, name, &breaches);
  if (read_code) audit_code(object, &breaches);
  for (std::string &breach : breaches) breach = elf::printable(breach);
  return breaches;
}

}  // namespace modhost
