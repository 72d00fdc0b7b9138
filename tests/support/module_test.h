// Shared helpers for tests that load the shipped module objects.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "modhost.h"
#include "tracked_heap.h"

namespace testing_support {

// TAVRIK_MODULE_DIR points the tests at another build of the same objects
// (the clang variant); by default they load what this build ships.
inline std::string module_path(const std::string &file) {
  const char *dir = getenv("TAVRIK_MODULE_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : MODULE_DIR) + "/" + file;
}

inline std::string data_path(const std::string &file) {
  return std::string(TEST_DATA_DIR) + "/" + file;
}

// An object built from tests/loader_fixtures.
inline std::string loader_fixture_path(const std::string &file) {
  return std::string(TEST_BUILD_DIR) + "/loader_fixtures/" + file;
}

// Puts every service mode back as it was when the scope began, however the
// test ends (a failed assertion included): abort mode, console echo, guard
// pages, the fresh-block fill, the quarantine and the largest block; failure injection ends.
class ScopedServiceModes {
 public:
  ScopedServiceModes()
      : abort_(modhost::abort_mode()),
        echo_(modhost::console_echo()),
        guard_(modhost::module_heap().guard),
        fresh_fill_(modhost::module_heap().fresh_fill),
        quarantine_(modhost::module_heap().quarantine),
        largest_block_(modhost::module_heap().largest_block) {}
  ~ScopedServiceModes() {
    modhost::set_abort_mode(abort_);
    modhost::set_console_echo(echo_);
    modhost::set_guard_pages(guard_);
    modhost::set_fresh_fill(fresh_fill_);
    modhost::set_quarantine(quarantine_);
    modhost::module_heap().largest_block = largest_block_;
    modhost::fail_kmalloc_at(0);
    modhost::fail_all_kmalloc(false);
  }
  ScopedServiceModes(const ScopedServiceModes &) = delete;
  ScopedServiceModes &operator=(const ScopedServiceModes &) = delete;

 private:
  modhost::AbortMode abort_;
  bool echo_;
  bool guard_;
  bool fresh_fill_;
  bool quarantine_;
  uint32_t largest_block_;
};

// Loads the shipped <file> with fresh services; fails the test when it cannot.
inline std::unique_ptr<modhost::Module> load_module(const std::string &file) {
  modhost::reset_services();
  std::string error;
  auto module = modhost::Module::load_file(module_path(file), &error);
  EXPECT_TRUE(module) << file << ": " << error;
  return module;
}

}  // namespace testing_support
