// Variants of a RIFF file for replaying through the shipped module: cuts,
// rewritten chunk sizes and "fmt " fields at the offsets where a chunk walk
// really finds them, and seeded random byte changes.
#pragma once

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

namespace hardening {

struct Mutation {
  std::string name;  // what was changed, enough to rebuild the case
  std::vector<uint8_t> bytes;
};

// Offsets of the chunk headers met walking from offset 12 as a RIFF reader
// does (size field, body, pad byte); the first 20 and the last 4 of them.
std::vector<uint32_t> chunk_header_offsets(const std::vector<uint8_t> &bytes);

// Every cut of a file of up to 256 bytes; for a larger one, the cuts within
// 12 bytes after each chunk header and the last 16 cuts.
std::vector<Mutation> truncations(const std::vector<uint8_t> &bytes);

// Each chunk's size field set to each edge value (0, odd, 16, near and past
// the bytes left, near 2^31 and 2^32).
std::vector<Mutation> chunk_size_rewrites(const std::vector<uint8_t> &bytes);

// AudioFormat, NumChannels, SampleRate and BitsPerSample of each "fmt " chunk
// set to each edge value of their field.
std::vector<Mutation> fmt_field_rewrites(const std::vector<uint8_t> &bytes);

// count random variants: byte changes, a size field set to a random value,
// a random cut, or a chunk header copied elsewhere.
std::vector<Mutation> random_mutations(const std::vector<uint8_t> &bytes, std::mt19937 *rng,
                                       uint32_t count);

}  // namespace hardening
