/* The cases run by tavrik_linux.ko (cases_run.c). */
#ifndef LINUXHOST_CASES_RUN_H
#define LINUXHOST_CASES_RUN_H

#include <linux/types.h>

struct linuxhost_session;

#ifdef LINUXHOST_INIT_ONLY
static inline bool linuxhost_run_cases(struct linuxhost_session *single)
{
	return true;
}
#else
/* Runs the input files once in the single session, writes its transcript,
 * then runs them on both CPUs; true when every check passed. */
bool linuxhost_run_cases(struct linuxhost_session *single);
#endif

#endif
