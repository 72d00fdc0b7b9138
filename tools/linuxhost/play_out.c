// SPDX-License-Identifier: GPL-2.0
/* Play mode of tavrik_linux.ko: each WAV file's stereo conversion, as the
 * module returned it, written to DIR/N.pcm (N the file's place in the list)
 * for the player in user space. */
#include "shim_log.h"

#include <linux/err.h>
#include <linux/fs.h>
#include <linux/slab.h>

#include "input_files.h"
#include "linuxhost_bridge.h"
#include "play_out.h"
#include "services.h"

static bool write_whole(const char *path, const void *bytes, u32 size)
{
	struct file *f = filp_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	loff_t pos = 0;
	ssize_t n;

	if (IS_ERR(f)) {
		pr_err("play: cannot write %s: error %ld\n", path, PTR_ERR(f));
		return false;
	}
	n = size ? kernel_write(f, bytes, size, &pos) : 0;
	if (filp_close(f, NULL) != 0 || n != size) {
		pr_err("play: wrote %zd of %u bytes to %s\n", n, size, path);
		return false;
	}
	return true;
}

bool linuxhost_hand_on(const char *dir, const struct linuxhost_input *in, int count)
{
	bool ok = true;
	int i;

	for (i = 0; i < count; ++i) {
		u32 bytes;
		s32 code;
		int16_t *samples;
		char *path;

		if (in[i].is_pack) {
			pr_err("play: %s is a case pack, not a WAV file\n", in[i].name);
			ok = false;
			continue;
		}
		samples = linuxhost_convert_wav(in[i].bytes, in[i].size, &bytes, &code);
		if (!samples) {
			pr_err("play: %s: no stereo buffer (tavrik_open returned %d)\n",
			       in[i].name, code);
			ok = false;
			continue;
		}
#ifdef LINUXHOST_PLANT_CHANGED_BYTE
		/* Planted fault: one byte of the buffer changed on its way out. */
		if (bytes)
			((u8 *)samples)[bytes / 2] ^= 0x01;
#endif
		path = kasprintf(GFP_KERNEL, "%s/%d.pcm", dir, i + 1);
		if (path && write_whole(path, samples, bytes))
			pr_info("play: %s: %u bytes handed on in %s\n", in[i].name,
				bytes, path);
		else
			ok = false;
		kfree(path);
		linuxhost_release(samples);
	}
	return ok;
}
