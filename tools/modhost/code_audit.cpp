// The code check of the contract audit: a linear read of every executable
// section with Capstone, one pass to learn where instructions start and one
// to judge each of them. After bytes that do not decode the read picks up at
// the next symbol of the section: what follows them up to there is not code
// anyone could tell apart from data.
#include "code_audit.h"

#include <capstone/capstone.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <memory>

#include "elf_constants.h"
#include "byte_reader.h"
#include "printf_conversions.h"

namespace modhost {

namespace {

using elfcore::Rel;
using elfcore::Section;
using elfcore::Symbol;

constexpr const char *kNoFpu = "the host offers no FPU: use integer arithmetic";

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// One executable section: a view of exactly its bytes, the relocations that
// patch it by place, its symbols by start, and which of its offsets start an
// instruction.
struct Code {
  Section section;
  klib::ByteReader bytes;
  std::map<uint32_t, Rel> relocations;
  std::vector<std::pair<uint32_t, std::string>> symbols;  // sorted by start
  std::vector<bool> starts;
};

bool is_code(const Section &s) {
  return elfcore::is_allocated(s) && (s.flags & elfcore::kShfExecinstr) != 0 &&
         s.type != elfcore::kShtNobits;
}

std::map<uint32_t, Code> read_code(const elfcore::Object &object) {
  std::map<uint32_t, Code> code;
  for (uint32_t i = 1; i < object.section_count; ++i) {
    const Section s = elfcore::section_at(object, i);
    if (!is_code(s)) continue;
    Code &c = code[i];
    c.section = s;
    c.bytes = klib::ByteReader(object.bytes, object.size).sub(s.offset, s.size);
    c.starts.assign(s.size, false);
  }
  for (uint32_t i = 1; i < object.section_count; ++i) {
    const Section rs = elfcore::section_at(object, i);
    const auto home = code.find(rs.info);
    if (!elfcore::is_applied(object, rs) || home == code.end()) continue;
    for (uint32_t k = 0; k < elfcore::relocation_count(rs); ++k) {
      const Rel rel = elfcore::relocation_at(object, rs, k);
      home->second.relocations[rel.offset] = rel;
    }
  }
  for (uint32_t i = 1; i < object.symbol_count; ++i) {
    const Symbol sym = elfcore::symbol_at(object, i);
    const auto home = code.find(sym.shndx);
    if (home == code.end() || sym.name[0] == 0 || sym.type == elfcore::kSttSection) continue;
    home->second.symbols.emplace_back(sym.value, sym.name);
  }
  for (auto &entry : code) std::sort(entry.second.symbols.begin(), entry.second.symbols.end());
  return code;
}

// "section+0x12 in `function`": the function is the last symbol at or
// before the offset.
std::string place(const Code &c, uint32_t offset) {
  std::string text = std::string(c.section.name) + "+" + hex(offset);
  const auto after = std::upper_bound(c.symbols.begin(), c.symbols.end(), offset,
                                      [](uint32_t at, const auto &s) { return at < s.first; });
  if (after == c.symbols.begin()) return text + " (before any symbol)";
  return text + " in `" + std::prev(after)->second + "`";
}

// The relocation whose place lies inside the instruction, if any.
const Rel *relocation_in(const Code &c, const cs_insn &insn) {
  const auto it = c.relocations.lower_bound(static_cast<uint32_t>(insn.address));
  if (it == c.relocations.end() || it->first >= insn.address + insn.size) return nullptr;
  return &it->second;
}

struct Forbidden {
  const char *what;
  const char *fix;
};

bool in_group(csh handle, const cs_insn &insn, std::initializer_list<int> groups) {
  for (const int g : groups) {
    if (cs_insn_group(handle, &insn, g)) return true;
  }
  return false;
}

bool is_one_of(const cs_insn &insn, std::initializer_list<x86_insn> ids) {
  return std::find(ids.begin(), ids.end(), static_cast<x86_insn>(insn.id)) != ids.end();
}

// What an instruction a module may not execute is, or null. Capstone's
// groups name most; the ids below are the ones it leaves in no group.
const Forbidden *forbidden(csh handle, const cs_insn &insn) {
  static const Forbidden kX87{"x87 instruction", kNoFpu};
  static const Forbidden kMmx{"MMX instruction", kNoFpu};
  static const Forbidden kSse{"SSE instruction", kNoFpu};
  static const Forbidden kAvx{"AVX instruction", kNoFpu};
  static const Forbidden kIo{"I/O instruction",
                             "a module touches no I/O port: leave devices to the host"};
  static const Forbidden kInterrupt{
      "interrupt instruction", "a module reaches the host only by calling its services (host.h)"};
  static const Forbidden kPrivileged{
      "privileged instruction",
      "a module runs at any privilege level: leave the processor's state to the host"};
  if (in_group(handle, insn, {X86_GRP_FPU}) ||
      is_one_of(insn, {X86_INS_FXSAVE, X86_INS_FXRSTOR, X86_INS_XSAVE, X86_INS_XRSTOR,
                       X86_INS_XSAVEOPT, X86_INS_XSAVEC, X86_INS_XSAVES, X86_INS_XRSTORS})) {
    return &kX87;
  }
  if (in_group(handle, insn, {X86_GRP_MMX, X86_GRP_3DNOW})) return &kMmx;
  if (in_group(handle, insn,
               {X86_GRP_SSE1, X86_GRP_SSE2, X86_GRP_SSE3, X86_GRP_SSSE3, X86_GRP_SSE41,
                X86_GRP_SSE42, X86_GRP_SSE4A, X86_GRP_AES, X86_GRP_PCLMUL, X86_GRP_SHA})) {
    return &kSse;
  }
  if (in_group(handle, insn,
               {X86_GRP_AVX, X86_GRP_AVX2, X86_GRP_AVX512, X86_GRP_FMA, X86_GRP_FMA4, X86_GRP_F16C,
                X86_GRP_XOP})) {
    return &kAvx;
  }
  if (is_one_of(insn, {X86_INS_IN, X86_INS_OUT, X86_INS_INSB, X86_INS_INSW, X86_INS_INSD,
                       X86_INS_OUTSB, X86_INS_OUTSW, X86_INS_OUTSD})) {
    return &kIo;
  }
  if (in_group(handle, insn, {X86_GRP_INT}) || is_one_of(insn, {X86_INS_INT1})) {
    return &kInterrupt;
  }
  if (in_group(handle, insn, {X86_GRP_PRIVILEGE, X86_GRP_IRET}) ||
      is_one_of(insn, {X86_INS_RDMSR, X86_INS_CLTS})) {
    return &kPrivileged;
  }
  return nullptr;
}

std::string instruction_text(const cs_insn &insn) {
  std::string text = insn.mnemonic;
  if (insn.op_str[0] != 0) text += std::string(" ") + insn.op_str;
  return text;
}

// A format pushed or stored at [esp] right before a call: the relocation
// that gives its address.
struct PendingFormat {
  bool set = false;
  Rel rel;
  uint32_t addend = 0;
};

class CodeReader {
 public:
  CodeReader(const elfcore::Object &object, csh handle, std::vector<std::string> *breaches)
      : object_(object), handle_(handle), breaches_(breaches), code_(read_code(object)) {}

  void run() {
    insn_.reset(cs_malloc(handle_));
    if (!insn_) {
      breaches_->push_back("the disassembler could not start");
      return;
    }
    for (auto &entry : code_) sweep(entry.second, false);
    for (auto &entry : code_) sweep(entry.second, true);
  }

 private:
  struct InsnFree {
    void operator()(cs_insn *insn) const { cs_free(insn, 1); }
  };

  void breach(const Code &c, uint32_t offset, const std::string &text) {
    breaches_->push_back(place(c, offset) + ": " + text);
  }

  // Decodes the whole section; judge says whether this is the second pass.
  void sweep(Code &c, bool judge) {
    uint32_t offset = 0;
    pending_ = PendingFormat();
    while (offset < c.section.size) {
      const uint8_t *at = c.bytes.data() + offset;
      size_t left = c.section.size - offset;
      uint64_t address = offset;
      if (!cs_disasm_iter(handle_, &at, &left, &address, insn_.get())) {
        if (judge) undecodable(c, offset);
        offset = next_symbol(c, offset);
        continue;
      }
      if (judge) {
        check(c, *insn_);
      } else {
        c.starts[offset] = true;
      }
      offset = static_cast<uint32_t>(address);
    }
  }

  static uint32_t next_symbol(const Code &c, uint32_t offset) {
    for (const auto &s : c.symbols) {
      if (s.first > offset) return s.first;
    }
    return c.section.size;
  }

  void undecodable(const Code &c, uint32_t offset) {
    std::string bytes;
    for (uint32_t i = offset; i < c.section.size && i < offset + 4; ++i) {
      char pair[4];
      snprintf(pair, sizeof pair, "%s%02x", bytes.empty() ? "" : " ", c.bytes.data()[i]);
      bytes += pair;
    }
    breach(c, offset,
           "bytes that do not decode as an instruction (" + bytes +
               "): keep data in a constants section");
  }

  void check(const Code &c, const cs_insn &insn) {
    const uint32_t offset = static_cast<uint32_t>(insn.address);
    const Forbidden *f = forbidden(handle_, insn);
    if (f != nullptr) {
      breach(c, offset, std::string(f->what) + " `" + instruction_text(insn) + "`: " + f->fix);
    }
    const bool branch =
        cs_insn_group(handle_, &insn, X86_GRP_JUMP) || cs_insn_group(handle_, &insn, X86_GRP_CALL);
    const cs_x86 &x86 = insn.detail->x86;
    if (branch && x86.op_count > 0 && x86.operands[0].type == X86_OP_IMM) {
      direct_branch(c, insn);
    }
    const PendingFormat format = pending_;
    pending_ = format_argument(c, insn);
    if (format.set && is_call_to(c, insn, "printf")) check_format(c, offset, format);
  }

  // Where a direct call or jump lands: inside the module's code, at the
  // start of an instruction, or through a relocation to a service's entry
  // (whose addend and name bind checks).
  void direct_branch(const Code &c, const cs_insn &insn) {
    const uint32_t offset = static_cast<uint32_t>(insn.address);
    const std::string what = std::string("`") + insn.mnemonic + "` to ";
    const std::string outside =
        ", outside the module's code: branch to the module's own code or a service by name";
    if (is_one_of(insn, {X86_INS_LJMP, X86_INS_LCALL})) {
      breach(c, offset, what + "a far address" + outside);
      return;
    }
    uint32_t target_section = c.section.index;
    uint64_t target = static_cast<uint64_t>(insn.detail->x86.operands[0].imm) & 0xFFFFFFFFu;
    if (const Rel *rel = relocation_in(c, insn)) {
      const Symbol sym = elfcore::symbol_at(object_, rel->symbol);
      const bool rel32 =
          rel->type == elfcore::kR386_PC32 && rel->offset + 4 == insn.address + insn.size;
      if (rel32 && rel->symbol != 0 && sym.shndx == elfcore::kShnUndef) return;
      if (rel->symbol == 0 || sym.shndx == elfcore::kShnAbs || sym.shndx == elfcore::kShnCommon) {
        breach(c, offset, what + "a fixed address" + outside);
        return;
      }
      if (!rel32) {
        breach(c, offset, what + "an address that depends on where the module is loaded" + outside);
        return;
      }
      uint32_t addend = 0;
      if (!c.bytes.u32(rel->offset, &addend)) return;  // its place is inside the instruction
      target_section = sym.shndx;
      target = (sym.value + addend + 4) & 0xFFFFFFFFu;
    }
    const Section home = elfcore::section_at(object_, target_section);
    const std::string where = std::string(home.name) + "+" + hex(target);
    const auto code = code_.find(target_section);
    if (code == code_.end() || target >= home.size) {
      breach(c, offset, what + where + outside);
    } else if (!code->second.starts[target]) {
      breach(c, offset,
             what + where + ", inside an instruction: branch only to an instruction's start");
    }
  }

  // The format a push or a store to [esp] of a relocated constant hands the
  // next call, if this instruction is one.
  PendingFormat format_argument(const Code &c, const cs_insn &insn) const {
    PendingFormat format;
    const cs_x86 &x86 = insn.detail->x86;
    const bool push =
        insn.id == X86_INS_PUSH && x86.op_count == 1 && x86.operands[0].type == X86_OP_IMM;
    const bool store =
        insn.id == X86_INS_MOV && x86.op_count == 2 && x86.operands[0].type == X86_OP_MEM &&
        x86.operands[0].mem.base == X86_REG_ESP && x86.operands[0].mem.index == X86_REG_INVALID &&
        x86.operands[0].mem.disp == 0 && x86.operands[1].type == X86_OP_IMM;
    const Rel *rel = relocation_in(c, insn);
    if ((!push && !store) || rel == nullptr || rel->type != elfcore::kR386_32 ||
        rel->offset + 4 != insn.address + insn.size || !c.bytes.u32(rel->offset, &format.addend)) {
      return format;
    }
    format.set = true;
    format.rel = *rel;
    return format;
  }

  bool is_call_to(const Code &c, const cs_insn &insn, const char *service) const {
    if (insn.id != X86_INS_CALL) return false;
    const Rel *rel = relocation_in(c, insn);
    if (rel == nullptr || rel->symbol == 0) return false;
    const Symbol sym = elfcore::symbol_at(object_, rel->symbol);
    return sym.shndx == elfcore::kShnUndef && std::string(sym.name) == service;
  }

  // Checks the format when it is a NUL-terminated string of a read-only
  // section; anything else is left to the hosts' check at run time.
  void check_format(const Code &c, uint32_t call, const PendingFormat &format) {
    const Symbol sym = elfcore::symbol_at(object_, format.rel.symbol);
    if (sym.shndx == elfcore::kShnUndef || sym.shndx >= object_.section_count) return;
    const Section s = elfcore::section_at(object_, sym.shndx);
    if (!elfcore::is_allocated(s) || s.type == elfcore::kShtNobits ||
        (s.flags & (elfcore::kShfWrite | elfcore::kShfExecinstr)) != 0) {
      return;
    }
    const uint64_t start = static_cast<uint64_t>(sym.value) + format.addend;
    const uint8_t *bytes = object_.bytes + s.offset;
    const uint8_t *end = bytes + s.size;
    if (start >= s.size) return;
    const uint8_t *nul = std::find(bytes + start, end, 0);
    if (nul == end) return;
    const std::string text(bytes + start, nul);
    char conversion[16];
    if (contract::refused_conversion(text.c_str(), conversion, sizeof conversion) == nullptr) {
      return;
    }
    char line[160];
    contract::conversion_refusal_text(conversion, line, sizeof line);
    breach(c, call, line);
  }

  const elfcore::Object &object_;
  csh handle_;
  std::vector<std::string> *breaches_;
  std::map<uint32_t, Code> code_;
  std::unique_ptr<cs_insn, InsnFree> insn_;
  PendingFormat pending_;
};

}  // namespace

void audit_code(const elfcore::Object &object, std::vector<std::string> *breaches) {
  csh handle = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) {
    breaches->push_back("the disassembler could not start");
    return;
  }
  cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  CodeReader(object, handle, breaches).run();
  cs_close(&handle);
}

}  // namespace modhost
