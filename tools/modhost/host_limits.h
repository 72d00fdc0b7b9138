// The limits the loader and the audit hold an object to: kept out of
// page_size.h, which the heap shares with the native fuzz build, so the heap
// needs no ELF core.
#pragma once

#include "elf_core.h"
#include "page_size.h"

namespace modhost {

// Sections aligned at most to a page, each group of the image on a page of
// its own, the image within kMaxImageBytes.
inline elfcore::Limits host_limits() {
  elfcore::Limits limits;
  limits.max_align = static_cast<uint32_t>(page_size());
  limits.group_align = limits.max_align;
  limits.max_image = kMaxImageBytes;
  return limits;
}

}  // namespace modhost
