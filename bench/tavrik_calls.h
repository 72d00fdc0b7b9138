// A build of tavrik.o (the shipped one, its general-loop build or the
// baseline), loaded through the stand-in host, and the calls the benchmark
// times.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "modhost.h"
#include "tavrik.h"

namespace bench {

class TavrikModule {
 public:
  // Loads the module and binds prefix + "tavrik_open" etc. (the baseline's
  // exports are renamed), or exits with the reason.
  explicit TavrikModule(const std::string &path, const std::string &prefix = "");

  // One conversion; returns the output frames. The output buffer is kept
  // until the next call or release_output(), so a timed loop pays for one
  // kmalloc and one kfree per call.
  uint32_t to_stereo16(const tavrik_info &info);
  // The output of the last conversion, until the next call or release_output().
  const int16_t *output() const { return last_output_; }
  void release_output();
  // One conversion whose output is released at once, as the timed runs make
  // it: every module converting the same record then writes to the same heap
  // block, so two modules' times are not told apart by where their output
  // lies (its offset from the input, its pages), only by their code.
  void convert_and_release(const tavrik_info &info) {
    to_stereo16(info);
    release_output();
  }

  // tavrik_open then tavrik_close on a whole file; returns the converted
  // sample bytes the record held.
  uint32_t open_close(const uint8_t *file, uint32_t size);

 private:
  std::unique_ptr<modhost::Module> module_;
  decltype(&tavrik_open) open_ = nullptr;
  decltype(&tavrik_close) close_ = nullptr;
  decltype(&tavrik_to_stereo16) to_stereo16_ = nullptr;
  int16_t *last_output_ = nullptr;
};

}  // namespace bench
