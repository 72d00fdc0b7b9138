// Writes canonical WAV files: a 44-byte header (RIFF, one 16-byte "fmt "
// chunk, "data") in front of the samples, the form every player opens.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace modhost {

// AudioFormat codes of the "fmt " chunk.
constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatFloat = 3;

// The whole file for interleaved samples of `bits` bits in `audio_format`;
// byte_count is the sample bytes at samples (a trailing partial sample is
// dropped).
std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate, uint16_t audio_format, uint16_t bits);
// The same for signed 16-bit PCM.
std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate);

// Writes canonical_wav(...) to path; false with one line in *error.
bool write_wav_file(const std::string &path, const void *samples, uint32_t byte_count,
                    uint16_t channels, uint32_t sample_rate, std::string *error);
// The same to an open stream (e.g. stdout), flushed; `name` names it in *error.
bool write_wav_stream(FILE *stream, const std::string &name, const void *samples,
                      uint32_t byte_count, uint16_t channels, uint32_t sample_rate,
                      std::string *error);

}  // namespace modhost
