/*
 * Builds named variants of a RIFF file, each a full copy of the input with one kind of change. The
 * chunk walk supplies the header offsets that the size, field and larger-file cut builders aim at,
 * and the random builder draws from the same offsets. Nothing is kept between calls except a
 * constant table of field values, so the output depends only on the bytes and, for random
 * variants, on the generator's state.
 */
#include "hardening_mutations.h"

#include <string.h>

#include "le_bytes.h"

namespace hardening {
namespace {

constexpr uint32_t kFirstChunk = 12;
constexpr uint32_t kChunkHeader = 8;
// Together with the tail limit this bounds the work per file: at most 24 headers, so 24 * 19 = 456
// size rewrites.
constexpr size_t kHeadHeaders = 20;
constexpr size_t kTailHeaders = 4;
constexpr size_t kCutEverySize = 256;
constexpr uint32_t kCutsAfterHeader = 12;
constexpr uint32_t kLastCuts = 16;

// "fmt " body fields: offset and width.
struct Field {
  const char *name;
  uint32_t offset;
  uint32_t width;
  std::vector<uint32_t> values;
};

const std::vector<Field> &fmt_fields() {
  static const std::vector<Field> fields = {
      {"format", 0, 2, {0, 1, 2, 3, 6, 7, 0xFFFE, 0xFFFF}},
      {"channels", 2, 2, {0, 1, 2, 3, 8, 0xFFFF}},
      {"rate", 4, 4, {0, 1, 3, 8000, 44100, 48000, 0x7FFFFFFF, 0xFFFFFFFF}},
      {"bits", 14, 2, {0, 1, 4, 7, 8, 12, 16, 24, 32, 64, 65, 0xFFFF}},
  };
  return fields;
}

uint32_t read32(const std::vector<uint8_t> &bytes, uint32_t at) {
  return testing_support::get_le(bytes, at, 4);
}

void write_le(std::vector<uint8_t> *bytes, uint32_t at, uint32_t width, uint32_t value) {
  testing_support::put_le(bytes, at, value, width);
}

std::string hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The length must not exceed the file's size, since it is added to begin() unchecked.
Mutation cut(const std::vector<uint8_t> &bytes, uint32_t length) {
  return {"cut " + std::to_string(length),
          std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)};
}

}  // namespace

std::vector<uint32_t> chunk_header_offsets(const std::vector<uint8_t> &bytes) {
  std::vector<uint32_t> all;
  // 64 bits keep a huge size from wrapping the walk: size 0xFFFFFFFF at offset 12 leads to
  // 4294967316 and ends it, where 32 bits would give 20.
  uint64_t at = kFirstChunk;
  while (at + kChunkHeader <= bytes.size()) {
    all.push_back(static_cast<uint32_t>(at));
    const uint32_t size = read32(bytes, static_cast<uint32_t>(at) + 4);
    // An odd body is followed by a pad byte: size 3 at offset 12 puts the next header at 12 + 8 +
    // 3 + 1 = 24.
    at += kChunkHeader + static_cast<uint64_t>(size) + (size & 1);
  }
  // Past this check there are at least 25 headers, so the head and tail ranges cannot overlap.
  if (all.size() <= kHeadHeaders + kTailHeaders) return all;
  std::vector<uint32_t> kept(all.begin(), all.begin() + kHeadHeaders);
  kept.insert(kept.end(), all.end() - kTailHeaders, all.end());
  return kept;
}

std::vector<Mutation> truncations(const std::vector<uint8_t> &bytes) {
  std::vector<Mutation> cuts;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  if (size <= kCutEverySize) {
    for (uint32_t length = 0; length < size; ++length) cuts.push_back(cut(bytes, length));
    return cuts;
  }
  // Cuts run from just before a header (i = 0) through its 8 bytes to 3 bytes of body (i = 11).
  // Close headers or the final cuts may repeat a length.
  for (uint32_t header : chunk_header_offsets(bytes)) {
    for (uint32_t i = 0; i < kCutsAfterHeader && header + i < size; ++i) {
      cuts.push_back(cut(bytes, header + i));
    }
  }
  // Cannot underflow, as size is above 256 here.
  for (uint32_t length = size - kLastCuts; length < size; ++length) {
    cuts.push_back(cut(bytes, length));
  }
  return cuts;
}

std::vector<Mutation> chunk_size_rewrites(const std::vector<uint8_t> &bytes) {
  std::vector<Mutation> variants;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (uint32_t header : chunk_header_offsets(bytes)) {
    // The walk only returns headers that fit whole, so this is never negative. With left = 0, left
    // - 1 wraps to 0xFFFFFFFF, one more huge size.
    const uint32_t left = size - header - kChunkHeader;
    // The top values straddle 32-bit overflow when a reader adds the 8 header bytes: 0xFFFFFFF7 +
    // 8 is 0xFFFFFFFF, but 0xFFFFFFF8 + 8 wraps to 0.
    const uint32_t values[] = {0,          1,          7,          8,          14,
                               15,         16,         17,         left - 1,   left,
                               left + 1,   left + 2,   0x7FFFFFFF, 0x80000000, 0xFFFFFFF0,
                               0xFFFFFFF7, 0xFFFFFFF8, 0xFFFFFFFE, 0xFFFFFFFF};
    const std::string id(reinterpret_cast<const char *>(&bytes[header]), 4);
    for (uint32_t value : values) {
      Mutation m{"size of '" + id + "' at " + std::to_string(header) + " = " + hex(value), bytes};
      write_le(&m.bytes, header + 4, 4, value);
      variants.push_back(std::move(m));
    }
  }
  return variants;
}

std::vector<Mutation> fmt_field_rewrites(const std::vector<uint8_t> &bytes) {
  std::vector<Mutation> variants;
  for (uint32_t header : chunk_header_offsets(bytes)) {
    if (memcmp(&bytes[header], "fmt ", 4) != 0) continue;
    const uint32_t body = header + kChunkHeader;
    for (const Field &field : fmt_fields()) {
      // One field changes per variant while the others keep the file's values, giving 8 + 6 + 8 +
      // 12 = 34 variants for each such chunk.
      for (uint32_t value : field.values) {
        Mutation m{
            std::string("fmt at ") + std::to_string(header) + " " + field.name + " = " + hex(value),
            bytes};
        write_le(&m.bytes, body + field.offset, field.width, value);
        variants.push_back(std::move(m));
      }
    }
  }
  return variants;
}

std::vector<Mutation> random_mutations(const std::vector<uint8_t> &bytes, std::mt19937 *rng,
                                       uint32_t count) {
  std::vector<Mutation> variants;
  // An empty file would make below(size) a modulo by zero.
  if (bytes.empty()) return variants;
  const std::vector<uint32_t> headers = chunk_header_offsets(bytes);
  auto below = [rng](uint32_t n) { return static_cast<uint32_t>((*rng)() % n); };
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (uint32_t i = 0; i < count; ++i) {
    // The same generator state gives the same variants, so adding, removing or reordering draws
    // below changes what a given seed produces.
    Mutation m{"random " + std::to_string(i) + ": ", bytes};
    switch (below(4)) {
      case 0: {  // a few bytes set to random values
        const uint32_t changes = 1 + below(8);
        for (uint32_t c = 0; c < changes; ++c) {
          const uint32_t at = below(size);
          m.bytes[at] = static_cast<uint8_t>((*rng)());
          m.name += "byte " + std::to_string(at) + " ";
        }
        break;
      }
      case 1: {  // a chunk size field set to a random value
        // Without a header the variant stays an unchanged copy, and still counts towards count.
        if (headers.empty()) break;
        const uint32_t header = headers[below(static_cast<uint32_t>(headers.size()))];
        // The random shift spreads values over all magnitudes: a shift of 24 leaves at most 255,
        // while unshifted values are mostly huge.
        const uint32_t value = (*rng)() >> below(32);
        write_le(&m.bytes, header + 4, 4, value);
        m.name += "size at " + std::to_string(header) + " = " + hex(value);
        break;
      }
      case 2: {  // a random cut
        const uint32_t length = below(size);
        m.bytes.resize(length);
        m.name += "cut " + std::to_string(length);
        break;
      }
      default: {  // a chunk header copied to a random place
        if (headers.empty()) break;
        const uint32_t header = headers[below(static_cast<uint32_t>(headers.size()))];
        const uint32_t to = below(size);
        // Reads from the untouched input, so an overlapping copy is still exact; a copy near the
        // end is clipped and the file keeps its length.
        for (uint32_t b = 0; b < kChunkHeader && to + b < size; ++b) {
          m.bytes[to + b] = bytes[header + b];
        }
        m.name += "header " + std::to_string(header) + " copied to " + std::to_string(to);
        break;
      }
    }
    variants.push_back(std::move(m));
  }
  return variants;
}

}  // namespace hardening
