/* Runs the README's usage example as written: a hosted C99 program that
 * loads the shipped tavrik.o with the example host's loader, services and
 * export table (examples/minimal_host), gives the example's calls the module's exports,
 * and hands play_file the inputs whose results treat the record differently.
 * Before each call the stack below is painted with 0x5A, so an example that
 * left its record uninitialised would pass kfree a painted pointer, which
 * the example host's kfree reports (status 3). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exports.h"
#include "host.h"
#include "loader.h"
#include "services.h"
#include "tavrik.h"

static tavrik_exports module;

TAVRIK_API int32_t tavrik_open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  return module.open(buffer, size, info);
}
TAVRIK_API void tavrik_close(tavrik_info *info) { module.close(info); }
TAVRIK_API const char *tavrik_result_str(int32_t code) { return module.result_str(code); }
TAVRIK_API int16_t *tavrik_to_stereo16(const tavrik_info *info, uint32_t *out_size) {
  return module.to_stereo16(info, out_size);
}

static uint32_t played_bytes;
static void play(const int16_t *stereo, uint32_t bytes) {
  (void)stereo;
  played_bytes += bytes;
}

void play_file(const uint8_t *file_bytes, uint32_t file_size);
#include "readme_example.c"

static void paint_stack(void) {
  volatile uint8_t below[4096];
  uint32_t i;
  for (i = 0; i < sizeof below; ++i) below[i] = 0x5A;
}

static uint8_t *read_file(const char *path, uint32_t *size) {
  FILE *f = fopen(path, "rb");
  long n = -1;
  uint8_t *bytes = NULL;
  if (f && fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0 &&
      (bytes = malloc((size_t)n)) && fread(bytes, 1, (size_t)n, f) == (size_t)n) {
    *size = (uint32_t)n;
  } else {
    fprintf(stderr, "readme_example: cannot read %s\n", path);
    exit(1);
  }
  fclose(f);
  return bytes;
}

/* readme_example TAVRIK_O U8.wav S16.wav: prints one result line per input. */
int main(int argc, char **argv) {
  static const uint8_t seven[7] = {'R', 'I', 'F', 'F', 0, 0, 0};
  static const uint8_t ogg[8] = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
  uint32_t size = 0, u8_size = 0, s16_size = 0;
  uint8_t *object, *u8, *s16;
  mh_module m;
  if (argc != 4) return fprintf(stderr, "usage: readme_example TAVRIK_O U8.wav S16.wav\n"), 2;
  object = read_file(argv[1], &size);
  u8 = read_file(argv[2], &u8_size);
  s16 = read_file(argv[3], &s16_size);
  if (mh_load(&m, object, size, mh_services) != 0) return fprintf(stderr, "%s\n", m.error), 1;
  if (bind_tavrik_exports(&m, &module) != 0) return fprintf(stderr, "not the audio parser\n"), 1;

  paint_stack(), play_file(NULL, 0);          /* 1: record untouched */
  paint_stack(), play_file(seven, 7);         /* 2: record untouched */
  paint_stack(), play_file(ogg, sizeof ogg);  /* 4: record cleared */
  paint_stack(), play_file(u8, u8_size);      /* 0: converted, the record owns a block */
  paint_stack(), play_file(s16, s16_size);    /* 0: borrowed samples */
  printf("played %u bytes, %u blocks left\n", (unsigned)played_bytes, (unsigned)mh_live_blocks());
  mh_unload(&m);
  return mh_live_blocks() == 0 ? 0 : 1;
}
