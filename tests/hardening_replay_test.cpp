// Replays the fuzz corpus and the WAV fixtures, plus cut, rewritten and
// randomly changed variants of each, through the shipped tavrik.o in
// guard-page mode: every case must keep the record invariants, convert on
// success, leave no block behind and never touch a byte outside its buffers.
//
// TAVRIK_HARDENING_SEED changes the random variants (the seed is printed);
// TAVRIK_HARDENING_RANDOM sets how many there are per file.
#include <random>

#include "hardening_corpus.h"
#include "hardening_mutations.h"
#include "hardening_support.h"

namespace {

using hardening::Mutation;
using modhost::GuardSide;

constexpr uint32_t kDefaultSeed = 20261222;
constexpr uint32_t kDefaultRandomPerFile = 1000;

class Replay : public ::testing::Test {
 protected:
  // Runs one case against the end guard (and every fourth one against the
  // start guard too); false after the first failure, which is reported.
  bool run(const std::string &file, const Mutation &m) {
    const GuardSide sides[] = {GuardSide::kEnd, GuardSide::kStart};
    const int count = cases_ % 4 == 0 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      ++cases_;
      hardening::Outcome outcome =
          hardening::run_guarded(m.bytes, sides[i], [&](const uint8_t *data, uint32_t size) {
            record_checks::OpenResult result;
            std::string broken =
                record_checks::check_open(module_.api(), module_.heap(), data, size, &result);
            if (result.stereo.converted) ++converted_;
            return broken;
          });
      if (!outcome.ok()) {
        ADD_FAILURE() << file << ", " << m.name << " (" << m.bytes.size() << " bytes, "
                      << (sides[i] == GuardSide::kEnd ? "end" : "start")
                      << " guard): " << outcome.describe();
        return false;
      }
    }
    return true;
  }

  void TearDown() override {
    printf("replay: %u cases through tavrik.o, %u converted to stereo\n", cases_, converted_);
  }

  hardening::GuardedModule module_;
  uint32_t cases_ = 0;
  uint32_t converted_ = 0;
};

TEST_F(Replay, CorpusAndVariantsKeepTheInvariantsInGuardPageMode) {
  ASSERT_TRUE(module_.ok());
  const std::vector<hardening::CorpusFile> corpus = hardening::load_corpus();
  ASSERT_FALSE(corpus.empty()) << "no corpus files found";
  const uint32_t seed = hardening::seed_from_env("TAVRIK_HARDENING_SEED", kDefaultSeed);
  const uint32_t random_per_file =
      hardening::count_from_env("TAVRIK_HARDENING_RANDOM", kDefaultRandomPerFile);

  for (size_t f = 0; f < corpus.size(); ++f) {
    const hardening::CorpusFile &file = corpus[f];
    std::mt19937 rng(seed + static_cast<uint32_t>(f));
    std::vector<Mutation> cases = {{"as is", file.bytes}};
    for (auto *make :
         {hardening::truncations, hardening::chunk_size_rewrites, hardening::fmt_field_rewrites}) {
      for (Mutation &m : make(file.bytes)) cases.push_back(std::move(m));
    }
    for (Mutation &m : hardening::random_mutations(file.bytes, &rng, random_per_file)) {
      cases.push_back(std::move(m));
    }
    for (const Mutation &m : cases) {
      if (!run(file.name, m)) return;
    }
  }
  EXPECT_GT(converted_, 0u) << "no case reached tavrik_to_stereo16";
}

}  // namespace
