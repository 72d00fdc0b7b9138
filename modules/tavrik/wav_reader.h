// The WAV reader: the parser of the signature table's "WAV" row.
#ifndef TAVRIK_WAV_READER_H
#define TAVRIK_WAV_READER_H

#include <stdint.h>

#include "tavrik.h"

namespace tavrik_internal __attribute__((visibility("hidden"))) {

  // Walks the RIFF/WAVE chunks of buffer, fills *info from the last "fmt " and
  // "data" chunks and converts 8-bit PCM and 32-bit float samples into a
  // host-heap buffer the record owns; other encodings stay borrowed in buffer.
  int32_t parse_wav(const uint8_t *buffer, uint32_t size, tavrik_info *info);

}  // namespace )

#endif  // TAVRIK_WAV_READER_H
