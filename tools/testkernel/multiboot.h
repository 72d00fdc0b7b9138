// The parts of the multiboot (version 1) boot information the kernel reads.
#pragma once

#include <stdint.h>

namespace multiboot {

constexpr uint32_t kBootloaderMagic = 0x2BADB002;  // in EAX at entry
constexpr uint32_t kInfoMemory = 1u << 0;          // mem_lower/mem_upper valid
constexpr uint32_t kInfoCmdline = 1u << 2;
constexpr uint32_t kInfoModules = 1u << 3;

struct Info {
  uint32_t flags;
  uint32_t mem_lower;  // KiB below 1 MiB
  uint32_t mem_upper;  // KiB above 1 MiB
  uint32_t boot_device;
  uint32_t cmdline;
  uint32_t mods_count;
  uint32_t mods_addr;
};

struct Module {
  uint32_t mod_start;
  uint32_t mod_end;  // one past the last byte
  uint32_t string;   // "PATH KIND": the -initrd entry as given
  uint32_t reserved;
};

}  // namespace multiboot
