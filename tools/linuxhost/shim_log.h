/* The prefix of every line the shim prints, included first by each of its
 * files so that pr_fmt is set before the kernel's printk header is read.
 * A fixed name rather than KBUILD_MODNAME: the fixtures and planted faults
 * are other .ko builds of the same files, and must print as the shim does. */
#ifndef LINUXHOST_SHIM_LOG_H
#define LINUXHOST_SHIM_LOG_H

#define pr_fmt(fmt) "tavrik_linux: " fmt

#endif
