// The copy loops: 44100 Hz input, one output frame per input frame and no
// interpolation, so a pure reformatting: stereo 16-bit a word copy, mono
// 16-bit a duplication, the other layouts frame by frame. Included by
// stereo16.cpp only.
#pragma once

#include <stdint.h>

#include "stereo16_layouts.h"
#include "stereo16_samples.h"

namespace {

template <class Layout>
void convert_copy(const Layout &layout, const uint8_t *in, uint32_t frames, uint32_t *out) {
  for (uint32_t i = 0; i < frames; ++i, in += layout.stride) {
    store32(out + i, frame_word<Layout>(layout.read(in)));
  }
}

// memcpy is no host service, so the copy is the processor's own string move
// of 32-bit words, a general-register instruction.
inline void convert_copy_stereo16(const uint8_t *in, uint32_t words, uint32_t *out) {
  asm volatile("rep movsl" : "+S"(in), "+D"(out), "+c"(words) : : "memory");
}

// Each mono sample becomes a frame holding it twice; two samples per load.
inline void convert_copy_mono16(const uint8_t *in, uint32_t frames, uint32_t *out) {
  uint32_t i = 0;
  for (; frames - i >= 2; i += 2) {
    const uint32_t two = load32(in + i * 2);
    store32(out + i, both_halves(two & 0xFFFF));
    store32(out + i + 1, pack_high_same(two));
  }
  if (i < frames) store32(out + i, both_halves(load16(in + i * 2)));
}

}  // namespace
