// tavrik_to_stereo16 in guard-page mode on every small record of every
// layout and rate path: the samples end right at a guard page (or start right
// after one), and the invariants of check_convert hold with no stray access.
// The named malformed shapes, refused records and huge inputs are rows of the
// case table (tests/cases), run there in guard-page mode.
#include <stdio.h>

#include <string>
#include <vector>

#include "hardening_support.h"

namespace {

using modhost::GuardedBuffer;
using modhost::GuardSide;

std::vector<uint8_t> pattern(uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// Every layout and rate path of the converter on every small data size, with
// the samples ending right at a guard page (and starting right after one):
// the invariants of check_convert, the exact frames at 44100 Hz, no fault.
TEST(RecordShapesSweep, SmallRecordsOfEveryLayoutAndRateStayInsideTheirSamples) {
  hardening::GuardedModule module;
  ASSERT_TRUE(module.ok());
  const uint32_t rates[] = {1000, 8000, 11025, 22050, 44100, 48000, 96000, 1000000};
  uint32_t cases = 0;
  for (uint16_t channels : {1, 2, 3}) {
    for (uint16_t bits : {8, 16}) {
      for (uint32_t rate : rates) {
        for (uint32_t size = 1; size <= 14; ++size) {
          for (GuardSide side : {GuardSide::kEnd, GuardSide::kStart}) {
            GuardedBuffer buffer(pattern(size), side);
            ASSERT_TRUE(buffer.ok());
            tavrik_info info = {TAVRIK_FMT_WAV, channels, rate, bits, buffer.data(), size, 0};
            std::string broken;
            modhost::Fault fault = modhost::run_catching_faults(
                [&] { broken = record_checks::check_convert(module.api(), module.heap(), info); });
            ++cases;
            ASSERT_TRUE(!fault.faulted && broken.empty())
                << channels << " ch, " << bits << "-bit, " << rate << " Hz, " << size
                << " bytes: " << (fault.faulted ? fault.describe() : broken);
          }
        }
      }
    }
  }
  printf("stereo16 sweep: %u records\n", cases);
}

}  // namespace
