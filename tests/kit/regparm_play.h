/* One use of a loaded tavrik.o, compiled into each side of regparm_host_test
 * in that side's own convention: init_module, then for each file open, the
 * two names, convert and close, then cleanup_module. The plain side's answers
 * are the reference the -mregparm=3 kernel's must equal. */
#ifndef REGPARM_PLAY_H
#define REGPARM_PLAY_H

#include "exports.h"
#include "host.h"
#include "tavrik.h"

/* A file's bytes, and what one side got from them. */
typedef struct {
  const uint8_t *bytes;
  uint32_t size;
} play_file;

typedef struct {
  int32_t open;       /* tavrik_open's result */
  tavrik_info info;   /* the record before tavrik_close (data then released) */
  const char *result; /* tavrik_result_str(open) */
  const char *format; /* tavrik_format_name(info.format) */
  int16_t *stereo;    /* tavrik_to_stereo16's buffer, for the caller to kfree */
  uint32_t stereo_size;
} play_answers;

/* init_module's result; out[i] answers files[i]. */
static int32_t play_files(const tavrik_exports *t, host_init_module_fn *init,
                          host_cleanup_module_fn *cleanup, const play_file *files, uint32_t count,
                          play_answers *out) {
  const int32_t started = init();
  uint32_t i;
  for (i = 0; started == 0 && i < count; ++i) {
    tavrik_info info = {0};
    out[i].open = t->open(files[i].bytes, files[i].size, &info);
    out[i].result = t->result_str(out[i].open);
    out[i].format = t->format_name((uint32_t)info.format);
    out[i].stereo_size = 0;
    out[i].stereo = t->to_stereo16(&info, &out[i].stereo_size);
    out[i].info = info;
    t->close(&info);
  }
  if (started == 0) cleanup();
  return started;
}

#endif
