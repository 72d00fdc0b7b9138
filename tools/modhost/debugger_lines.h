// For a gdb session on modhost: once a module is mapped and relocated, and
// before its init_module runs, one line gdb takes as it is
// ("add-symbol-file OBJ -s .text 0x... -s .rodata 0x..."), then a call of
// modhost_module_placed, where a session breaks to read the line.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include "loaded_module.h"

namespace modhost {

// Where the lines go; null (the default) prints none.
void set_symbol_lines(FILE *to);
// Prints the line for the object at path with its sections where they were
// mapped, when lines are on.
void announce_placed_module(const std::string &path, const std::vector<MappedSection> &sections);

}  // namespace modhost

// Does nothing; a debugger's breakpoint after each announced module.
extern "C" void modhost_module_placed();
