/* High Definition Audio output: the controller found by its PCI class
 * (04h multimedia, 03h HD audio), verbs through the CORB and RIRB rings, the
 * codec's widget tree walked from its root to an output pin, and the
 * caller's buffer played in place by the first output stream. */
#ifndef TAVRIK_DRIVERS_HDA_H
#define TAVRIK_DRIVERS_HDA_H

#include <stdint.h>

#include "sound.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the controller, resets it, starts the command rings, walks each
 * codec for an output path and sets it up for 44100 Hz 16-bit stereo, once
 * per boot. 0, with a "hda: ..." line, when something is missing or does not
 * answer. */
int hda_init(void);

/* Plays bytes of 44100 Hz stereo s16 from stereo (whole frames) and returns
 * when the stream has played its last byte and is stopped; out->rate is the
 * rate of the converter's format as it reads back. The buffer is handed to
 * the controller's DMA in place, in pieces of contiguous physical pages
 * (drv_virt_to_phys), except for up to 127 bytes at its start that are
 * copied when it does not begin on a 128-byte boundary. It must not change
 * until the call returns. 0, with a "hda: ..." line, when the stream does
 * not finish in time or the buffer cannot be described. */
int hda_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out);

#ifdef __cplusplus
}
#endif

#endif
