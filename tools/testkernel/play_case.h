// The module used end to end by kernel code: each WAV file is opened,
// converted to 44100 Hz stereo s16, played on a sound card straight from
// the buffer the module returned, freed and closed.
#pragma once

#include "boot_info.h"
#include "sound_card.h"

namespace play_case {

// Plays every WAV boot module on card, one after the other; a file the
// module refuses makes the verdict refused, a playback that fails or runs at
// the wrong speed makes it fail.
void run(const boot_info::BootInfo &boot, bool have_parser, sound_card::Card card);

}  // namespace play_case
