// The table of module cases, run the same way by every host that loads
// tavrik.o: modhost in a Linux process and the ring-0 test kernel. The runner
// is freestanding (no allocation, no standard library), reads its cases from a
// case pack (bytes made on the build machine from the one table of cases),
// calls the module through the pointers it is given and writes a transcript:
// result codes, console lines, record fields and checksums of the samples.
// Two hosts agree when their transcripts are equal, line for line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tavrik_export_set.h"

namespace cases {

// The exports of a loaded tavrik.o. A host may hand out wrappers (for
// example ones that switch to a small stack) as long as they call through.
using TavrikCalls = ::TavrikExports;

// What the runner needs of the host it runs in.
struct HostHooks {
  void *ctx;
  // Transcript sink: len bytes of text, which may hold several lines.
  void (*write)(void *ctx, const char *text, uint32_t len);
  // Copies the text the module printed since the last call into buf (at most
  // cap - 1 bytes, NUL-terminated) and forgets it; returns the length copied.
  uint32_t (*take_console)(void *ctx, char *buf, uint32_t cap);
  // The n-th kmalloc call from now (1 = the next) returns null; 0 = off.
  void (*fail_kmalloc_at)(void *ctx, uint32_t n);
  // Host-heap blocks allocated and not yet freed.
  uint32_t (*live_blocks)(void *ctx);
  // Releases a block the module handed over (a tavrik_to_stereo16 result).
  void (*kfree)(void *ctx, void *block);
  // Chooses what fresh kmalloc blocks hold from now: 0 the host's usual
  // fill, 1 a second pattern that differs from it in every byte. Null when
  // the host has one fill only. With it, every case runs under both, and a
  // case whose transcript differs (its output depends on memory the module
  // never wrote) gets a line naming the first line that differs.
  void (*set_fill)(void *ctx, uint32_t which);
};

// Runs every case of the pack in order. The transcript starts with the line
// "cases begin N" and ends with "cases end"; a case that depends on the
// heap's fill ends with a "fills differ" line. Returns the number of cases run,
// or -1 when the pack is malformed (after a line naming why).
int32_t run_pack(const uint8_t *pack, uint32_t size, const TavrikCalls &calls,
                 const HostHooks &host);

// Runs one WAV file given by a user as a case of its own (open, convert the
// samples to stereo when the record allows it, close), with the same
// transcript lines as a pack case named `name`.
void run_wav_file(const char *name, const uint8_t *bytes, uint32_t size, const TavrikCalls &calls,
                  const HostHooks &host);

// The sum the transcript gives of a run of bytes (FNV-1a, 32 bits), for
// hosts and tools that work out expected lines.
uint32_t checksum(const uint8_t *bytes, uint32_t size);

}  // namespace cases
