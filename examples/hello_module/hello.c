/* A module of one's own, in C99, built with the installed kit alone (see
 * Makefile): init_module prints a line, hello_answer is an export of its
 * own that `ring0 --call hello_answer` calls. It has no cleanup_module:
 * that entry point is optional. */
#include "host.h"
#include "tavrik.h"

enum { kAnswerBytes = 42 };

HOST_EXPORT int32_t hello_answer(void);

int32_t init_module(void) {
  printf("[HELLO] loaded, built with the tavrik %s kit\n", TAVRIK_VERSION);
  return 0;
}

/* Takes a block from the host heap, fills it with ones and counts them. */
int32_t hello_answer(void) {
  uint8_t *block = kmalloc(kAnswerBytes);
  int32_t sum = 0;
  uint32_t i;
  if (block == NULL) return -1;
  memset(block, 1, kAnswerBytes);
  for (i = 0; i < kAnswerBytes; ++i) sum += block[i];
  kfree(block);
  return sum;
}
