// tavrik_to_stereo16: a parsed 8/16-bit record to interleaved stereo signed
// 16-bit at 44100 Hz, by linear interpolation in 16.16 fixed point. Integer
// arithmetic only; one allocation; nothing printed.
//
// This file checks the record, works out the sizes and the step (the only two
// 64-bit divisions, none at 44100 Hz), allocates, and hands the frames to the
// loop that fits the rate and the layout. Every loop gives the same frames,
// bit for bit, as the plain per-frame definition at the top of
// stereo16_stepping.h.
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
// Half the output rate: exactly two output frames per input frame.
constexpr uint32_t kDoublingRate = 22050;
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

// The module's general build (tavrik_general.o, modules/tavrik/CMakeLists.txt)
// defines this, so that every rate goes through the general stepping loop:
// the benchmark times each specialised loop against it, and the reference
// test checks that loop on the rates the shipped module sends elsewhere.
#ifdef TAVRIK_STEREO16_GENERAL_ONLY
constexpr bool kSpecialisedLoops = false;
#else
constexpr bool kSpecialisedLoops = true;
#endif

template <class Layout>
void convert(const Layout &layout, const Plan &plan, uint32_t *out) {
  if (kSpecialisedLoops && plan.rate == kOutputRate) {
    convert_unit_rate(layout, plan.in, plan.in_frames, out);
  } else if (kSpecialisedLoops && plan.rate == kDoublingRate) {
    convert_doubling(layout, plan.in, plan.in_frames, out);
  } else if (kSpecialisedLoops && plan.rate == kQuarterRate) {
    convert_quarter_rate(layout, plan.in, plan.in_frames, static_cast<uint32_t>(plan.step),
                         plan.out_frames, out);
  } else if (kSpecialisedLoops && plan.rate == kSpreadRate8000) {
    convert_spreading_8000(layout, plan.in, plan.in_frames, static_cast<uint32_t>(plan.step),
                           plan.out_frames, out);
  } else if (kSpecialisedLoops && plan.step < kOneFrame) {
    convert_spreading(layout, plan.in, plan.in_frames, static_cast<uint32_t>(plan.step),
                      plan.out_frames, out);
  } else {
    convert_stepped(layout, plan.in, plan.in_frames, plan.step, plan.out_frames, out);
  }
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
