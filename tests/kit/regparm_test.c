/* regparm_host_test TAVRIK_O WAV...: the module's side of a -mregparm=3
 * kernel (regparm_kernel.c), built with the plain stack convention every
 * module function has. First the kernel calls functions made here through
 * tavrik_parse_fn and host_udivdi3_fn, and its HOST_CALL kmalloc and kfree
 * are called as module code calls them: an argument passed in a register
 * instead shows as a wrong value. Then tavrik.o, loaded twice by the example
 * host's loader and bound to the kernel's services, plays each WAV once
 * through the kernel and once from this side; the answers must be equal. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exports.h"
#include "file_bytes.h"
#include "loader.h"
#include "regparm_kernel.h"
#include "regparm_play.h"

enum { kMaxFiles = 4 };

static const mh_service g_services[] = {{"printf", (mh_fn)kernel_printf},
                                        {"kmalloc", (mh_fn)kmalloc},
                                        {"kfree", (mh_fn)kfree},
                                        {"memcmp", (mh_fn)kernel_memcmp},
                                        {"memset", (mh_fn)kernel_memset},
                                        {"abort", (mh_fn)kernel_abort},
                                        {"__udivdi3", (mh_fn)__udivdi3},
                                        {"__umoddi3", (mh_fn)__umoddi3},
                                        {NULL, NULL}};

static const uint8_t g_bytes[4] = {1, 2, 3, 4};
static tavrik_info g_info;

static int32_t module_open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  return buffer == g_bytes && size == 77 && info == &g_info ? 5 : -1;
}

static uint64_t module_divide(uint64_t a, uint64_t b) { return a / b; }

/* The hand-made module functions and the kernel's heap, called both ways. */
static int crossings_right(void) {
  void *(*module_calls_kmalloc)(uint32_t) = (void *(*)(uint32_t))kmalloc;
  void (*module_calls_kfree)(void *) = (void (*)(void *))kfree;
  const int32_t opened = kernel_calls_open((tavrik_parse_fn)module_open, g_bytes, 77, &g_info);
  const uint64_t quotient =
      kernel_calls_divide((host_udivdi3_fn *)module_divide, 0x100000000ull * 44100, 44100);
  void *block = module_calls_kmalloc(41);
  const uint32_t asked = kernel_last_kmalloc;
  if (block) module_calls_kfree(block);
  printf("open %d, divide %s, kmalloc %u, kfree %s\n", (int)opened,
         quotient == 0x100000000ull ? "ok" : "wrong", (unsigned)asked,
         block && kernel_live_blocks == 0 && kernel_foreign_frees == 0 ? "ok" : "wrong");
  fflush(stdout); /* shown even when a wrong crossing ends the process below */
  return opened == 5 && quotient == 0x100000000ull && asked == 41 && block &&
         kernel_live_blocks == 0 && kernel_foreign_frees == 0;
}

/* Loads the object into m and plays the files through the kernel or from
 * this side: init_module's result, or -1 (said why) when the load failed. */
static int32_t play(mh_module *m, const uint8_t *object, uint32_t size, int through_kernel,
                    const play_file *files, uint32_t count, play_answers *out) {
  tavrik_exports t;
  host_init_module_fn *init;
  host_cleanup_module_fn *cleanup;
  if (mh_load(m, object, size, g_services) != 0) {
    fprintf(stderr, "regparm_host_test: %s\n", m->error);
    return -1;
  }
  init = (host_init_module_fn *)mh_export(m, "init_module");
  cleanup = (host_cleanup_module_fn *)mh_export(m, "cleanup_module");
  if (!init || !cleanup || bind_tavrik_exports(m, &t) != 0) {
    fprintf(stderr, "regparm_host_test: not the audio parser module\n");
    return -1;
  }
  return through_kernel ? kernel_plays(&t, init, cleanup, files, count, out)
                        : play_files(&t, init, cleanup, files, count, out);
}

static int same_answers(const play_answers *k, const play_answers *p) {
  return k->open == p->open && k->info.format == p->info.format &&
         k->info.channels == p->info.channels && k->info.sample_rate == p->info.sample_rate &&
         k->info.bits_per_sample == p->info.bits_per_sample &&
         k->info.data_size == p->info.data_size && k->info.owns_data == p->info.owns_data &&
         strcmp(k->result, p->result) == 0 && strcmp(k->format, p->format) == 0 && k->stereo &&
         k->stereo_size == p->stereo_size && memcmp(k->stereo, p->stereo, p->stereo_size) == 0;
}

int main(int argc, char **argv) {
  play_file files[kMaxFiles];
  play_answers kernel[kMaxFiles], plain[kMaxFiles];
  mh_module kernel_module, plain_module;
  uint32_t size = 0, count = (uint32_t)argc - 2, i;
  uint8_t *object;
  int ok;
  if (argc < 3 || argc - 2 > kMaxFiles)
    return fprintf(stderr, "usage: regparm_host_test TAVRIK_O WAV... (at most %d)\n", kMaxFiles), 2;
  ok = crossings_right();
  if (!(object = mh_read_file(argv[1], &size)))
    return fprintf(stderr, "regparm_host_test: cannot read %s\n", argv[1]), 1;
  for (i = 0; i < count; ++i)
    if (!(files[i].bytes = mh_read_file(argv[2 + i], &files[i].size)))
      return fprintf(stderr, "regparm_host_test: cannot read %s\n", argv[2 + i]), 1;
  if (play(&plain_module, object, size, 0, files, count, plain) != 0)
    return fprintf(stderr, "regparm_host_test: the plain side did not play tavrik.o\n"), 1;
  if (play(&kernel_module, object, size, 1, files, count, kernel) != 0)
    return fprintf(stderr, "regparm_host_test: the kernel did not play tavrik.o\n"), 1;
  for (i = 0; i < count; ++i) {
    const play_answers *k = &kernel[i], *p = &plain[i];
    /* The reference itself must have parsed and converted the file. */
    const int same = p->open == TAVRIK_OK && p->stereo && same_answers(k, p);
    printf("%s: result %d (%s), %s, %u stereo bytes: %s\n", argv[2 + i], (int)k->open, k->result,
           k->format, (unsigned)k->stereo_size, same ? "as the plain caller's" : "DIFFERENT");
    ok &= same;
    if (k->stereo) kfree(k->stereo);
    if (p->stereo) kfree(p->stereo);
  }
  mh_unload(&kernel_module);
  mh_unload(&plain_module);
  printf("heap: %u blocks left, %u foreign frees\n", (unsigned)kernel_live_blocks,
         (unsigned)kernel_foreign_frees);
  return ok && kernel_live_blocks == 0 && kernel_foreign_frees == 0 ? 0 : 1;
}
