// The ELF32 numbers the core uses, named as the ELF and i386 psABI documents
// name them (the system's <elf.h> is not available to a freestanding build).
#pragma once

#include <stdint.h>

namespace elfcore {

// Sizes of the records (Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Elf32_Rel, Elf32_Rela).
constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 16;
constexpr uint32_t kRelSize = 8;
constexpr uint32_t kRelaSize = 12;

// e_ident and header values.
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint32_t kEiClass = 4, kEiData = 5, kEiVersion = 6;
constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfData2Lsb = 1;
constexpr uint32_t kEvCurrent = 1;
constexpr uint16_t kEtRel = 1;
constexpr uint16_t kEm386 = 3;

// Header field offsets (Elf32_Ehdr).
constexpr uint32_t kEType = 16;
constexpr uint32_t kEMachine = 18;
constexpr uint32_t kEVersion = 20;
constexpr uint32_t kEShoff = 32;
constexpr uint32_t kEShentsize = 46;
constexpr uint32_t kEShnum = 48;
constexpr uint32_t kEShstrndx = 50;

// Section types and flags.
constexpr uint32_t kShtNull = 0;
constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShtInitArray = 14;
constexpr uint32_t kShtFiniArray = 15;
constexpr uint32_t kShtPreinitArray = 16;
constexpr uint32_t kShfWrite = 0x1;
constexpr uint32_t kShfAlloc = 0x2;
constexpr uint32_t kShfExecinstr = 0x4;
constexpr uint32_t kShfTls = 0x400;

// Special section indices.
constexpr uint16_t kShnUndef = 0;
constexpr uint16_t kShnAbs = 0xFFF1;
constexpr uint16_t kShnCommon = 0xFFF2;

// Symbol binding, type and visibility.
constexpr uint8_t kStbLocal = 0, kStbGlobal = 1, kStbWeak = 2;
constexpr uint8_t kSttNotype = 0, kSttObject = 1, kSttFunc = 2, kSttSection = 3, kSttFile = 4,
                  kSttTls = 6;
constexpr uint8_t kStvDefault = 0, kStvInternal = 1, kStvHidden = 2, kStvProtected = 3;

// The two relocation kinds a host applies.
constexpr uint32_t kR386_32 = 1;    // S + A
constexpr uint32_t kR386_PC32 = 2;  // S + A - P

}  // namespace elfcore
