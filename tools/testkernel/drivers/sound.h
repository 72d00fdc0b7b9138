/* What the sound drivers share: the form of the stream they play
 * (interleaved stereo, signed 16-bit little-endian, 44100 frames a second,
 * the form tavrik_to_stereo16 returns), the report of one playback, a
 * bounded wait on the millisecond tick, and how much of a buffer is
 * physically contiguous. */
#ifndef TAVRIK_DRIVERS_SOUND_H
#define TAVRIK_DRIVERS_SOUND_H

#include <stdint.h>

#include "platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SND_RATE 44100u
#define SND_FRAME_BYTES 4u /* left then right, 16 bits each */
#define SND_PAGE_BYTES 4096u

struct snd_playback {
  uint32_t rate;     /* the rate the card reads back (0: it cannot say) */
  uint32_t blocks;   /* DMA blocks or descriptors the stream took */
  uint32_t start_ms; /* drv_ms() when the card started, and when it was done */
  uint32_t end_ms;
};

/* How long bytes of the stream last, in ms, rounded up, without a 64-bit
 * division (which would need the compiler's runtime library). */
static inline uint32_t snd_duration_ms(uint32_t bytes) {
  const uint32_t frames = bytes / SND_FRAME_BYTES;
  return frames / SND_RATE * 1000u + ((frames % SND_RATE) * 1000u + SND_RATE - 1u) / SND_RATE;
}

/* Sleeps tick by tick until ready(context) holds; 0 after ms without. */
static inline int snd_wait(int (*ready)(void *context), void *context, uint32_t ms) {
  const uint32_t start = drv_ms();
  while (!ready(context)) {
    if (drv_ms() - start > ms) return 0;
    drv_sleep_tick();
  }
  return 1;
}

/* How many of the bytes from p on (at most max) lie at contiguous physical
 * addresses, page by page through drv_virt_to_phys; *physical is p's. */
static inline uint32_t snd_contiguous(const uint8_t *p, uint32_t max, uint64_t *physical) {
  const uint64_t first = drv_virt_to_phys(p);
  uint32_t run = SND_PAGE_BYTES - (uint32_t)((uintptr_t)p % SND_PAGE_BYTES);
  while (run < max && drv_virt_to_phys(p + run) == first + run) run += SND_PAGE_BYTES;
  *physical = first;
  return run < max ? run : max;
}

#ifdef __cplusplus
}
#endif

#endif
