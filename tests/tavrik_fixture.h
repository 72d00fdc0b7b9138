// A test fixture that loads the shipped tavrik.o through the stand-in host and
// resolves its exported functions, plus helpers for records and console
// output shared by the tavrik and WAV tests.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "modhost.h"
#include "module_test.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "wav_builder.h"

namespace testing_support {

// Byte pattern records are filled with before a call, so "left untouched"
// and "cleared" can be told apart.
constexpr uint8_t kSentinelByte = 0xCD;

inline tavrik_info sentinel_record() {
  tavrik_info info;
  memset(&info, kSentinelByte, sizeof info);
  return info;
}

inline bool same_bytes(const tavrik_info &a, const tavrik_info &b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

inline bool all_zero(const tavrik_info &info) {
  tavrik_info zero;
  memset(&zero, 0, sizeof zero);
  return same_bytes(info, zero);
}

class TavrikTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = load_module("tavrik.o");
    ASSERT_TRUE(module_);
    modhost::TavrikExports api;
    std::string missing;
    ASSERT_TRUE(modhost::bind_tavrik_exports(*module_, &api, &missing)) << "no " << missing;
    open_ = api.open;
    close_ = api.close;
    result_str_ = api.result_str;
    format_name_ = api.format_name;
    live_at_start_ = modhost::heap_stats().live_blocks;
    modhost::take_console();
    modhost::reset_counts();
  }

  void TearDown() override {
    modhost::fail_kmalloc_at(0);  // before cleanup_module runs
    module_.reset();
    EXPECT_TRUE(modhost::take_heap_errors().empty());
  }

  // tavrik_open over bytes; returns the code, the console lines it printed
  // land in *lines.
  int32_t open(const std::vector<uint8_t> &bytes, tavrik_info *info,
               std::vector<std::string> *lines) {
    const int32_t code = open_(bytes.data(), static_cast<uint32_t>(bytes.size()), info);
    *lines = modhost::take_console();
    return code;
  }

  // Blocks allocated during the test and not yet released.
  uint32_t blocks_left() const { return modhost::heap_stats().live_blocks - live_at_start_; }

  ScopedServiceModes modes_;
  std::unique_ptr<modhost::Module> module_;
  decltype(&tavrik_open) open_ = nullptr;
  decltype(&tavrik_close) close_ = nullptr;
  decltype(&tavrik_result_str) result_str_ = nullptr;
  decltype(&tavrik_format_name) format_name_ = nullptr;
  uint32_t live_at_start_ = 0;
};

}  // namespace testing_support
