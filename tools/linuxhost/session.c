// SPDX-License-Identifier: GPL-2.0
/* Sessions and the case runner's hooks onto them (linuxhost_bridge.h). */
#include "shim_log.h"

#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/vmalloc.h>

#include "linuxhost_bridge.h"
#include "session.h"

/* The single run and one thread per CPU. */
#define MAX_SESSIONS 3
static struct linuxhost_session *sessions[MAX_SESSIONS];
static DEFINE_SPINLOCK(sessions_lock);

void linuxhost_session_begin(struct linuxhost_session *s, const char *name)
{
	int i;

	s->name = name;
	s->task = current;
	spin_lock(&sessions_lock);
	for (i = 0; i < MAX_SESSIONS; ++i) {
		if (!sessions[i]) {
			sessions[i] = s;
			break;
		}
	}
	spin_unlock(&sessions_lock);
	WARN_ON(i == MAX_SESSIONS);
}

void linuxhost_session_end(struct linuxhost_session *s)
{
	int i;

	spin_lock(&sessions_lock);
	for (i = 0; i < MAX_SESSIONS; ++i) {
		if (sessions[i] == s)
			sessions[i] = NULL;
	}
	spin_unlock(&sessions_lock);
	s->task = NULL;
}

struct linuxhost_session *linuxhost_current_session(void)
{
	int i;

	/* Entries change only while no module call runs on another thread
	 * that could look for them, and a thread finds only its own. */
	for (i = 0; i < MAX_SESSIONS; ++i) {
		struct linuxhost_session *s = READ_ONCE(sessions[i]);

		if (s && s->task == current)
			return s;
	}
	return NULL;
}

void linuxhost_session_free(struct linuxhost_session *s)
{
	vfree(s->transcript);
	s->transcript = NULL;
	s->transcript_len = s->transcript_cap = 0;
}

asmlinkage void linuxhost_hook_write(void *ctx, const char *text, uint32_t len)
{
	struct linuxhost_session *s = ctx;

	if (s->transcript_overflowed)
		return;
	if (s->transcript_len + len > s->transcript_cap) {
		size_t cap = max_t(size_t, 2 * s->transcript_cap, 256 * 1024);
		char *grown;

		while (cap < s->transcript_len + len)
			cap *= 2;
		grown = vmalloc(cap);
		if (!grown) {
			s->transcript_overflowed = true;
			return;
		}
		if (s->transcript)
			memcpy(grown, s->transcript, s->transcript_len);
		vfree(s->transcript);
		s->transcript = grown;
		s->transcript_cap = cap;
	}
	memcpy(s->transcript + s->transcript_len, text, len);
	s->transcript_len += len;
}

asmlinkage uint32_t linuxhost_hook_take_console(void *ctx, char *buf, uint32_t cap)
{
	struct linuxhost_session *s = ctx;
	u32 n = cap ? min_t(u32, s->console_len, cap - 1) : 0;

	memcpy(buf, s->console, n);
	if (cap)
		buf[n] = '\0';
	/* What did not fit is dropped, so the transcript shows a difference. */
	s->console_len = 0;
	return n;
}

asmlinkage void linuxhost_hook_fail_kmalloc_at(void *ctx, uint32_t n)
{
	((struct linuxhost_session *)ctx)->fail_countdown = n;
}

asmlinkage uint32_t linuxhost_hook_live_blocks(void *ctx)
{
	return atomic_read(&((struct linuxhost_session *)ctx)->live_blocks);
}
