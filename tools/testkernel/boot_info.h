// What the multiboot loader handed over: the memory size, the kernel command
// line (abort=return|halt, timer=on|off, play=ac97|sb16|hda, call=SYMBOL...,
// watchdog=SECONDS, gdb=on) and the boot modules, each given as "PATH KIND"
// with KIND one of object, wav, pack.
#pragma once

#include <stdint.h>

#include "multiboot.h"
#include "services.h"
#include "sound_card.h"

namespace boot_info {

enum class Kind { kObject, kWav, kPack };

struct BootModule {
  const uint8_t *bytes;
  uint32_t size;
  char name[40];  // the file name without its folders
  const char *path;  // the path as the launcher gave it, path_length bytes
  uint32_t path_length;
  Kind kind;
};

constexpr uint32_t kMaxCalls = 8;
constexpr uint32_t kMaxSymbol = 64;

struct Options {
  services::AbortMode abort = services::AbortMode::kReturn;
  bool timer = true;
  sound_card::Card play = sound_card::Card::kNone;  // WAV files go to the play case
  // Exports of the user's modules to call after the cases (ring0 --call).
  char calls[kMaxCalls][kMaxSymbol] = {};
  uint32_t call_count = 0;
  uint32_t watchdog_seconds = 10;  // per module call; 0 turns it off
  bool gdb = false;                // print each module's add-symbol-file line
};

constexpr uint32_t kMaxModules = 32;

struct BootInfo {
  Options options;
  BootModule modules[kMaxModules];
  uint32_t module_count;
  uint32_t mem_end;     // end of the RAM above 1 MiB
  uint32_t first_free;  // page above the kernel, the modules and their strings
};

// Fails the boot when the loader was not multiboot or left something out.
void read(uint32_t magic, const multiboot::Info *info, BootInfo *out);

}  // namespace boot_info
