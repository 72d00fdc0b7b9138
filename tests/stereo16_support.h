// Shared by the tavrik_to_stereo16 tests: a fixture holding the loaded
// tavrik.o, records built over test-owned sample buffers, and a call wrapper
// that hands back the output frames and releases the module's buffer.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "modhost.h"
#include "module_test.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "wav_builder.h"

namespace stereo16_test {

// One output frame, left and right.
struct StereoFrame {
  int16_t left;
  int16_t right;
  bool operator==(const StereoFrame &o) const { return left == o.left && right == o.right; }
};

inline std::ostream &operator<<(std::ostream &os, const StereoFrame &f) {
  return os << "(" << f.left << ", " << f.right << ")";
}

// Frames with both sides equal, the way mono results are written down.
inline std::vector<StereoFrame> same_sides(const std::vector<int16_t> &samples) {
  std::vector<StereoFrame> frames;
  for (int16_t s : samples) frames.push_back({s, s});
  return frames;
}

inline std::vector<uint8_t> bytes_of_s16(const std::vector<int16_t> &samples) {
  return testing_support::WavBuilder::s16_bytes(samples);
}

// A record over `bytes`, which must outlive it.
inline tavrik_info record(const std::vector<uint8_t> &bytes, uint16_t channels, uint32_t rate,
                          uint16_t bits) {
  tavrik_info info{};
  info.format = TAVRIK_FMT_WAV;
  info.channels = channels;
  info.sample_rate = rate;
  info.bits_per_sample = bits;
  info.data = bytes.data();
  info.data_size = static_cast<uint32_t>(bytes.size());
  return info;
}

// What one call returned: whether it gave a buffer, the size it stored and the
// frames (copied out, the module's buffer already released).
struct Conversion {
  bool ok = false;
  uint32_t out_size = 0;
  std::vector<StereoFrame> frames;
};

// The module under test: tavrik.o, or the object STEREO16_MODULE names (the
// build with the general loop only, whose paths the shipped module never
// takes for some rates).
inline std::string module_under_test() {
  const char *file = getenv("STEREO16_MODULE");
  return file != nullptr ? file : "tavrik.o";
}

class Stereo16Test : public ::testing::Test {
 protected:
  // Sentinel left in out_size so a refusal that writes it shows.
  static constexpr uint32_t kUntouched = 0xA5A5A5A5u;

  void SetUp() override {
    module_ = testing_support::load_module(module_under_test());
    ASSERT_TRUE(module_);
    modhost::TavrikExports api;
    std::string missing;
    ASSERT_TRUE(modhost::bind_tavrik_exports(*module_, &api, &missing)) << "no " << missing;
    to_stereo16_ = api.to_stereo16;
    modhost::reset_services();
  }

  Conversion convert(const tavrik_info &info) {
    Conversion result;
    result.out_size = kUntouched;
    int16_t *out = to_stereo16_(&info, &result.out_size);
    if (out == nullptr) return result;
    result.ok = true;
    const uint32_t frames = result.out_size / 4;
    for (uint32_t i = 0; i < frames; ++i) result.frames.push_back({out[2 * i], out[2 * i + 1]});
    modhost::host_kfree(out);
    return result;
  }

  testing_support::ScopedServiceModes modes_;  // restored after the module is unloaded
  std::unique_ptr<modhost::Module> module_;
  decltype(&tavrik_to_stereo16) to_stereo16_ = nullptr;
};

}  // namespace stereo16_test
