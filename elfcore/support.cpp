// What a host applies, checked before anything is laid out or bound: a kind
// the host cannot apply refuses the object before any symbol is bound (PIC
// code, for one, also imports the GOT). Symbols a host would have to give a
// meaning of its own are refused too: a weak one (bound by name, a host
// cannot tell "absent" from "this definition"), an absolute one (a fixed
// address no host gave) and a thread-local one (no host has thread-local
// storage), as are the thread-local and unwind sections.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

uint32_t check_support(const Object &object, const Limits &limits, const Sink &sink) {
  uint32_t problems = 0;
  const auto emit = [&](const Report &r) {
    detail::emit(sink, r);
    ++problems;
  };
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section s = section_at(object, i);
    if (s.type == kShtRela) emit(detail::section_report(Problem::kRelaSection, s));
    if (is_constructor_section(s)) emit(detail::section_report(Problem::kConstructorSection, s));
    if (s.flags & kShfTls) emit(detail::section_report(Problem::kTlsSection, s));
    if (is_unwind_section(s)) emit(detail::section_report(Problem::kUnwindSection, s));
    if (!is_allocated(s)) continue;
    if ((s.flags & kShfWrite) && (s.flags & kShfExecinstr)) {
      emit(detail::section_report(Problem::kWritableCode, s));
    }
    if (s.align > limits.max_align) {
      Report r = detail::section_report(Problem::kAlignmentAbovePage, s);
      r.got = s.align;
      r.expected = limits.max_align;
      emit(r);
    }
  }
  for (uint32_t i = 1; i < object.symbol_count; ++i) {
    const Symbol sym = symbol_at(object, i);
    Report r = detail::symbol_report(Problem::kWeakSymbol, sym);
    if (sym.bind == kStbWeak) emit(r);
    // A file symbol is absolute by definition and names no address.
    if (sym.shndx == kShnAbs && sym.type != kSttFile) {
      r.what = Problem::kAbsoluteSymbol;
      r.got = sym.value;
      emit(r);
    }
    if (sym.type == kSttTls) {
      r.what = Problem::kTlsSymbol;
      emit(r);
    }
  }
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section rs = section_at(object, i);
    if (!is_applied(object, rs)) continue;
    const Section target = section_at(object, rs.info);
    const uint32_t count = relocation_count(rs);
    for (uint32_t k = 0; k < count; ++k) {
      const Rel rel = relocation_at(object, rs, k);
      if (is_host_relocation(rel.type)) continue;
      Report r = detail::section_report(Problem::kRelocationKind, target);
      r.entry = k;
      r.got = rel.type;
      r.symbol = rel.symbol;
      r.other = symbol_label(object, symbol_at(object, rel.symbol));
      emit(r);
    }
  }
  return problems;
}

}  // namespace elfcore
