// SPDX-License-Identifier: GPL-2.0
/* The module's services on Linux: printf on vprintk after the conversion
 * check the other hosts make, kmalloc/kfree on SLUB with an exact-size guard,
 * memcmp, memset, abort, and the 64-bit unsigned divisions (i386 Linux
 * exports neither __udivdi3 nor __umoddi3) on div64_u64. */
#include "shim_log.h"

#include <linux/kernel.h>
#include <linux/math64.h>
#include <linux/printk.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "linuxhost_bridge.h"
#include "services.h"
#include "session.h"

atomic_t linuxhost_reports = ATOMIC_INIT(0);

asmlinkage int linuxhost_printf(const char *format, ...)
{
	struct linuxhost_session *s = linuxhost_current_session();
	char refusal[128];
	va_list args;
	int n;

	if (!format) {
		pr_err("printf: null format from %pS\n", __builtin_return_address(0));
		atomic_inc(&linuxhost_reports);
		return 0;
	}
	if (linuxhost_conversion_refused(format, refusal, sizeof(refusal))) {
		pr_err("%s, from %pS\n", refusal, __builtin_return_address(0));
		atomic_inc(&linuxhost_reports);
		return 0;
	}
	va_start(args, format);
	if (s) {
		u32 room = sizeof(s->console) - s->console_len;
		va_list copy;

		va_copy(copy, args);
		n = vsnprintf(s->console + s->console_len, room, format, copy);
		va_end(copy);
		s->console_len += min_t(u32, n, room ? room - 1 : 0);
	}
	n = vprintk(format, args);
	va_end(args);
	return n;
}

/* Every block: a header, the size asked for, then guard bytes. SLUB's own
 * red zone starts only after the size class (and blocks over 8 KiB bypass
 * SLUB), so a write just past the asked size would go unseen without it. */
struct block_header {
	u32 magic;
	u32 size;
	struct linuxhost_session *owner;
	void *caller;
};
#define BLOCK_LIVE 0x6b6c6976u   /* "vilk" */
#define BLOCK_DEAD 0x64616564u   /* "dead", until SLUB poisons it */
#define GUARD_BYTES 16
#define GUARD_BYTE 0xe7

asmlinkage void *linuxhost_kmalloc(u32 size)
{
	struct linuxhost_session *s = linuxhost_current_session();
	struct block_header *h;
	u8 *block;

	if (s && s->fail_countdown && --s->fail_countdown == 0)
		return NULL;
	/* Larger requests are ones kmalloc refuses (with a warning). */
	if (size > KMALLOC_MAX_SIZE - sizeof(*h) - GUARD_BYTES)
		return NULL;
	h = kmalloc(sizeof(*h) + size + GUARD_BYTES, GFP_KERNEL);
	if (!h)
		return NULL;
	h->magic = BLOCK_LIVE;
	h->size = size;
	h->owner = s;
	h->caller = __builtin_return_address(0);
	block = (u8 *)(h + 1);
	memset(block + size, GUARD_BYTE, GUARD_BYTES);
	if (s)
		atomic_inc(&s->live_blocks);
	return block;
}

static void free_block(void *block, void *caller)
{
	struct block_header *h;
	u8 *guard;
	u32 i;

	if (!block)
		return;
	h = (struct block_header *)block - 1;
	/* A freed block's header holds SLUB's poison, not a mark of ours, so
	 * the causes cannot be told apart; the block is left alone. */
	if (h->magic != BLOCK_LIVE) {
		pr_err("heap: kfree of %px by %pS: not a live block from kmalloc (freed already, never handed out, or its header overwritten)\n",
		       block, caller);
		atomic_inc(&linuxhost_reports);
		return;
	}
	guard = (u8 *)block + h->size;
	for (i = 0; i < GUARD_BYTES && guard[i] == GUARD_BYTE; ++i)
		;
	if (i < GUARD_BYTES) {
		u32 last = i;

		for (u32 j = i; j < GUARD_BYTES; ++j)
			if (guard[j] != GUARD_BYTE)
				last = j;
		pr_err("guard: %u bytes written past the end of the %u-byte block %px from kmalloc by %pS, found by kfree from %pS\n",
		       last + 1, h->size, block, h->caller, caller);
		atomic_inc(&linuxhost_reports);
	}
	if (h->owner)
		atomic_dec(&h->owner->live_blocks);
	h->magic = BLOCK_DEAD;
	kfree(h);
}

asmlinkage void linuxhost_kfree(void *block)
{
	free_block(block, __builtin_return_address(0));
}

void linuxhost_release(void *block)
{
	free_block(block, __builtin_return_address(0));
}

/* The case runner's kfree of a block the module handed it. */
asmlinkage void linuxhost_hook_kfree(void *ctx, void *block)
{
	free_block(block, __builtin_return_address(0));
}

asmlinkage int linuxhost_memcmp(const void *a, const void *b, size_t count)
{
	return memcmp(a, b, count);
}

#ifdef LINUXHOST_PLANT_MEMSET_WITHOUT_ASMLINKAGE
/* Planted fault: the kernel's own convention, arguments in registers. */
void *linuxhost_memset(void *dest, int value, size_t count);
void *linuxhost_memset(void *dest, int value, size_t count)
#else
asmlinkage void *linuxhost_memset(void *dest, int value, size_t count);
asmlinkage void *linuxhost_memset(void *dest, int value, size_t count)
#endif
{
	return memset(dest, value, count);
}

asmlinkage void linuxhost_abort(const char *message)
{
	pr_info("abort: %s\n", message ? message : "(null)");
}

asmlinkage u64 linuxhost___udivdi3(u64 n, u64 d)
{
	return div64_u64(n, d);
}

asmlinkage u64 linuxhost___umoddi3(u64 n, u64 d)
{
	return n - div64_u64(n, d) * d;
}
