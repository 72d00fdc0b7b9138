// Every kmalloc call the shipped tavrik.o makes can fail: for each file (the
// fuzz seeds, tests/data and the builder-made files below) tavrik_open is run
// with its 1st, 2nd, ... kmalloc refused until a run finishes without reaching
// the refused call, and so is tavrik_to_stereo16 on each parsed record. A
// refused call must give 9 (with the record still borrowing) or, for the
// converter, null with out_size untouched; no run may leave a block behind.
// All runs are in guard-page mode.
#include "hardening_corpus.h"
#include "hardening_support.h"
#include "wav_builder.h"

namespace {

using hardening::CorpusFile;
using modhost::GuardSide;

// A sweep ends here at the latest; the module allocates at most once per call.
constexpr uint32_t kMaxSweep = 16;

using testing_support::WavBuilder;

// Builder-made files for the encodings that allocate (8-bit PCM, 32-bit
// float, the extensible form with 8 bits) and for ones that borrow (16-bit
// PCM), at rates that make the converter interpolate or copy.
std::vector<CorpusFile> built_files() {
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 64; ++i) ramp.push_back(static_cast<uint8_t>(i * 4));
  return {
      {"built/pcm8_mono_8000", WavBuilder().fmt(1, 1, 8000, 8).data(ramp).bytes()},
      {"built/pcm8_stereo_44100", WavBuilder().fmt(1, 2, 44100, 8).data(ramp).bytes()},
      {"built/extensible8_stereo_48000", WavBuilder().fmt(0xFFFE, 2, 48000, 8).data(ramp).bytes()},
      {"built/float32_mono_22050",
       WavBuilder().fmt(3, 1, 22050, 32).data_f32({0.5f, -0.25f, 1.5f, -2.0f, 0.0f}).bytes()},
      {"built/float32_three_bytes", WavBuilder().fmt(3, 1, 22050, 32).data({1, 2, 3}).bytes()},
      {"built/pcm16_stereo_11025",
       WavBuilder().fmt(1, 2, 11025, 16).data_s16({-32768, 32767, 0, -1, 1000, -1000}).bytes()},
      {"built/pcm16_mono_44100", WavBuilder().fmt(1, 1, 44100, 16).data_s16({1, 2, 3}).bytes()},
  };
}

std::vector<CorpusFile> table() {
  std::vector<CorpusFile> files = hardening::load_corpus();
  for (CorpusFile &file : built_files()) files.push_back(std::move(file));
  return files;
}

class AllocationSweep : public ::testing::Test {
 protected:
  // tavrik_open with its n-th kmalloc refused, for n = 1, 2, ... while the
  // refusal is reached. Returns the code of the run with memory.
  void sweep_open(const CorpusFile &file) {
    int32_t code_with_memory = -1;
    hardening::Outcome first = hardening::run_guarded(
        file.bytes, GuardSide::kEnd, [&](const uint8_t *data, uint32_t size) {
          record_checks::OpenResult result;
          std::string broken =
              record_checks::check_open(module_.api(), module_.heap(), data, size, &result);
          code_with_memory = result.code;
          return broken;
        });
    ASSERT_TRUE(first.ok()) << file.name << " with memory: " << first.describe();
    for (uint32_t n = 1; n <= kMaxSweep; ++n) {
      bool reached = false;
      hardening::Outcome run = hardening::run_guarded(
          file.bytes, GuardSide::kEnd, [&](const uint8_t *data, uint32_t size) {
            return record_checks::check_open_failing_at(module_.api(), module_.heap(), data, size,
                                                        n, code_with_memory, &reached);
          });
      ++runs_;
      ASSERT_TRUE(run.ok()) << file.name << ", kmalloc call " << n
                            << " refused: " << run.describe();
      if (!reached) return;
    }
    FAIL() << file.name << ": still allocating after " << kMaxSweep << " calls";
  }

  // tavrik_to_stereo16 on the parsed file with its n-th kmalloc refused.
  void sweep_convert(const CorpusFile &file) {
    hardening::Outcome outcome = hardening::run_guarded(
        file.bytes, GuardSide::kEnd, [&](const uint8_t *data, uint32_t size) -> std::string {
          tavrik_info info = {};
          if (module_.api().open(data, size, &info) != TAVRIK_OK) return "";
          std::string broken;
          for (uint32_t n = 1; n <= kMaxSweep && broken.empty(); ++n) {
            bool reached = false;
            broken = record_checks::check_convert_failing_at(module_.api(), module_.heap(), info, n,
                                                             &reached);
            ++runs_;
            if (!reached) break;
          }
          module_.api().close(&info);
          if (broken.empty() && !module_.heap().live_sizes().empty()) broken = "blocks left";
          return broken;
        });
    ASSERT_TRUE(outcome.ok()) << file.name << ": " << outcome.describe();
  }

  void TearDown() override { printf("allocation sweep: %u runs\n", runs_); }

  hardening::GuardedModule module_;
  uint32_t runs_ = 0;
};

TEST_F(AllocationSweep, EveryKmallocOfOpenAndConvertMayFail) {
  ASSERT_TRUE(module_.ok());
  const std::vector<CorpusFile> files = table();
  for (const CorpusFile &file : files) {
    sweep_open(file);
    sweep_convert(file);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
