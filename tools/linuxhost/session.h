/* Per-thread state of a run of the cases: the module's console text since
 * the runner last took it, the kmalloc refusal it asked for, the blocks it
 * holds and the transcript it wrote. The services find the session of the
 * calling thread by its task, so two threads run the same cases at once
 * without sharing any of it. */
#ifndef LINUXHOST_SESSION_H
#define LINUXHOST_SESSION_H

#include <linux/atomic.h>
#include <linux/sched.h>
#include <linux/types.h>

#define LINUXHOST_CONSOLE_BYTES 4096

struct linuxhost_session {
	const char *name;            /* "single", "cpu0", "cpu1" */
	struct task_struct *task;    /* the thread whose calls it records */
	char console[LINUXHOST_CONSOLE_BYTES];
	u32 console_len;             /* text past the end is dropped */
	u32 fail_countdown;          /* the n-th kmalloc from now fails; 0 off */
	atomic_t live_blocks;
	char *transcript;            /* vmalloc'ed, grown as needed */
	size_t transcript_len, transcript_cap;
	bool transcript_overflowed;
};

/* Ties the session to the calling thread until linuxhost_session_end. */
void linuxhost_session_begin(struct linuxhost_session *s, const char *name);
void linuxhost_session_end(struct linuxhost_session *s);
/* The session of the calling thread, or null. */
struct linuxhost_session *linuxhost_current_session(void);
void linuxhost_session_free(struct linuxhost_session *s);

#endif
