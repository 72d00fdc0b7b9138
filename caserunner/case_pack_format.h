// Layout of a case pack, shared by the host tool that writes it and the
// freestanding runner that reads it. All numbers are little-endian; every
// byte string starts at a multiple of 4 from the start of the pack, so
// samples reach the module as aligned as a host's own buffers would be.
//
//   pack:   magic "TVCP", u32 version, u32 case count, cases...
//   case:   u8 kind, u8 flags, u16 name length, name, then by kind:
//     kOpen:    u32 open_fail_at, u32 stereo_fail_at, bytes input
//     kRecord:  u16 channels, u16 bits, u32 rate, u32 data_size,
//               u32 stereo_fail_at, bytes samples
//     kLookup:  u32 n, n x i32 result codes, u32 m, m x u32 format types
//   bytes:  u32 length, zero padding to a multiple of 4, the bytes, zero
//           padding to a multiple of 4
// A *_fail_at of n makes the n-th kmalloc call of that step return null.
#pragma once

#include <stdint.h>

namespace cases {

constexpr uint8_t kPackMagic[4] = {'T', 'V', 'C', 'P'};
constexpr uint32_t kPackVersion = 1;

enum CaseKind : uint8_t {
  kOpen = 1,    // tavrik_open on the input, convert the record, close it
  kRecord = 2,  // tavrik_to_stereo16 on a record made from the fields
  kLookup = 3,  // tavrik_result_str and tavrik_format_name
};

// Flags of a kOpen case.
constexpr uint8_t kOpenNullBuffer = 0x01;  // the buffer pointer is null
constexpr uint8_t kOpenNullRecord = 0x02;  // the record pointer is null
// Flags of a kRecord case.
constexpr uint8_t kRecordNullInfo = 0x01;     // the record pointer is null
constexpr uint8_t kRecordNullOutSize = 0x02;  // the out_size pointer is null
constexpr uint8_t kRecordNullData = 0x04;     // the record's data is null

// Longest case name; the runner refuses a pack with a longer one.
constexpr uint32_t kMaxNameLength = 96;

}  // namespace cases
