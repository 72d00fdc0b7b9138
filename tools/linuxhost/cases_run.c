// SPDX-License-Identifier: GPL-2.0
/* The cases of tavrik_linux.ko: every input file once on the loading
 * thread, then the same files on two kernel threads at once, one bound to
 * each CPU and sharing it with a busy thread (so the scheduler preempts
 * it), whose transcripts must equal the single run's. */
#include "shim_log.h"

#include <linux/completion.h>
#include <linux/cpumask.h>
#include <linux/err.h>
#include <linux/fs.h>
#include <linux/kernel_stat.h>
#include <linux/kthread.h>
#include <linux/module.h>
#include <linux/sched.h>
#include <linux/timekeeping.h>
#include <linux/vmalloc.h>

#include <asm/hardirq.h>

#include "cases_run.h"
#include "input_files.h"
#include "linuxhost_bridge.h"
#include "play_out.h"
#include "session.h"

static char *list = "/inputs.list";
module_param(list, charp, 0);
MODULE_PARM_DESC(list, "file naming the inputs, one \"PATH NAME\" line each");
static char *transcript = "/transcript";
module_param(transcript, charp, 0);
MODULE_PARM_DESC(transcript, "where the single run's transcript is written");
static char *play = "";
module_param(play, charp, 0);
MODULE_PARM_DESC(play, "play mode: write each WAV file's stereo buffer into this folder instead of running the cases");

#define THREADS 2

/* False when a case pack was malformed (its transcript says why). */
static bool run_inputs(struct linuxhost_session *s, const struct linuxhost_input *in, int count)
{
	bool ok = true;
	int i;

	for (i = 0; i < count; ++i) {
		if (!in[i].is_pack) {
			linuxhost_run_wav(s, in[i].name, in[i].bytes, in[i].size);
		} else if (linuxhost_run_pack(s, in[i].bytes, in[i].size) < 0) {
			pr_err("%s: %s is a malformed case pack\n", s->name, in[i].name);
			ok = false;
		}
	}
	return ok;
}

struct cpu_run {
	struct linuxhost_session session;
	const struct linuxhost_input *inputs;
	int count;
	atomic_t *ready;  /* both threads start the cases together */
	unsigned long preemptions, switches;
	struct completion done;
};

static int cpu_thread(void *arg)
{
	struct cpu_run *r = arg;
	unsigned long nivcsw, nvcsw;

	linuxhost_session_begin(&r->session, r->session.name);
	atomic_inc(r->ready);
	while (atomic_read(r->ready) < THREADS)
		cpu_relax();
	nivcsw = current->nivcsw;
	nvcsw = current->nvcsw;
	run_inputs(&r->session, r->inputs, r->count);
	r->preemptions = current->nivcsw - nivcsw;
	r->switches = current->nvcsw - nvcsw;
	linuxhost_session_end(&r->session);
	complete(&r->done);
	return 0;
}

/* Interrupts taken by both CPUs so far: device interrupts, local timer and
 * the rescheduling and function-call IPIs. */
static unsigned long interrupts_so_far(void)
{
	unsigned long n = 0;
	int cpu;

	for_each_online_cpu(cpu) {
		const irq_cpustat_t *st = &per_cpu(irq_stat, cpu);

		n += kstat_cpu(cpu).irqs_sum + st->apic_timer_irqs + st->irq_resched_count +
		     st->irq_call_count;
	}
	return n;
}

static bool same_transcript(const struct linuxhost_session *a, const struct linuxhost_session *b)
{
	size_t i, line = 1;

	if (a->transcript_overflowed || b->transcript_overflowed)
		return false;
	for (i = 0; i < a->transcript_len && i < b->transcript_len; ++i) {
		if (a->transcript[i] != b->transcript[i])
			break;
		if (a->transcript[i] == '\n')
			++line;
	}
	if (i == a->transcript_len && i == b->transcript_len)
		return true;
	pr_err("%s: transcript differs from the %s run's at line %zu\n", b->name,
	       a->name, line);
	return false;
}

/* Keeps its CPU busy until stopped, so the scheduler has to preempt the
 * case thread beside it (the kernel is booted with preempt=full, where
 * cond_resched does nothing; it keeps a voluntary-preemption boot from
 * starving the case thread). */
static int competitor_thread(void *arg)
{
	while (!kthread_should_stop()) {
		cpu_relax();
		cond_resched();
	}
	return 0;
}

/* Starts fn on each CPU (bound, not yet woken); false after stopping any
 * started when one cannot be made. */
static bool make_threads(struct task_struct **t, int (*fn)(void *), void **args,
			 const char *name)
{
	int i;

	for (i = 0; i < THREADS; ++i) {
		t[i] = kthread_create(fn, args ? args[i] : NULL, "%s/%d", name, i);
		if (IS_ERR(t[i])) {
			pr_err("kthread_create: error %ld\n", PTR_ERR(t[i]));
			while (i-- > 0)
				kthread_stop(t[i]);
			return false;
		}
		kthread_bind(t[i], i);
	}
	return true;
}

/* The same cases on one thread per CPU at once, each CPU shared with a
 * competitor; true when each gives the single run's transcript. */
static bool run_on_both_cpus(const struct linuxhost_session *single,
			     const struct linuxhost_input *inputs, int count)
{
	static const char *const names[THREADS] = {"cpu0", "cpu1"};
	struct task_struct *cases[THREADS], *competitors[THREADS];
	void *args[THREADS];
	struct cpu_run *runs;
	unsigned long irqs;
	u32 calls, overlapped;
	atomic_t ready = ATOMIC_INIT(0);
	bool ok = true;
	u64 t0;
	int i;

	if (num_online_cpus() < THREADS) {
		pr_err("%u CPU online, the two-thread run needs %d\n",
		       num_online_cpus(), THREADS);
		return false;
	}
	runs = vzalloc(sizeof(*runs) * THREADS);
	if (!runs)
		return false;
	for (i = 0; i < THREADS; ++i) {
		runs[i].session.name = names[i];
		runs[i].inputs = inputs;
		runs[i].count = count;
		runs[i].ready = &ready;
		init_completion(&runs[i].done);
		args[i] = &runs[i];
	}
	if (!make_threads(competitors, competitor_thread, NULL, "tavrik-busy")) {
		vfree(runs);
		return false;
	}
	if (!make_threads(cases, cpu_thread, args, "tavrik-cases")) {
		for (i = 0; i < THREADS; ++i)
			kthread_stop(competitors[i]);
		vfree(runs);
		return false;
	}
	calls = linuxhost_module_calls();
	overlapped = linuxhost_overlapped_calls();
	irqs = interrupts_so_far();
	t0 = ktime_get_ns();
	for (i = 0; i < THREADS; ++i)
		wake_up_process(competitors[i]);
	for (i = 0; i < THREADS; ++i)
		wake_up_process(cases[i]);
	for (i = 0; i < THREADS; ++i)
		wait_for_completion(&runs[i].done);
	for (i = 0; i < THREADS; ++i)
		kthread_stop(competitors[i]);
	pr_info("two CPUs: %llu us, %u module calls, %u began while the other CPU was inside the module, %lu interrupts\n",
		div_u64(ktime_get_ns() - t0, 1000), linuxhost_module_calls() - calls,
		linuxhost_overlapped_calls() - overlapped, interrupts_so_far() - irqs);
	for (i = 0; i < THREADS; ++i) {
		pr_info("%s: %lu preemptions, %lu voluntary switches, %zu transcript bytes\n",
			runs[i].session.name, runs[i].preemptions, runs[i].switches,
			runs[i].session.transcript_len);
		ok &= same_transcript(single, &runs[i].session);
		if (atomic_read(&runs[i].session.live_blocks) != 0) {
			pr_err("%s: heap: %d blocks left\n", runs[i].session.name,
			       atomic_read(&runs[i].session.live_blocks));
			ok = false;
		}
		linuxhost_session_free(&runs[i].session);
	}
	vfree(runs);
	return ok;
}

static bool write_transcript(const struct linuxhost_session *s)
{
	struct file *f = filp_open(transcript, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	loff_t pos = 0;
	ssize_t n;

	if (IS_ERR(f)) {
		pr_err("cannot write %s: error %ld\n", transcript, PTR_ERR(f));
		return false;
	}
	n = kernel_write(f, s->transcript, s->transcript_len, &pos);
	filp_close(f, NULL);
	return n == s->transcript_len;
}

bool linuxhost_run_cases(struct linuxhost_session *single)
{
	struct linuxhost_input *inputs = NULL;
	int count = linuxhost_read_inputs(list, &inputs);
	bool ok;
	u64 t0;

	if (count < 0)
		return false;
	if (play[0]) {
		ok = linuxhost_hand_on(play, inputs, count);
		linuxhost_free_inputs(inputs, count);
		return ok;
	}
	single->console_len = 0;  /* the load banner */
	t0 = ktime_get_ns();
	ok = run_inputs(single, inputs, count);
	pr_info("%d files, %zu transcript bytes, %llu us on one CPU\n", count,
		single->transcript_len, div_u64(ktime_get_ns() - t0, 1000));
	if (single->transcript_overflowed) {
		pr_err("no memory for the transcript\n");
		ok = false;
	}
	ok &= write_transcript(single);
	ok &= run_on_both_cpus(single, inputs, count);
	linuxhost_free_inputs(inputs, count);
	return ok;
}
