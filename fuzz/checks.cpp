#include "checks.h"

#include "host_shim.h"

namespace fuzz_checks {
namespace {

class ShimHeap : public record_checks::Heap {
 public:
  std::vector<uint32_t> live_sizes() override { return shim::live_sizes(); }
  bool is_block(const void *p, uint32_t size) override { return shim::is_block(p, size); }
  uint32_t calls() override { return shim::calls(); }
  uint32_t refused() override { return shim::refused(); }
  void restart(uint32_t fail_at) override { shim::fail_kmalloc_at(fail_at); }
  void release(void *block) override { shim_kfree(block); }
};

const record_checks::Api kApi = {tavrik_open, tavrik_close, tavrik_to_stereo16};

void require(const std::string &wrong) { SHIM_CHECK(wrong.empty(), "%s", wrong.c_str()); }

}  // namespace

void open_and_convert(const uint8_t *data, uint32_t size) {
  ShimHeap heap;
  record_checks::OpenResult result;
  require(record_checks::check_open(kApi, heap, data, size, &result));
  if (result.kmalloc_calls != 0) {
    bool reached = false;
    require(record_checks::check_open_failing_at(kApi, heap, data, size, 1, result.code, &reached));
    SHIM_CHECK(reached, "the reader's kmalloc call was not made again");
  }
}

void convert(const tavrik_info &info) {
  ShimHeap heap;
  require(record_checks::check_convert(kApi, heap, info));
}

}  // namespace fuzz_checks
