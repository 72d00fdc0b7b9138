// The audit's reading of a module's code: every instruction of every
// executable section, decoded the way the processor will run it.
#pragma once

#include <string>
#include <vector>

#include "elf_core.h"

namespace modhost {

// Appends one line per breach, each naming its place ("section+0x12 in
// `function`") and what to do instead: an x87, MMX, SSE or AVX instruction;
// a privileged, I/O or interrupt instruction (int n, syscall, sysenter);
// bytes that do not decode; a direct call or jump that lands outside the
// module's code or inside an instruction; a printf whose format, a string
// of a read-only section pushed or stored as the first argument right
// before the call, holds a conversion the host does not offer.
void audit_code(const elfcore::Object &object, std::vector<std::string> *breaches);

}  // namespace modhost
