/* Sound Blaster 16 (ISA, base port 0x220, 16-bit DMA channel 5) output. */
#ifndef TAVRIK_DRIVERS_SB16_H
#define TAVRIK_DRIVERS_SB16_H

#include <stdint.h>

#include "sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the DSP and sets the output rate to 44100 Hz, once per boot. 0,
 * with an "sb16: ..." line, when no SB16 DSP answers or the driver's bounce
 * buffer is out of the ISA DMA controller's reach. */
int sb16_init(void);

/* Plays bytes of 44100 Hz stereo s16 from stereo as single-cycle DMA
 * blocks, each copied into the driver's bounce buffer first (the caller's
 * buffer is never handed to DMA, so it may lie anywhere), returning when the
 * last block is done. 0, with an "sb16: ..." line, when a block does not
 * finish in time. */
int sb16_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out);

#ifdef __cplusplus
}
#endif

#endif
