#include "debugger_lines.h"

#include "fault_places.h"

namespace modhost {
namespace {
FILE *g_symbol_lines = nullptr;
}  // namespace

void set_symbol_lines(FILE *to) { g_symbol_lines = to; }

void announce_placed_module(const std::string &path, const std::vector<MappedSection> &sections) {
  if (g_symbol_lines == nullptr) return;
  std::string line = "add-symbol-file " + path;
  for (const MappedSection &section : sections) {
    line += " -s " + section.name + " " + address_hex(reinterpret_cast<uintptr_t>(section.address));
  }
  fprintf(g_symbol_lines, "%s\n", line.c_str());
  fflush(g_symbol_lines);  // the session reads it while the process is stopped
  modhost_module_placed();
}

}  // namespace modhost

// noinline and a side effect gdb cannot see through: the call stays.
extern "C" __attribute__((noinline)) void modhost_module_placed() { asm volatile(""); }
