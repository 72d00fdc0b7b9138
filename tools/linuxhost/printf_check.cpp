// The host contract's printf conversion check and its one refusal line,
// offered to the kernel side of tavrik_linux.ko across the convention
// boundary (linuxhost_bridge.h).
#include "linuxhost_bridge.h"
#include "printf_conversions.h"

const char *linuxhost_conversion_refused(const char *format, char *line, uint32_t cap) {
  char conversion[16];
  if (contract::refused_conversion(format, conversion, sizeof(conversion)) == nullptr) return nullptr;
  contract::conversion_refusal_text(conversion, line, cap);
  return line;
}
