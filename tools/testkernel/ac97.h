// AC97 (Intel 82801AA, PCI 8086:2415) PCM output by bus-master DMA.
#pragma once

#include <stdint.h>

#include "sound_card.h"

namespace ac97 {

// Finds the controller and sets the codec up for 44100 Hz, once per boot.
// False, with a "ring0: ac97: ..." line, when the card is missing, not ready
// or refuses 44100 Hz.
bool init();

// Plays bytes of 44100 Hz stereo s16 from stereo (4-byte aligned), in place,
// and returns when the card has played the last sample; out->rate is the
// DAC's rate read back before it started. False, with a "ring0: ac97: ..."
// line, when the engine does not finish in time.
bool play(const int16_t *stereo, uint32_t bytes, sound_card::Playback *out);

}  // namespace ac97
