// SPDX-License-Identifier: GPL-2.0
/* tavrik_linux.ko: a module object built for the host contract (the shipped
 * tavrik.o, or a fixture) carried inside Debian's i386 kernel, its imports
 * and entry points renamed. Its init runs the object's init_module, the
 * cases (cases_run.c), then the object's cleanup_module, and ends with a
 * verdict line; init fails (and insmod with it) unless every check passed.
 * Built with LINUXHOST_INIT_ONLY for a fixture that has no tavrik exports. */
#include "shim_log.h"

#include <linux/module.h>

#include "cases_run.h"
#include "services.h"
#include "session.h"

/* The carried object's entry points, renamed from init_module and
 * cleanup_module, which module_init() and module_exit() define for this
 * module. cleanup_module is optional. */
asmlinkage int32_t linuxhost_module_init(void);
asmlinkage void linuxhost_module_cleanup(void) __weak;

static int __init tavrik_linux_init(void)
{
	static struct linuxhost_session single;
	bool ok;
	int rc;

	linuxhost_session_begin(&single, "single");
	rc = linuxhost_module_init();
	pr_info("init_module returned %d\n", rc);
	ok = rc == 0 && linuxhost_run_cases(&single);
	if (rc == 0 && linuxhost_module_cleanup)
		linuxhost_module_cleanup();
	if (atomic_read(&single.live_blocks) != 0) {
		pr_err("heap: %d blocks left\n", atomic_read(&single.live_blocks));
		ok = false;
	}
	linuxhost_session_end(&single);
	linuxhost_session_free(&single);
	ok &= atomic_read(&linuxhost_reports) == 0;
	pr_info("verdict %s\n", ok ? "pass" : "fail");
	return ok ? 0 : -EINVAL;
}

static void __exit tavrik_linux_exit(void)
{
}

module_init(tavrik_linux_init);
module_exit(tavrik_linux_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("A host-contract module object run under Linux against the case pack");
