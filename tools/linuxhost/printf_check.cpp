// The ring-0 kernel's printf conversion check, offered to the kernel side of
// tavrik_linux.ko across the convention boundary (linuxhost_bridge.h).
#include "format.h"
#include "linuxhost_bridge.h"

const char *linuxhost_conversion_refused(const char *format, char *conversion, uint32_t cap) {
  return fmt::module_conversion_refused(format, conversion, cap);
}
