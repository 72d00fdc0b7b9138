/* The files the cases run on, read from the initramfs. Each is placed so its
 * last byte is the last of a vmalloc area: the page after it is the area's
 * guard page, so a read past the input faults. */
#ifndef LINUXHOST_INPUT_FILES_H
#define LINUXHOST_INPUT_FILES_H

#include <linux/types.h>

struct linuxhost_input {
	char name[256];     /* the name the user gave, for the transcript */
	bool is_pack;       /* a case pack; else a WAV file */
	void *area;         /* vmalloc'ed, whole pages */
	const u8 *bytes;    /* the file, ending where the area ends */
	u32 size;
};

/* Reads the list (one "PATH NAME" line per file) and every file on it.
 * Returns the number of files, or a negative errno after a report. */
int linuxhost_read_inputs(const char *list_path, struct linuxhost_input **inputs);
void linuxhost_free_inputs(struct linuxhost_input *inputs, int count);

#endif
