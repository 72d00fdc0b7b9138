/* linuxhost's player: plays files of interleaved signed 16-bit stereo
 * frames, one after the other in one stream, on a PCM playback device at
 * exactly 44100 Hz through the raw ioctls (no library, no plugin that could
 * resample), then a run of zero frames and a drain. Built static for i386
 * and run by the guest's /init.
 *
 *   player DEVICE FILE...
 *
 * Prints "linuxhost: play: ..." lines; exit status 0 when every frame was
 * written and drained, 1 on a refused ioctl or an underrun, 2 on a file or
 * device it could not read or open. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "pcm_abi.h"

#define RATE 44100
#ifdef PLAYER_PLANT_RATE
#undef RATE
#define RATE PLAYER_PLANT_RATE /* planted fault: another rate */
#endif
#define CHANNELS 2
#define FRAME_BYTES 4
/* Four periods never underran where two did; AC97 and SB16 take rings of
 * at most 128 and 64 KiB. */
#define PERIOD_FRAMES 1024
#define PERIODS 4
/* Zeros after the data: HDA drops the frames its codec had read ahead when
 * the stream stops, so the data's end is kept by playing past it. */
#define TAIL_FRAMES 2048
#define DEVICE_WAIT_SECONDS 20

static void mask_all(struct pcm_mask *m) { memset(m->bits, 0xff, sizeof(m->bits)); }

static void mask_only(struct pcm_mask *m, unsigned int value) {
  memset(m->bits, 0, sizeof(m->bits));
  m->bits[value / 32] = 1u << (value % 32);
}

static void interval_exactly(struct pcm_interval *i, unsigned int value) {
  memset(i, 0, sizeof(*i));
  i->min = i->max = value;
  i->integer = 1;
}

static struct pcm_interval *interval(struct pcm_hw_params *p, int param) {
  return &p->intervals[param - PCM_PARAM_SAMPLE_BITS];
}

/* Every value allowed, then format, channels, rate and the ring fixed. */
static void wanted_hw_params(struct pcm_hw_params *p) {
  memset(p, 0, sizeof(*p));
  for (int m = 0; m < PCM_MASKS; ++m) mask_all(&p->masks[m]);
  for (int i = 0; i < PCM_INTERVALS; ++i) p->intervals[i].max = ~0u;
  mask_only(&p->masks[PCM_PARAM_ACCESS], PCM_ACCESS_RW_INTERLEAVED);
  mask_only(&p->masks[PCM_PARAM_FORMAT], PCM_FORMAT_S16_LE);
  mask_only(&p->masks[PCM_PARAM_SUBFORMAT], PCM_SUBFORMAT_STD);
  interval_exactly(interval(p, PCM_PARAM_CHANNELS), CHANNELS);
  interval_exactly(interval(p, PCM_PARAM_RATE), RATE);
  interval_exactly(interval(p, PCM_PARAM_PERIOD_SIZE), PERIOD_FRAMES);
  interval_exactly(interval(p, PCM_PARAM_PERIODS), PERIODS);
  p->rmask = ~0u;
}

/* The device appears once the driver has probed its card, which for HDA
 * happens in a work item after the driver's load returned. */
static int open_device(const char *path) {
  for (int waited = 0;; ++waited) {
    int fd = open(path, O_WRONLY);
    if (fd >= 0) return fd;
    if (errno != ENOENT || waited == DEVICE_WAIT_SECONDS * 10) {
      printf("linuxhost: play: cannot open %s: %s\n", path, strerror(errno));
      return -1;
    }
    nanosleep(&(struct timespec){0, 100 * 1000 * 1000}, NULL);
  }
}

static int set_up(int fd, const char *device) {
  struct pcm_hw_params hw;
  wanted_hw_params(&hw);
  if (ioctl(fd, PCM_IOCTL_HW_PARAMS, &hw) < 0) {
    printf("linuxhost: play: %s refuses S16_LE, %d channels, %d Hz, %d periods of %d frames: %s\n",
           device, CHANNELS, RATE, PERIODS, PERIOD_FRAMES, strerror(errno));
    return -1;
  }
  pcm_uframes ring = interval(&hw, PCM_PARAM_BUFFER_SIZE)->min;

  /* The stream starts once the ring is full, stops on an underrun, and
   * every frame played is zeroed behind the hardware (silence_size at the
   * boundary), so a card that plays past the last frame written plays zeros
   * rather than the ring's previous lap. The boundary comes back from a
   * first call. */
  struct pcm_sw_params sw;
  memset(&sw, 0, sizeof(sw));
  sw.avail_min = PERIOD_FRAMES;
  sw.start_threshold = ring;
  sw.stop_threshold = ring;
  if (ioctl(fd, PCM_IOCTL_SW_PARAMS, &sw) < 0) {
    printf("linuxhost: play: SW_PARAMS: %s\n", strerror(errno));
    return -1;
  }
#ifndef PLAYER_PLANT_NO_SILENCE
  sw.silence_size = sw.boundary;
#endif
  if (ioctl(fd, PCM_IOCTL_SW_PARAMS, &sw) < 0) {
    printf("linuxhost: play: SW_PARAMS with silence fill: %s\n", strerror(errno));
    return -1;
  }
  if (ioctl(fd, PCM_IOCTL_PREPARE) < 0) {
    printf("linuxhost: play: PREPARE: %s\n", strerror(errno));
    return -1;
  }
  printf("linuxhost: play: %s: %u Hz (%u/%u), ring %lu frames, boundary %lu\n", device,
         interval(&hw, PCM_PARAM_RATE)->min, hw.rate_num, hw.rate_den, (unsigned long)ring,
         (unsigned long)sw.boundary);
  return 0;
}

/* The kernel's own account of the stream's parameters, line by line
 * (format, channels, rate, ring): what the driver was set to, whatever the
 * player thinks it asked for. */
static void show_kernel_params(const char *device) {
  unsigned int card, pcm;
  char path[96], line[128];
  if (sscanf(device, "/dev/snd/pcmC%uD%up", &card, &pcm) != 2) return;
  snprintf(path, sizeof(path), "/proc/asound/card%u/pcm%up/sub0/hw_params", card, pcm);
  FILE *f = fopen(path, "r");
  if (!f) {
    printf("linuxhost: play: cannot read %s: %s\n", path, strerror(errno));
    return;
  }
  while (fgets(line, sizeof(line), f)) printf("linuxhost: play: hw_params %s", line);
  fclose(f);
}

/* All of the frames, in as many calls as the driver takes. */
static int write_frames(int fd, const void *frames, pcm_uframes count) {
  const char *at = frames;
  while (count > 0) {
    struct pcm_xferi x = {0, at, count};
    if (ioctl(fd, PCM_IOCTL_WRITEI_FRAMES, &x) < 0) {
      printf("linuxhost: play: WRITEI_FRAMES: %s%s\n", strerror(errno),
             errno == EPIPE ? " (an underrun)" : "");
      return -1;
    }
    at += (size_t)x.result * FRAME_BYTES;
    count -= (pcm_uframes)x.result;
  }
  return 0;
}

/* The whole file in memory: NULL after a report. */
static void *read_file(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) < 0) {
    printf("linuxhost: play: cannot read %s: %s\n", path, strerror(errno));
    if (fd >= 0) close(fd);
    return NULL;
  }
  char *bytes = malloc(st.st_size ? (size_t)st.st_size : 1);
  size_t got = 0;
  while (bytes && got < (size_t)st.st_size) {
    ssize_t n = read(fd, bytes + got, (size_t)st.st_size - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  if (!bytes || got != (size_t)st.st_size) {
    printf("linuxhost: play: read %zu of %lld bytes of %s\n", got, (long long)st.st_size, path);
    free(bytes);
    return NULL;
  }
  *size = got;
  return bytes;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    printf("usage: player DEVICE FILE...\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  int fd = open_device(argv[1]);
  if (fd < 0) return 2;
  if (set_up(fd, argv[1]) < 0) return 1;
  show_kernel_params(argv[1]);
  for (int i = 2; i < argc; ++i) {
    size_t size;
    void *bytes = read_file(argv[i], &size);
    if (!bytes) return 2;
    if (size % FRAME_BYTES != 0) {
      printf("linuxhost: play: %s: %zu bytes is not whole stereo frames\n", argv[i], size);
      return 2;
    }
    if (write_frames(fd, bytes, size / FRAME_BYTES) < 0) return 1;
    printf("linuxhost: play: %s: %zu frames written\n", argv[i], size / FRAME_BYTES);
    free(bytes);
  }
  static const int16_t zeros[TAIL_FRAMES * CHANNELS];
  if (write_frames(fd, zeros, TAIL_FRAMES) < 0) return 1;
  if (ioctl(fd, PCM_IOCTL_DRAIN) < 0) {
    printf("linuxhost: play: DRAIN: %s\n", strerror(errno));
    return 1;
  }
  close(fd);
  printf("linuxhost: play: drained\n");
  return 0;
}
