// Hostile objects: the shipped modules truncated and with bytes changed at
// random (fixed seeds, so a failure repeats). Every outcome must be a clean
// link or a one-line refusal; a crash ends the test program. The objects are
// linked without running init_module: their code is not the loader's to vet.
#include <random>
#include <string>
#include <vector>

#include "le_bytes.h"
#include "module_test.h"

namespace {

constexpr int kRoundsPerObject = 20000;

// Values that hit bounds checks when written over a 32-bit field.
const uint32_t kEdgeValues[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};

std::vector<uint8_t> mutate(const std::vector<uint8_t> &original, std::mt19937 *rng) {
  std::vector<uint8_t> image = original;
  std::uniform_int_distribution<size_t> position(0, image.size() - 1);
  switch ((*rng)() % 4) {
    case 0:  // truncated anywhere
      image.resize(position(*rng));
      break;
    case 1:  // a few bits flipped
      for (uint32_t n = 1 + (*rng)() % 4; n > 0; --n) image[position(*rng)] ^= 1u << ((*rng)() % 8);
      break;
    case 2:  // a few bytes replaced
      for (uint32_t n = 1 + (*rng)() % 4; n > 0; --n) image[position(*rng)] = (*rng)() & 0xFF;
      break;
    default: {  // an aligned 32-bit field set to an edge value or the file size
      const size_t at = position(*rng) & ~size_t{3};
      uint32_t value =
          (*rng)() % 2 ? kEdgeValues[(*rng)() % 6] : static_cast<uint32_t>(image.size());
      testing_support::put_le(&image, at, value, 4);
      break;
    }
  }
  return image;
}

void hammer(const std::string &file, uint32_t seed) {
  std::vector<uint8_t> original;
  std::string error;
  ASSERT_TRUE(modhost::read_file(testing_support::module_path(file), &original, &error)) << error;
  ASSERT_TRUE(modhost::Module::link_image(original, file, &error)) << "unchanged: " << error;
  std::mt19937 rng(seed);
  int linked = 0;
  for (int round = 0; round < kRoundsPerObject; ++round) {
    const std::vector<uint8_t> image = mutate(original, &rng);
    error.clear();
    auto module = modhost::Module::link_image(image, file, &error);
    if (module) {
      ++linked;
      continue;
    }
    ASSERT_FALSE(error.empty()) << file << " round " << round << ": refused without a reason";
    ASSERT_EQ(error.find('\n'), std::string::npos) << file << " round " << round << ": " << error;
  }
  // Both outcomes must occur, or the mutations missed the structure.
  EXPECT_GT(linked, 0) << file;
  EXPECT_LT(linked, kRoundsPerObject) << file;
}

TEST(LoaderHostileInput, MutatedDebugObject) { hammer("debug.o", 1); }

TEST(LoaderHostileInput, MutatedAudioObject) { hammer("tavrik.o", 2); }

TEST(LoaderHostileInput, EveryTruncationOfTheDebugObjectIsRefused) {
  std::vector<uint8_t> original;
  std::string error;
  ASSERT_TRUE(modhost::read_file(testing_support::module_path("debug.o"), &original, &error));
  for (size_t length = 0; length < original.size(); ++length) {
    const std::vector<uint8_t> image(original.begin(), original.begin() + length);
    error.clear();
    // The section table sits at the end, so any cut loses part of it.
    EXPECT_FALSE(modhost::Module::link_image(image, "debug.o", &error)) << "length " << length;
    EXPECT_FALSE(error.empty()) << "length " << length;
  }
}

}  // namespace
