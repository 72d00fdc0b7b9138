// What the WAV reader knows of RIFF/WAVE: identifiers, offsets, AudioFormat
// codes and sizes. All numbers in the file are little-endian.
#pragma once

#include <stdint.h>

namespace tavrik_internal {
namespace wav {

// Four-character codes, compared byte for byte.
constexpr uint32_t kIdSize = 4;
constexpr uint8_t kRiffId[kIdSize] = {'R', 'I', 'F', 'F'};  // container signature, offset 0
constexpr uint8_t kWaveId[kIdSize] = {'W', 'A', 'V', 'E'};  // form type, offset 8
constexpr uint8_t kFmtId[kIdSize] = {'f', 'm', 't', ' '};   // stream description chunk
constexpr uint8_t kDataId[kIdSize] = {'d', 'a', 't', 'a'};  // sample bytes chunk

// File header: "RIFF", RIFF size (never read), "WAVE".
constexpr uint32_t kRiffIdOffset = 0;
constexpr uint32_t kWaveIdOffset = 8;
constexpr uint32_t kHeaderSize = 12;  // the first chunk header starts here

// Chunk header: identifier, then 32-bit body size; odd bodies get one pad byte.
constexpr uint32_t kChunkIdOffset = 0;
constexpr uint32_t kChunkSizeOffset = 4;
constexpr uint32_t kChunkHeaderSize = 8;

// "fmt " body fields used; ByteRate (8), BlockAlign (12) and any extension
// after byte 16 are not read.
constexpr uint32_t kFmtMinSize = 16;  // shorter bodies refuse the file
constexpr uint32_t kFmtAudioFormatOffset = 0;
constexpr uint32_t kFmtChannelsOffset = 2;
constexpr uint32_t kFmtSampleRateOffset = 4;
constexpr uint32_t kFmtBitsPerSampleOffset = 14;

// AudioFormat values.
constexpr uint16_t kFormatPcm = 0x0001;         // integer PCM
constexpr uint16_t kFormatIeeeFloat = 0x0003;   // IEEE float
constexpr uint16_t kFormatExtensible = 0xFFFE;  // taken as PCM, sub-format not read

// Bit depths converted to signed 16-bit by the reader.
constexpr uint16_t kBitsPcm8 = 8;
constexpr uint16_t kBitsFloat32 = 32;
constexpr uint16_t kBitsConverted = 16;  // bits_per_sample of every converted record

// Bytes of one input sample of the converted encodings.
constexpr uint32_t kFloat32Bytes = 4;
constexpr uint32_t kS16Bytes = 2;

// 8-bit data of this many bytes or more would double past a 32-bit size.
constexpr uint32_t kPcm8MaxBytes = 0x80000000u;

}  // namespace wav
}  // namespace tavrik_internal
