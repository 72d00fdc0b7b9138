/*
 * Loads a tavrik module, binds its three entry points by prefixed name and wraps them for timed
 * runs. A failed load, lookup or call prints the reason and exits, so callers never handle errors.
 */
#include "tavrik_calls.h"

#include <stdio.h>
#include <stdlib.h>

#include <type_traits>

namespace bench {

TavrikModule::TavrikModule(const std::string &path, const std::string &prefix) {
  std::string error;
  module_ = modhost::Module::load_file(path, &error);
  if (!module_) {
    fprintf(stderr, "bench: %s\n", error.c_str());
    exit(1);
  }
  auto bind = [&](auto *slot, const char *name) {
    const std::string full = prefix + name;
    *slot = module_->get<std::remove_pointer_t<decltype(slot)>>(full);
    if (*slot == nullptr) {
      fprintf(stderr, "bench: %s does not export %s\n", path.c_str(), full.c_str());
      exit(1);
    }
  };
  bind(&open_, "tavrik_open");
  bind(&close_, "tavrik_close");
  bind(&to_stereo16_, "tavrik_to_stereo16");
  modhost::take_console();
}

uint32_t TavrikModule::to_stereo16(const tavrik_info &info) {
  // The previous buffer goes first; overwriting last_output_ would otherwise leak it.
  release_output();
  uint32_t bytes = 0;
  last_output_ = to_stereo16_(&info, &bytes);
  if (last_output_ == nullptr) {
    fprintf(stderr, "bench: tavrik_to_stereo16 refused the record\n");
    exit(1);
  }
  // A stereo 16-bit frame takes 2 channels * 2 bytes, so 4096 bytes make 1024 frames.
  return bytes / 4;
}

void TavrikModule::release_output() {
  modhost::host_kfree(last_output_);
  // Cleared so that the next conversion, which releases first, does not free the same block twice.
  last_output_ = nullptr;
}

uint32_t TavrikModule::open_close(const uint8_t *file, uint32_t size) {
  tavrik_info info{};
  const int32_t result = open_(file, size, &info);
  if (result != TAVRIK_OK) {
    fprintf(stderr, "bench: tavrik_open returned %d\n", result);
    exit(1);
  }
  // Read before close_, which gets the record's address and may change it.
  const uint32_t bytes = info.data_size;
  close_(&info);
  // tavrik_open prints its lines on every call; drop them as they come.
  modhost::take_console();
  return bytes;
}

}  // namespace bench
