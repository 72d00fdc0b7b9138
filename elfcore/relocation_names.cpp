// Names of the i386 relocation kinds, as the psABI spells them, and the kinds
// the host applies.
#include "elf_constants.h"
#include "elf_core.h"

namespace elfcore {

namespace {
// Indexed by kind; gaps are kinds the ABI never assigned.
const char *const kRelocationNames[] = {
    "R_386_NONE",
    "R_386_32",
    "R_386_PC32",
    "R_386_GOT32",
    "R_386_PLT32",
    "R_386_COPY",
    "R_386_GLOB_DAT",
    "R_386_JMP_SLOT",
    "R_386_RELATIVE",
    "R_386_GOTOFF",
    "R_386_GOTPC",
    "R_386_32PLT",
    nullptr,
    nullptr,
    "R_386_TLS_TPOFF",
    "R_386_TLS_IE",
    "R_386_TLS_GOTIE",
    "R_386_TLS_LE",
    "R_386_TLS_GD",
    "R_386_TLS_LDM",
    "R_386_16",
    "R_386_PC16",
    "R_386_8",
    "R_386_PC8",
    "R_386_TLS_GD_32",
    "R_386_TLS_GD_PUSH",
    "R_386_TLS_GD_CALL",
    "R_386_TLS_GD_POP",
    "R_386_TLS_LDM_32",
    "R_386_TLS_LDM_PUSH",
    "R_386_TLS_LDM_CALL",
    "R_386_TLS_LDM_POP",
    "R_386_TLS_LDO_32",
    "R_386_TLS_IE_32",
    "R_386_TLS_LE_32",
    "R_386_TLS_DTPMOD32",
    "R_386_TLS_DTPOFF32",
    "R_386_TLS_TPOFF32",
    "R_386_SIZE32",
    "R_386_TLS_GOTDESC",
    "R_386_TLS_DESC_CALL",
    "R_386_TLS_DESC",
    "R_386_IRELATIVE",
    "R_386_GOT32X",
};
constexpr uint32_t kRelocationNameCount = sizeof(kRelocationNames) / sizeof(kRelocationNames[0]);
}  // namespace

const char *relocation_name(uint32_t type) {
  return type < kRelocationNameCount ? kRelocationNames[type] : nullptr;
}

bool is_host_relocation(uint32_t type) { return type == kR386_32 || type == kR386_PC32; }

}  // namespace elfcore
