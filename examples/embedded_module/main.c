/* embedded_host IN.wav: the audio parser module linked into this program's
 * image as bytes (module_blob.S), laid out, bound and relocated from there
 * by the example loader, then one file parsed. What a kernel does when it
 * carries a module inside its own image; prints the lines `modhost wav`
 * prints for the record. */
#include <stdio.h>
#include <stdlib.h>

#include "exports.h"
#include "file_bytes.h"
#include "host.h"
#include "loader.h"
#include "services.h"
#include "tavrik.h"

extern const uint8_t embedded_module_start[];
extern const uint8_t embedded_module_end[];

int main(int argc, char **argv) {
  uint32_t wav_size = 0;
  uint8_t *wav;
  mh_module m;
  tavrik_exports t;
  tavrik_info info = {0};
  int32_t rc;
  host_init_module_fn *init;
  host_cleanup_module_fn *cleanup;
  if (argc != 2) return fprintf(stderr, "usage: embedded_host IN.wav\n"), 2;
  if (!(wav = mh_read_file(argv[1], &wav_size)))
    return fprintf(stderr, "embedded_host: cannot read %s\n", argv[1]), 1;
  if (mh_load(&m, embedded_module_start, (uint32_t)(embedded_module_end - embedded_module_start),
              mh_services) != 0)
    return fprintf(stderr, "embedded_host: the embedded module: %s\n", m.error), 1;
  init = (host_init_module_fn *)mh_export(&m, "init_module");
  cleanup = (host_cleanup_module_fn *)mh_export(&m, "cleanup_module");
  if (!init || bind_tavrik_exports(&m, &t) != 0)
    return fprintf(stderr, "embedded_host: the embedded module is not the audio parser\n"), 1;
  if (init() != 0) return fprintf(stderr, "embedded_host: init_module failed\n"), 1;
  rc = t.open(wav, wav_size, &info);
  printf("result: %d (%s)\n", (int)rc, t.result_str(rc));
  if (rc == TAVRIK_OK)
    printf("format: %d (%s)\nchannels: %u\nsample_rate: %u\n", (int)info.format,
           t.format_name((uint32_t)info.format), (unsigned)info.channels,
           (unsigned)info.sample_rate);
  t.close(&info);
  if (cleanup) cleanup();
  mh_unload(&m);
  free(wav);
  printf("heap: %u blocks left\n", (unsigned)mh_live_blocks());
  return rc == TAVRIK_OK && mh_live_blocks() == 0 ? 0 : 1;
}
