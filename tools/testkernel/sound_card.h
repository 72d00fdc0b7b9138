// What the sound card drivers share: the form of a stream they play
// (interleaved stereo, signed 16-bit little-endian, 44100 frames per
// second), what they report about one playback, and waiting on the 1000 Hz
// tick with hlt instead of a busy poll.
#pragma once

#include <stdint.h>

#include "pit.h"

namespace sound_card {

// The card the play case plays on (kernel command line play=ac97|sb16|hda).
enum class Card { kNone, kAc97, kSb16, kHda };

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;  // left then right, 16 bits each

struct Playback {
  uint32_t rate;        // the rate the card was set to, as it reads back (0: it cannot say)
  uint32_t blocks;      // DMA blocks or descriptors the stream took
  uint32_t start_tick;  // when the card started, and when it reported the last block done
  uint32_t end_tick;
};

// Sleeps tick by tick until ready() holds; false after ms ticks without.
template <typename Ready>
bool wait_for(Ready ready, uint32_t ms) {
  const uint32_t start = pit::ticks();
  while (!ready()) {
    if (pit::ticks() - start > ms) return false;
    pit::wait_for_interrupt();
  }
  return true;
}

// How long a stream of this many bytes lasts, in ms, rounded up; drivers
// give the card this long and a second more before calling it hung.
inline uint32_t duration_ms(uint32_t bytes) {
  return static_cast<uint32_t>((uint64_t{bytes / kFrameBytes} * 1000 + kRate - 1) / kRate);
}

}  // namespace sound_card
