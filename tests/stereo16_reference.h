// The conversion written the plain way (stereo_plan.h: 64-bit position, both
// neighbours clamped on every frame, the product in signed 64 bits and C
// division, which truncates toward zero), to hold the module's loops against.
#pragma once

#include <stdint.h>

#include <vector>

#include "stereo16_support.h"
#include "stereo_plan.h"

namespace stereo16_test {

// Frames of the conversion, or false where the record is refused.
inline bool reference_stereo16(const tavrik_info &info, std::vector<StereoFrame> *out) {
  const stereo_plan::Plan plan = stereo_plan::plan(info);
  if (plan.refused) return false;
  const uint64_t step = stereo_plan::step_of(info);
  out->clear();
  for (uint64_t i = 0; i < plan.out_frames; ++i) {
    const stereo_plan::Frame frame = stereo_plan::expected_frame(info, plan, step, i);
    out->push_back({static_cast<int16_t>(frame.left), static_cast<int16_t>(frame.right)});
  }
  return true;
}

}  // namespace stereo16_test
