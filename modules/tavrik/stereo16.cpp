// tavrik_to_stereo16: a parsed 8/16-bit record to interleaved stereo signed
// 16-bit at 44100 Hz, by linear interpolation in 16.16 fixed point. Integer
// arithmetic only; one allocation; nothing printed.
//
// This file checks the record, works out the sizes and the step (the only two
// 64-bit divisions, none at 44100 Hz), allocates, and hands the frames to the
// loop that fits the rate and the layout (convert, below: the map of the
// loops). Every loop gives the same frames, bit for bit, as the plain
// per-frame definition at the top of stereo16_stepping.h.
#include <stddef.h>
#include <stdint.h>

#include "host.h"
#include "stereo16_copy.h"
#include "stereo16_doubling.h"
#include "stereo16_layouts.h"
#include "stereo16_quartering.h"
#include "stereo16_spreading.h"
#include "stereo16_spreading_8000.h"
#include "stereo16_stepping.h"
#include "tavrik.h"

namespace {

constexpr uint32_t kOutputRate = TAVRIK_OUTPUT_RATE;
// The largest frame count whose byte size (4 bytes a frame) fits 32 bits.
constexpr uint64_t kMaxOutFrames = 0x3FFFFFFF;
constexpr uint32_t kOutFrameBytes = 4;

struct Plan {
  const uint8_t *in;
  uint32_t in_frames;
  uint32_t out_frames;
  uint64_t step;
  uint32_t rate;
};

// Refusals of the record itself; false means return null.
bool plan_conversion(const tavrik_info *info, Plan *plan) {
  if (info->data == nullptr || info->data_size == 0 || info->channels == 0 ||
      info->sample_rate == 0) {
    return false;
  }
  if (info->bits_per_sample != 8 && info->bits_per_sample != 16) return false;
  const uint32_t frame_bytes = uint32_t{info->channels} * (info->bits_per_sample / 8u);
  const uint32_t in_frames = info->data_size / frame_bytes;
  if (in_frames == 0) return false;

  uint64_t out_frames = in_frames;
  uint64_t step = kOneFrame;  // one input frame per output frame
  if (info->sample_rate != kOutputRate) {
    out_frames = uint64_t{in_frames} * kOutputRate / info->sample_rate;
    if (out_frames == 0) out_frames = 1;
    step = (uint64_t{info->sample_rate} << kFractionBits) / kOutputRate;
  }
  if (out_frames > kMaxOutFrames) return false;

  *plan = {info->data, in_frames, static_cast<uint32_t>(out_frames), step, info->sample_rate};
  return true;
}

// The build's loops, chosen here only. The general build (tavrik_general.o,
// modules/tavrik/CMakeLists.txt) takes every record through the C++ stepping
// loop: the benchmark times each other loop against it, and the reference
// test checks that loop on the rates the shipped module sends elsewhere. The
// assembly loops address with 32-bit registers, so they are in i386 builds
// only (the native fuzz build of these sources keeps the C++ loops).
#ifdef TAVRIK_STEREO16_GENERAL_ONLY
constexpr bool kSpecialLoops = false;
#else
constexpr bool kSpecialLoops = true;
#endif
#ifdef __i386__
constexpr bool kAsmLoops = kSpecialLoops;
#else
constexpr bool kAsmLoops = false;
#endif

template <class Layout, class Other>
constexpr bool kIs = __is_same(Layout, Other);

// The map: which loop serves which record. Every loop takes any start
// address; the 8-bit first-channel layouts tell mono (stride 1) at run time.
//
//   rate      layout                loop                          header
//   44100     stereo 16-bit         rep movsl                     copy
//             mono 16-bit           duplication                   copy
//             any other             frame by frame                copy
//   22050     mono 16-bit           turns of four in asm          doubling
//             any other             frame by frame                doubling
//   11025     mono 8-bit            turns of four in asm          quartering
//             8-bit first channel   frame by frame                quartering
//   8000      mono 16-bit           frames from the top down      spreading_8000
//   < 44100   any other             frame by frame                spreading
//   48000     mono, stereo 16-bit   runs of 11 or 12 in asm       stepping
//   any       any                   chunks                        stepping
template <class Layout>
void convert(const Layout &layout, const Plan &plan, uint32_t *out) {
  const uint8_t *const in = plan.in;
  const uint32_t frames = plan.in_frames;
  const auto step = static_cast<uint32_t>(plan.step);  // for the steps below one frame
  if (kSpecialLoops && plan.rate == kOutputRate) {
    if constexpr (kIs<Layout, Stereo16>) {
      return convert_copy_stereo16(in, frames, out);
    } else if constexpr (kIs<Layout, Mono16>) {
      return convert_copy_mono16(in, frames, out);
    } else {
      return convert_copy(layout, in, frames, out);
    }
  }
  if (kSpecialLoops && plan.rate == kDoublingRate) {
    if constexpr (kAsmLoops && kIs<Layout, Mono16>) {
      return convert_doubling_mono16(layout, in, frames, out);
    } else {
      return convert_doubling(layout, in, frames, out);
    }
  }
  if constexpr (kIs<Layout, FirstOf8>) {
    if (kSpecialLoops && plan.rate == kQuarteringRate) {
      if (kAsmLoops && layout.stride == 1) return convert_quartering_mono8(layout, in, frames, out);
      return convert_quartering(layout, in, frames, out);
    }
  }
  if constexpr (kIs<Layout, Mono16>) {
    if (kSpecialLoops && plan.rate == kSpreading8000Rate) {
      return convert_spreading_8000(layout, in, frames, step, plan.out_frames, out);
    }
  }
  if (kSpecialLoops && plan.step < kOneFrame) {
    return convert_spreading(layout, in, frames, step, plan.out_frames, out);
  }
  if constexpr (kAsmLoops && (kIs<Layout, Mono16> || kIs<Layout, Stereo16>)) {
    if (plan.rate == kRunsRate) {
      return convert_stepping<true>(layout, in, frames, plan.step, plan.out_frames, out);
    }
  }
  convert_stepping<false>(layout, in, frames, plan.step, plan.out_frames, out);
}

void convert_record(const tavrik_info *info, const Plan &plan, uint32_t *out) {
  const uint32_t channels = info->channels;
  if (info->bits_per_sample == 16) {
    if (channels == 1) return convert(Mono16{}, plan, out);
    if (channels == 2) return convert(Stereo16{}, plan, out);
    return convert(FirstOf16{{channels * 2}}, plan, out);
  }
  if (channels == 1) return convert(FirstOf8{{1}}, plan, out);
  if (channels == 2) return convert(Stereo8{}, plan, out);
  convert(FirstOf8{{channels}}, plan, out);
}

}  // namespace

int16_t *tavrik_to_stereo16(const tavrik_info *info, uint32_t *out_size) {
  if (info == nullptr || out_size == nullptr) return nullptr;
  Plan plan;
  if (!plan_conversion(info, &plan)) return nullptr;

  const uint32_t bytes = plan.out_frames * kOutFrameBytes;
  auto *out = static_cast<uint32_t *>(kmalloc(bytes));
  if (out == nullptr) return nullptr;

  convert_record(info, plan, out);
  *out_size = bytes;
  return reinterpret_cast<int16_t *>(out);
}
