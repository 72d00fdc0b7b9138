/* AC97 (Intel 82801AA, PCI 8086:2415) PCM output by bus-master DMA. */
#ifndef TAVRIK_DRIVERS_AC97_H
#define TAVRIK_DRIVERS_AC97_H

#include <stdint.h>

#include "sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the controller and sets the codec up for 44100 Hz, once per boot.
 * 0, with an "ac97: ..." line, when the card is missing, not ready or
 * refuses 44100 Hz. */
int ac97_init(void);

/* Plays bytes of 44100 Hz stereo s16 from stereo and returns when the card
 * has played the last sample; out->rate is the DAC's rate read back before
 * it started. The buffer is handed to the card's DMA in place: it must be
 * 4-byte aligned, below 4 GiB, and unchanged until the call returns; each
 * descriptor covers physically contiguous pages (drv_virt_to_phys). 0, with
 * an "ac97: ..." line, when the engine does not finish in time. */
int ac97_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out);

#ifdef __cplusplus
}
#endif

#endif
