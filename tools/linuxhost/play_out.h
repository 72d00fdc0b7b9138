/* Play mode of tavrik_linux.ko (play_out.c). */
#ifndef LINUXHOST_PLAY_OUT_H
#define LINUXHOST_PLAY_OUT_H

#include <linux/types.h>

struct linuxhost_input;

/* Converts each WAV file with the carried module and writes the buffer it
 * returned to DIR/N.pcm; true when every file gave a buffer, written whole. */
bool linuxhost_hand_on(const char *dir, const struct linuxhost_input *in, int count);

#endif
