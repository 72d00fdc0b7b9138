/* The -mregparm=3 kernel of the regparm tests (regparm_kernel.c): its
 * services, declared through host.h's types, and its calls into module
 * code, whose own convention is spelt out so that both sides agree on it. */
#ifndef REGPARM_KERNEL_H
#define REGPARM_KERNEL_H

#include "host.h"
#include "regparm_play.h"
#include "tavrik.h"

#define KERNEL_ABI __attribute__((regparm(3)))

/* The services besides kmalloc and kfree, which host.h declares. */
host_printf_fn kernel_printf;
host_memcmp_fn kernel_memcmp;
host_memset_fn kernel_memset;
host_abort_fn kernel_abort;

/* What the heap saw: the size of the last kmalloc, blocks not yet freed,
 * and kfree calls with anything kmalloc did not return. */
extern uint32_t kernel_last_kmalloc, kernel_live_blocks, kernel_foreign_frees;

KERNEL_ABI int32_t kernel_calls_open(tavrik_parse_fn open, const uint8_t *buffer, uint32_t size,
                                     tavrik_info *info);
KERNEL_ABI uint64_t kernel_calls_divide(host_udivdi3_fn *divide, uint64_t a, uint64_t b);
/* play_files (regparm_play.h) as the kernel runs it. */
KERNEL_ABI int32_t kernel_plays(const tavrik_exports *t, host_init_module_fn *init,
                                host_cleanup_module_fn *cleanup, const play_file *files,
                                uint32_t count, play_answers *out);

#endif
