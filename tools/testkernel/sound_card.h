// The card the play case plays on (kernel command line play=ac97|sb16|hda);
// the drivers themselves are C (drivers/).
#pragma once

namespace sound_card {

enum class Card { kNone, kAc97, kSb16, kHda };

}  // namespace sound_card
