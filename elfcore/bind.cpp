// Symbol binding: every undefined symbol is asked of the host's resolver by
// its exact name, and must be used by at least one applied relocation (a
// host binds every undefined symbol, called or not, so an import nothing
// calls is refused rather than bound), and every relocation against one must
// point at the service's entry: a module calls a service only there (an
// addend that moves the call lands in the middle of the host's code, where
// nothing can tell a call from a jump into an instruction). Every problem is
// reported, not just the first.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace {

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

// The in-place addend a relocation of this kind has when it names the
// symbol's entry: 0 for an address, -4 for a call or jmp rel32 (the
// displacement counts from the end of its own 4 bytes).
int32_t entry_addend(uint32_t type) { return type == kR386_PC32 ? -4 : 0; }

// Reports every applied R_386_32 / R_386_PC32 relocation against an
// undefined symbol whose addend is not the entry's. The addend is read
// through a view of the patched section alone, so a place that does not fit
// in it reads nothing and is left to relocate's bound (the one check of it);
// other kinds are left to check_support.
uint32_t service_addend_pass(const Object &object, const Sink &sink) {
  const ByteReader file = detail::file_of(object);
  uint32_t problems = 0;
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section rs = section_at(object, i);
    if (!is_applied(object, rs) || rs.type != kShtRel) continue;
    const Section target = section_at(object, rs.info);
    if (target.type == kShtNobits) continue;
    const uint32_t count = relocation_count(rs);
    for (uint32_t k = 0; k < count; ++k) {
      const Rel rel = relocation_at(object, rs, k);
      if (rel.type != kR386_32 && rel.type != kR386_PC32) continue;
      const Symbol sym = symbol_at(object, rel.symbol);
      if (rel.symbol == 0 || sym.shndx != kShnUndef) continue;
      uint32_t addend = 0;
      if (!file.sub(target.offset, target.size).u32(rel.offset, &addend)) continue;
      const int32_t expected = entry_addend(rel.type);
      if (static_cast<int32_t>(addend) == expected) continue;
      Report r = detail::section_report(Problem::kServiceAddend, target);
      r.entry = k;
      r.offset = rel.offset;
      r.symbol = rel.symbol;
      r.other = sym.name;
      r.size = rel.type;
      r.got = addend;
      r.expected = static_cast<uint32_t>(expected);
      detail::emit(sink, r);
      ++problems;
    }
  }
  return problems;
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
      detail::emit(sink, detail::symbol_report(Problem::kCommonSymbol, sym));
      ++problems;
    } else if (sym.shndx == kShnUndef) {
      if (resolver.resolve == nullptr || !resolver.resolve(resolver.context, sym.name, &address)) {
        detail::emit(sink, detail::symbol_report(Problem::kUnknownSymbol, sym));
        ++problems;
      } else if (!referenced) {
        detail::emit(sink, detail::symbol_report(Problem::kUnreferencedImport, sym));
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
  const uint32_t problems = imports_pass(object, nullptr, 0, resolver, scratch, sink);
  return problems + service_addend_pass(object, sink);
}

bool bind(const Object &object, const uint32_t *offsets, uint32_t image_address,
          const Resolver &resolver, uint32_t *addresses, const Sink &sink) {
  mark_referenced(object, addresses);
  const uint32_t problems = imports_pass(object, offsets, image_address, resolver, addresses, sink);
  return problems + service_addend_pass(object, sink) == 0;
}

}  // namespace elfcore
