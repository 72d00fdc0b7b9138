// Sound Blaster 16 (ISA, base port 0x220, 16-bit DMA channel 5) output.
#pragma once

#include <stdint.h>

#include "sound_card.h"

namespace sb16 {

// Resets the DSP and sets the output rate to 44100 Hz, once per boot. False,
// with a "ring0: sb16: ..." line, when no SB16 DSP answers.
bool init();

// Plays bytes of 44100 Hz stereo s16 from stereo as single-cycle DMA blocks
// through a bounce buffer, returning when the last block is done. False,
// with a "ring0: sb16: ..." line, when a block does not finish in time.
bool play(const int16_t *stereo, uint32_t bytes, sound_card::Playback *out);

}  // namespace sb16
