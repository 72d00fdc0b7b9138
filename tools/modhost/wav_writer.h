// Writes canonical WAV files: a 44-byte header (RIFF, one 16-byte "fmt "
// chunk, "data") in front of 16-bit PCM samples, the form every player opens.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace modhost {

// The whole file for interleaved signed 16-bit samples; byte_count is the
// sample bytes at samples (an odd trailing byte is dropped).
std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate);

// Writes canonical_wav(...) to path; false with one line in *error.
bool write_wav_file(const std::string &path, const void *samples, uint32_t byte_count,
                    uint16_t channels, uint32_t sample_rate, std::string *error);

}  // namespace modhost
