// The one-line text of each problem the core reports: a fixed text and the
// values that explain it ("e_machine: got 62, expected 3"). Freestanding, so
// modhost and the ring-0 test kernel refuse an object in the same words.
#pragma once

#include <stdint.h>

#include "elf_core.h"

namespace elfcore {

// Writes the text of the report into buf (at most cap - 1 bytes, then a NUL;
// nothing when cap is 0) and returns the length of the whole text, as
// snprintf does, so a caller can size a buffer for it. Names from the file
// are copied as they are: a host escapes what it cannot show.
uint32_t report_text(const Report &report, char *buf, uint32_t cap);

// "relocation kind R_386_PC32 (2)" for a known kind, "unknown relocation
// kind 200" for another; same buffer rules as report_text.
uint32_t relocation_kind_text(uint32_t type, char *buf, uint32_t cap);

}  // namespace elfcore
