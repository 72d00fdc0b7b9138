// The audio parser's exported functions as one set of pointers, for a host
// that binds them by name from a loaded tavrik.o (or hands out wrappers that
// call through). Freestanding, so the ring-0 test kernel uses it as modhost does.
#pragma once

#include "tavrik.h"

struct TavrikExports {
  decltype(&tavrik_open) open = nullptr;
  decltype(&tavrik_close) close = nullptr;
  decltype(&tavrik_result_str) result_str = nullptr;
  decltype(&tavrik_format_name) format_name = nullptr;
  decltype(&tavrik_to_stereo16) to_stereo16 = nullptr;
};
