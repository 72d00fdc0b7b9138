// The WAV reader: the parser of the signature table's "WAV" row.
#pragma once

#include <stdint.h>

#include "tavrik.h"

// Shared between the module's files only: modules build with hidden
// visibility and the link step makes hidden symbols local, so nothing in
// tavrik_internal reaches the host's symbol table.
namespace tavrik_internal {

// Walks the RIFF/WAVE chunks of buffer, fills *info from the last "fmt " and
// "data" chunks and converts 8-bit PCM and 32-bit float samples into a
// host-heap buffer the record owns; other encodings stay borrowed in buffer.
int32_t parse_wav(const uint8_t *buffer, uint32_t size, tavrik_info *info);

}  // namespace tavrik_internal
