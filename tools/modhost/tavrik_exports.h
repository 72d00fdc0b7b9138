// The audio parser module's exported functions as one set of pointers: bound
// from a loaded tavrik.o for the modhost CLI, the tests and the benchmark, or
// filled with the natively built functions by the fuzz targets.
#pragma once

#include <string>
#include <type_traits>

#include "modhost.h"
#include "tavrik.h"

namespace modhost {

struct TavrikExports {
  decltype(&tavrik_open) open = nullptr;
  decltype(&tavrik_close) close = nullptr;
  decltype(&tavrik_result_str) result_str = nullptr;
  decltype(&tavrik_format_name) format_name = nullptr;
  decltype(&tavrik_to_stereo16) to_stereo16 = nullptr;
};

// Binds every export of a loaded tavrik.o; false with the first name the
// module does not export in *missing.
inline bool bind_tavrik_exports(const Module &module, TavrikExports *exports,
                                std::string *missing) {
  bool complete = true;
  auto bind = [&](auto *slot, const char *name) {
    *slot = module.get<std::remove_pointer_t<decltype(slot)>>(name);
    if (*slot == nullptr && complete) {
      complete = false;
      if (missing) *missing = name;
    }
  };
  bind(&exports->open, "tavrik_open");
  bind(&exports->close, "tavrik_close");
  bind(&exports->result_str, "tavrik_result_str");
  bind(&exports->format_name, "tavrik_format_name");
  bind(&exports->to_stereo16, "tavrik_to_stereo16");
  return complete;
}

}  // namespace modhost
