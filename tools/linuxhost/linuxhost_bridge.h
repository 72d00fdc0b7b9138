/* The calls between the kernel side of tavrik_linux.ko (C, built by kbuild
 * with Debian's -mregparm=3) and the freestanding C++ it shares with the
 * ring-0 test kernel (the case runner and the printf conversion check, built
 * with the plain i386 convention: every argument on the stack). Each function
 * named here crosses that line, so both sides declare it with the stack
 * convention (asmlinkage in the kernel). A mismatch gives no crash, only
 * arguments read from the wrong place. */
#ifndef LINUXHOST_BRIDGE_H
#define LINUXHOST_BRIDGE_H

#ifdef __KERNEL__
#include <linux/linkage.h>
#include <linux/types.h>
#define LINUXHOST_STACK_CALL asmlinkage
#else
/* The C++ side is built without -mregparm: the stack convention is its
 * default (and a function type of its own with an explicit regparm(0)). */
#include <stdint.h>
#define LINUXHOST_STACK_CALL extern "C"
#endif

struct linuxhost_session;

/* Defined by the C++ side (case_bridge.cpp). */
LINUXHOST_STACK_CALL int32_t linuxhost_run_pack(struct linuxhost_session *session,
                                                const uint8_t *pack, uint32_t size);
LINUXHOST_STACK_CALL void linuxhost_run_wav(struct linuxhost_session *session, const char *name,
                                            const uint8_t *bytes, uint32_t size);
/* The module's stereo conversion of one WAV file, the record closed again:
 * its buffer (from the kmalloc service, released by the caller) and size in
 * bytes; null with code the open's result when it refused the file, or with
 * code 0 when the conversion gave no buffer. */
LINUXHOST_STACK_CALL int16_t *linuxhost_convert_wav(const uint8_t *bytes, uint32_t size,
                                                    uint32_t *out_size, int32_t *code);
/* Null when the format uses only the conversions a module may use; else the
 * host contract's one refusal line for the first other one (the line the
 * other hosts print), written into line and returned. */
LINUXHOST_STACK_CALL const char *linuxhost_conversion_refused(const char *format, char *line,
                                                              uint32_t cap);
/* Calls into the module made by the runner so far, and how many of them
 * began while a call on another CPU was still inside the module. */
LINUXHOST_STACK_CALL uint32_t linuxhost_module_calls(void);
LINUXHOST_STACK_CALL uint32_t linuxhost_overlapped_calls(void);

/* Defined by the kernel side (session.c): the case runner's host hooks. */
LINUXHOST_STACK_CALL void linuxhost_hook_write(void *ctx, const char *text, uint32_t len);
LINUXHOST_STACK_CALL uint32_t linuxhost_hook_take_console(void *ctx, char *buf, uint32_t cap);
LINUXHOST_STACK_CALL void linuxhost_hook_fail_kmalloc_at(void *ctx, uint32_t n);
LINUXHOST_STACK_CALL uint32_t linuxhost_hook_live_blocks(void *ctx);
LINUXHOST_STACK_CALL void linuxhost_hook_kfree(void *ctx, void *block);

#endif
