// Symbol binding: every undefined symbol is asked of the host's resolver by
// its exact name, and must be used by at least one applied relocation (a
// host binds every undefined symbol, called or not, so an import nothing
// calls is refused rather than bound). Every problem is reported, not just
// the first.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace {

Report symbol_problem(Problem what, const Symbol &sym) {
  Report r = detail::blank_report(what);
  r.symbol = sym.index;
  r.name = sym.name;
  return r;
}

// Sets table[i] to 1 for every symbol an applied relocation uses, 0 for the
// others.
void mark_referenced(const Object &object, uint32_t *table) {
  for (uint32_t i = 0; i < object.symbol_count; ++i) table[i] = 0;
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section rs = section_at(object, i);
    if (!is_applied(object, rs)) continue;
    const uint32_t count = relocation_count(rs);
    for (uint32_t k = 0; k < count; ++k) {
      const Rel rel = relocation_at(object, rs, k);
      if (rel.symbol < object.symbol_count) table[rel.symbol] = 1;
    }
  }
}

// One pass over the symbols. table holds the reference marks on entry; with
// offsets given, each entry is replaced by the symbol's address once its
// mark has been read.
uint32_t imports_pass(const Object &object, const uint32_t *offsets, uint32_t image_address,
                      const Resolver &resolver, uint32_t *table, const Sink &sink) {
  uint32_t problems = 0;
  if (object.symbol_count > 0) table[0] = 0;
  for (uint32_t i = 1; i < object.symbol_count; ++i) {
    const Symbol sym = symbol_at(object, i);
    const bool referenced = table[i] != 0;
    uint32_t address = 0;
    if (sym.shndx == kShnCommon) {
      detail::emit(sink, symbol_problem(Problem::kCommonSymbol, sym));
      ++problems;
    } else if (sym.shndx == kShnUndef) {
      if (resolver.resolve == nullptr || !resolver.resolve(resolver.context, sym.name, &address)) {
        detail::emit(sink, symbol_problem(Problem::kUnknownSymbol, sym));
        ++problems;
      } else if (!referenced) {
        detail::emit(sink, symbol_problem(Problem::kUnreferencedImport, sym));
        ++problems;
      }
    } else if (sym.shndx == kShnAbs) {
      address = sym.value;
    } else if (offsets != nullptr && is_loaded(object, sym)) {
      address = image_address + offsets[sym.shndx] + sym.value;
    }
    if (offsets != nullptr) table[i] = address;
  }
  return problems;
}

}  // namespace

uint32_t check_imports(const Object &object, const Resolver &resolver, uint32_t *scratch,
                       const Sink &sink) {
  mark_referenced(object, scratch);
  return imports_pass(object, nullptr, 0, resolver, scratch, sink);
}

bool bind(const Object &object, const uint32_t *offsets, uint32_t image_address,
          const Resolver &resolver, uint32_t *addresses, const Sink &sink) {
  mark_referenced(object, addresses);
  return imports_pass(object, offsets, image_address, resolver, addresses, sink) == 0;
}

}  // namespace elfcore
