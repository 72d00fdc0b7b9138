#include "checks.h"

#include "host_shim.h"

namespace fuzz_checks {
namespace {

const record_checks::Api kApi = {tavrik_open, tavrik_close, tavrik_result_str, tavrik_format_name,
                                 tavrik_to_stereo16};

void require(const std::string &wrong) { SHIM_CHECK(wrong.empty(), "%s", wrong.c_str()); }

// Each input stands alone, so the heap forgets the addresses earlier inputs
// freed. That also leaves each execution with as many frees as mallocs:
// libFuzzer runs its full leak scan after any input that made more, and the
// growing set of freed addresses made every input one (half the run's time).
struct ForgetFreed {
  ~ForgetFreed() { shim::heap().freed.clear(); }
};

}  // namespace

void open_and_convert(const uint8_t *data, uint32_t size) {
  const ForgetFreed forget;
  record_checks::Heap heap(shim::heap());
  record_checks::OpenResult result;
  require(record_checks::check_open(kApi, heap, data, size, &result));
  if (result.kmalloc_calls != 0) {
    bool reached = false;
    require(record_checks::check_open_failing_at(kApi, heap, data, size, 1, result.code, &reached));
    SHIM_CHECK(reached, "the reader's kmalloc call was not made again");
  }
}

void convert(const tavrik_info &info) {
  const ForgetFreed forget;
  record_checks::Heap heap(shim::heap());
  require(record_checks::check_convert(kApi, heap, info));
}

}  // namespace fuzz_checks
