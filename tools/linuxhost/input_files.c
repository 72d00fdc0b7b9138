// SPDX-License-Identifier: GPL-2.0
/* Reading the input files with kernel_read. An empty file (which
 * kernel_read_file_from_path refuses) is handed over as zero bytes at the
 * end of a page, like any other. */
#include "shim_log.h"

#include <linux/err.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/mm.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/vmalloc.h>

#include "input_files.h"

// The list file passes through read_placed too, so it meets the 64 MiB limit first and this
// smaller one afterwards.
#define MAX_LIST_BYTES (64 * 1024)
#define MAX_INPUTS 512
#define MAX_INPUT_BYTES (64 * 1024 * 1024)

/* The file at path in a fresh area, its last byte on the area's last byte. */
static int read_placed(const char *path, struct linuxhost_input *in)
{
	struct file *f = filp_open(path, O_RDONLY, 0);
	loff_t pos = 0, size;
	size_t area_size;
	ssize_t got;
	u8 *at;

	if (IS_ERR(f)) {
		pr_err("cannot open %s: error %ld\n", path, PTR_ERR(f));
		return PTR_ERR(f);
	}
	size = i_size_read(file_inode(f));
	if (size < 0 || size > MAX_INPUT_BYTES) {
		pr_err("%s: %lld bytes is more than the %d this host reads\n", path,
		       size, MAX_INPUT_BYTES);
		filp_close(f, NULL);
		return -EFBIG;
	}
	// With 4096-byte pages, a 5000-byte file gets 8192 bytes and starts at offset 3192, so its
	// last byte is at 8191. An empty file still takes one page, since vmalloc refuses a size of
	// zero, and its start is the area's end.
	area_size = size ? PAGE_ALIGN(size) : PAGE_SIZE;
	in->area = vmalloc(area_size);
	if (!in->area) {
		filp_close(f, NULL);
		return -ENOMEM;
	}
	at = (u8 *)in->area + area_size - size;
	got = size ? kernel_read(f, at, size, &pos) : 0;
	filp_close(f, NULL);
	if (got != size) {
		pr_err("%s: read %zd of %lld bytes\n", path, got, size);
		// The caller frees only the entries it has counted, so a failed read must release its own
		// area.
		vfree(in->area);
		in->area = NULL;
		return got < 0 ? got : -EIO;
	}
	in->bytes = at;
	in->size = size;
	return 0;
}

static bool ends_with(const char *s, const char *suffix)
{
	size_t n = strlen(s), m = strlen(suffix);

	return n >= m && strcmp(s + n - m, suffix) == 0;
}

int linuxhost_read_inputs(const char *list_path, struct linuxhost_input **inputs)
{
	struct linuxhost_input list = {};
	struct linuxhost_input *out;
	char *text, *line, *next;
	int count = 0, err;

	err = read_placed(list_path, &list);
	if (err)
		return err;
	if (list.size > MAX_LIST_BYTES) {
		vfree(list.area);
		return -EFBIG;
	}
	// The list's bytes end at the guard page with no terminator, so strchr needs this copy with
	// room for one.
	text = kmalloc(list.size + 1, GFP_KERNEL);
	out = kcalloc(MAX_INPUTS, sizeof(*out), GFP_KERNEL);
	if (!text || !out) {
		kfree(text);
		kfree(out);
		vfree(list.area);
		return -ENOMEM;
	}
	memcpy(text, list.bytes, list.size);
	text[list.size] = '\0';
	vfree(list.area);

	// Lines are cut in place. An empty line ends the list, as does a last line without a newline,
	// which leaves next null.
	for (line = text; line && *line; line = next) {
		char *name;

		next = strchr(line, '\n');
		if (next)
			*next++ = '\0';
		// The first space splits the line, so a name may contain spaces but a path may not.
		name = strchr(line, ' ');
		if (!name || count == MAX_INPUTS) {
			pr_err("%s: bad line or more than %d files\n", list_path,
			       MAX_INPUTS);
			err = -EINVAL;
			break;
		}
		*name++ = '\0';
		if (strscpy(out[count].name, name, sizeof(out[count].name)) < 0) {
			pr_err("a file name longer than %zu bytes: %s\n",
			       sizeof(out[count].name) - 1, name);
			err = -ENAMETOOLONG;
			break;
		}
		out[count].is_pack = ends_with(name, ".pack");
		err = read_placed(line, &out[count]);
		if (err)
			break;
		// Counted only once read, so on an error the first count entries are exactly those whose
		// areas need freeing.
		++count;
	}
	kfree(text);
	if (err) {
		linuxhost_free_inputs(out, count);
		return err;
	}
	*inputs = out;
	return count;
}

void linuxhost_free_inputs(struct linuxhost_input *inputs, int count)
{
	int i;

	for (i = 0; i < count; ++i)
		vfree(inputs[i].area);
	kfree(inputs);
}
