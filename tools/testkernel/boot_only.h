// Code that runs once, while the kernel sets the machine up, and never
// again: it lives on pages of its own that are unmapped once set-up is done,
// so a module's wild jump into it (into a CR4 write, say, with whatever the
// module left in the register) faults and is reported instead of wrecking
// paging with no report at all (the mutation runs met this).
#pragma once

#include <stdint.h>

#define BOOT_ONLY __attribute__((section(".boot_only_text"), noinline))

namespace boot_only {
// Unmaps the boot-only code; call once set-up is done.
void retire();
}  // namespace boot_only
