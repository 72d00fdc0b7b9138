/* minimal_host TAVRIK_O IN.wav [OUT.wav]: an example host in C99 built from
 * the installed headers alone. It loads the audio parser module with the
 * example loader, binds the host services, calls init_module, parses the WAV
 * with tavrik_open, with OUT.wav converts it with tavrik_to_stereo16 and
 * writes a canonical WAV, closes the record and unloads. It prints what
 * `modhost wav` prints; exit status 0 when the file parsed (and converted). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exports.h"
#include "file_bytes.h"
#include "host.h"
#include "loader.h"
#include "services.h"
#include "tavrik.h"

static void put_le(uint8_t *at, uint32_t value, int width) {
  int i;
  for (i = 0; i < width; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

static int write_wav(const char *path, const int16_t *stereo, uint32_t bytes) {
  uint8_t h[44];
  FILE *f = fopen(path, "wb");
  int ok;
  memcpy(h, "RIFF", 4), put_le(h + 4, 36 + bytes, 4), memcpy(h + 8, "WAVEfmt ", 8);
  put_le(h + 16, 16, 4), put_le(h + 20, 1, 2), put_le(h + 22, 2, 2);
  put_le(h + 24, TAVRIK_OUTPUT_RATE, 4), put_le(h + 28, TAVRIK_OUTPUT_RATE * 4, 4);
  put_le(h + 32, 4, 2), put_le(h + 34, 16, 2), memcpy(h + 36, "data", 4), put_le(h + 40, bytes, 4);
  ok = f && fwrite(h, 1, 44, f) == 44 && fwrite(stereo, 1, bytes, f) == bytes;
  if (f && fclose(f) != 0) ok = 0;
  return ok;
}

static int run(const tavrik_exports *t, const uint8_t *wav, uint32_t size, const char *out_path) {
  tavrik_info info = {0}; /* tavrik_close is safe on it whatever open returns */
  int32_t rc = t->open(wav, size, &info);
  int ok = rc == TAVRIK_OK;
  printf("result: %d (%s)\n", (int)rc, t->result_str(rc));
  if (ok) {
    printf("format: %d (%s)\nchannels: %u\nsample_rate: %u\nbits_per_sample: %u\n",
           (int)info.format, t->format_name((uint32_t)info.format), (unsigned)info.channels,
           (unsigned)info.sample_rate, (unsigned)info.bits_per_sample);
    printf("data_size: %u\nowns_data: %d (%s)\n", (unsigned)info.data_size, (int)info.owns_data,
           info.owns_data ? "owned" : "borrowed");
  }
  if (ok && out_path) {
    uint32_t out_size = 0;
    int16_t *stereo = t->to_stereo16(&info, &out_size);
    ok = stereo && write_wav(out_path, stereo, out_size);
    if (ok)
      printf("stereo16: %u frames at %u Hz written to %s\n", (unsigned)(out_size / 4), 44100u,
             out_path);
    else
      fprintf(stderr, "minimal_host: %s\n",
              stereo ? "write error" : "tavrik_to_stereo16 refused the record");
    if (stereo) kfree(stereo); /* the stereo buffer is the caller's */
  }
  t->close(&info);
  return ok;
}

int main(int argc, char **argv) {
  uint32_t size = 0, wav_size = 0;
  uint8_t *object, *wav;
  mh_module m;
  tavrik_exports t;
  int ok;
  host_init_module_fn *init;
  host_cleanup_module_fn *cleanup;
  if (argc < 3 || argc > 4)
    return fprintf(stderr, "usage: minimal_host TAVRIK_O IN.wav [OUT.wav]\n"), 2;
  if (!(object = mh_read_file(argv[1], &size)))
    return fprintf(stderr, "minimal_host: cannot read %s\n", argv[1]), 1;
  if (!(wav = mh_read_file(argv[2], &wav_size)))
    return fprintf(stderr, "minimal_host: cannot read %s\n", argv[2]), 1;
  if (mh_load(&m, object, size, mh_services) != 0)
    return fprintf(stderr, "minimal_host: %s: %s\n", argv[1], m.error), 1;
  init = (host_init_module_fn *)mh_export(&m, "init_module");
  cleanup = (host_cleanup_module_fn *)mh_export(&m, "cleanup_module"); /* optional */
  if (!init || bind_tavrik_exports(&m, &t) != 0)
    return fprintf(stderr, "minimal_host: %s is not the audio parser module\n", argv[1]), 1;
  if (init() != 0) return fprintf(stderr, "minimal_host: init_module failed\n"), 1;
  ok = run(&t, wav, wav_size, argc == 4 ? argv[3] : NULL);
  if (cleanup) cleanup();
  mh_unload(&m);
  printf("heap: %u blocks left\n", (unsigned)mh_live_blocks());
  return ok && mh_live_blocks() == 0 ? 0 : 1;
}
