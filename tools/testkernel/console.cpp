/*
 * Sends each character to the serial line or to the one installed capture, which take() drains.
 */
#include "console.h"

#include "serial.h"
#include "verdict.h"

namespace console {
namespace {
Capture *g_capture = nullptr;
}

Capture *install(Capture *capture) {
  Capture *previous = g_capture;
  g_capture = capture;
  // Reinstalling a capture empties it too, so its text must be taken first.
  if (capture) capture->length = 0, capture->overflowed = false;
  return previous;
}

void put(char c) {
  if (g_capture == nullptr) {
    serial::put(c);
  } else if (g_capture->length < Capture::kBytes) {
    g_capture->text[g_capture->length++] = c;
  } else {
    g_capture->overflowed = true;
  }
}

uint32_t take(Capture *capture, char *buf, uint32_t cap) {
  if (cap == 0) return 0;
  if (capture->overflowed)
    fatal("console: a module printed more than %u bytes in one call", Capture::kBytes);
  // With cap 16 and 40 bytes captured, n is 15 and the other 25 are discarded.
  uint32_t n = capture->length < cap - 1 ? capture->length : cap - 1;
  for (uint32_t i = 0; i < n; ++i) buf[i] = capture->text[i];
  buf[n] = 0;
  capture->length = 0;
  return n;
}

}  // namespace console
