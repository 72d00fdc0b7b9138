// Loads module objects with the ELF core: validation, layout into pages of
// the pool, binding to the host services, relocation, then per-group page
// protection (code r-x, constants r-- NX, data and NOBITS rw- NX). Keeps the
// loaded modules for export lookup and for naming addresses in reports.
#pragma once

#include <stdint.h>

#include "elf_core.h"

namespace module_loader {

struct Module {
  char name[40];  // the file name, as given on the command line
  elfcore::Object object;
  uint32_t *offsets;    // per section, inside the image
  uint32_t *addresses;  // per symbol, at run time
  uint32_t image;
  elfcore::Layout layout;
};

// Returns the loaded module, or null after one "ring0: load NAME: ..." line
// per problem the core reported.
Module *load(const char *name, const uint8_t *bytes, uint32_t size);

// Address of the named export, or 0.
uint32_t find_export(const Module &module, const char *symbol);

// The loaded module whose image holds the address, or null.
const Module *module_at(uint32_t address);

// True when the address lies in a loaded module's code.
bool is_module_code(uint32_t address);

}  // namespace module_loader
