// case_transcript: runs the case pack (or WAV files) against a tavrik.o loaded
// by the stand-in host and prints the runner's transcript on standard output.
//
//   case_transcript TAVRIK_O PACK
//   case_transcript TAVRIK_O --wav FILE...
//
// Exit status 0 when every case ran, 1 when the module or a file could not be
// read or the pack is malformed, 2 on a usage error.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "case_runner.h"
#include "modhost.h"
#include "tavrik_exports.h"

namespace {

// The runner's hooks onto the stand-in host's services.
void write_out(void *, const char *text, uint32_t len) { fwrite(text, 1, len, stdout); }

uint32_t take_console(void *, char *buf, uint32_t cap) {
  std::string text;
  for (const std::string &line : modhost::take_console()) text += line + "\n";
  text += modhost::take_console_partial();
  const uint32_t n = cap == 0 ? 0 : static_cast<uint32_t>(std::min<size_t>(text.size(), cap - 1));
  memcpy(buf, text.data(), n);
  if (cap != 0) buf[n] = '\0';
  return n;
}

void fail_kmalloc_at(void *, uint32_t n) { modhost::fail_kmalloc_at(n); }
uint32_t live_blocks(void *) { return modhost::heap_stats().live_blocks; }
void release(void *, void *block) { modhost::host_kfree(block); }

void set_fill(void *, uint32_t which) { modhost::set_second_fill(which == 1); }

const cases::HostHooks kHooks = {nullptr,     write_out, take_console, fail_kmalloc_at,
                                 live_blocks, release,   set_fill};

bool read(const char *path, std::vector<uint8_t> *bytes) {
  std::string error;
  if (modhost::read_file(path, bytes, &error)) return true;
  fprintf(stderr, "case_transcript: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || (strcmp(argv[2], "--wav") == 0 ? argc < 4 : argc != 3)) {
    fprintf(stderr,
            "usage: case_transcript TAVRIK_O PACK\n"
            "       case_transcript TAVRIK_O --wav FILE...\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<modhost::Module> module = modhost::Module::load_file(argv[1], &error);
  if (!module) {
    fprintf(stderr, "case_transcript: %s\n", error.c_str());
    return 1;
  }
  modhost::TavrikExports api;
  if (!modhost::bind_tavrik_exports(*module, &api, nullptr)) {
    fprintf(stderr, "case_transcript: %s lacks a tavrik export\n", argv[1]);
    return 1;
  }
  const cases::TavrikCalls &calls = api;
  modhost::take_console();  // the load banner

  if (strcmp(argv[2], "--wav") == 0) {
    for (int i = 3; i < argc; ++i) {
      std::vector<uint8_t> bytes;
      if (!read(argv[i], &bytes)) return 1;
      // An empty file is a buffer of no bytes, not a null one: the ring-0
      // and Linux hosts hand the module a pointer for it too.
      static const uint8_t kNoBytes[1] = {0};
      const uint8_t *data = bytes.empty() ? kNoBytes : bytes.data();
      cases::run_wav_file(argv[i], data, static_cast<uint32_t>(bytes.size()), calls, kHooks);
    }
    return 0;
  }
  std::vector<uint8_t> pack;
  if (!read(argv[2], &pack)) return 1;
  const int32_t ran =
      cases::run_pack(pack.data(), static_cast<uint32_t>(pack.size()), calls, kHooks);
  fflush(stdout);
  return ran < 0 ? 1 : 0;
}
