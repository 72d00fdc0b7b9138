// Looks like the audio parser to the case runner, but tavrik_open prints a
// byte of a kmalloc block it never wrote: its output depends on the heap.
#include "host.h"

HOST_EXPORT int32_t tavrik_open(const uint8_t *, uint32_t, void *) {
  uint8_t *block = static_cast<uint8_t *>(kmalloc(4));
  if (block == nullptr) return 9;
  block[0] = block[1] = block[2] = 0;
  printf("last byte %02X\n", block[3]);  // never written
  kfree(block);
  return 2;
}
HOST_EXPORT void tavrik_close(void *) {}
HOST_EXPORT const char *tavrik_result_str(int32_t) { return "Too small"; }
HOST_EXPORT const char *tavrik_format_name(uint32_t) { return "Unknown"; }
HOST_EXPORT void *tavrik_to_stereo16(const void *, uint32_t *) { return nullptr; }

int32_t init_module(void) { return 0; }
void cleanup_module(void) {}
