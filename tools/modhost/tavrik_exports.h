// Binding of the audio parser module's exported functions from a loaded
// tavrik.o, for the modhost CLI, the tests and the benchmark; the fuzz
// targets fill the same set with the natively built functions.
#pragma once

#include <string>
#include <type_traits>

#include "loaded_module.h"
#include "tavrik_export_set.h"

namespace modhost {

using ::TavrikExports;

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
