// Where the text modules print goes: straight to the serial line, or, while
// a capture is installed, into its buffer (the case runner reads the console
// lines of each call; the timer handler checks those of its own calls).
#pragma once

#include <stdint.h>

namespace console {

struct Capture {
  static constexpr uint32_t kBytes = 4096;
  char text[kBytes];
  uint32_t length;
  bool overflowed;  // text beyond kBytes was dropped
};

// Installs capture (null: the serial line) and returns the one it replaced.
Capture *install(Capture *capture);
void put(char c);
// Copies the captured text into buf (at most cap - 1 bytes, NUL-terminated),
// empties the capture and returns the length copied.
uint32_t take(Capture *capture, char *buf, uint32_t cap);

}  // namespace console
