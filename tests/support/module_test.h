// Shared helpers for tests that load the shipped module objects.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "modhost.h"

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

// Loads the shipped <file> with fresh services; fails the test when it cannot.
inline std::unique_ptr<modhost::Module> load_module(const std::string &file) {
  modhost::reset_services();
  std::string error;
  auto module = modhost::Module::load_file(module_path(file), &error);
  EXPECT_TRUE(module) << file << ": " << error;
  return module;
}

}  // namespace testing_support
