/* The few structures and request numbers of Linux's PCM character device
 * (/dev/snd/pcmC*D*p) that the player uses, as the kernel's user-space ABI
 * defines them for i386: an unsigned long is 4 bytes, so are the frame
 * counts. Only what the player sets or reads is named. */
#ifndef LINUXHOST_PCM_ABI_H
#define LINUXHOST_PCM_ABI_H

#include <stdint.h>
#include <sys/ioctl.h>

typedef unsigned long pcm_uframes;
typedef long pcm_sframes;

/* Parameters held as bit masks, then as intervals (their index numbers). */
enum {
  PCM_PARAM_ACCESS = 0,
  PCM_PARAM_FORMAT = 1,
  PCM_PARAM_SUBFORMAT = 2,
  PCM_MASKS = 3,
  PCM_PARAM_SAMPLE_BITS = 8, /* the first interval */
  PCM_PARAM_CHANNELS = 10,
  PCM_PARAM_RATE = 11,
  PCM_PARAM_PERIOD_SIZE = 13,
  PCM_PARAM_PERIODS = 15,
  PCM_PARAM_BUFFER_SIZE = 17,
  PCM_PARAM_TICK_TIME = 19, /* the last interval */
  PCM_INTERVALS = PCM_PARAM_TICK_TIME - PCM_PARAM_SAMPLE_BITS + 1
};

enum { PCM_ACCESS_RW_INTERLEAVED = 3, PCM_FORMAT_S16_LE = 2, PCM_SUBFORMAT_STD = 0 };

struct pcm_mask {
  uint32_t bits[8]; /* 256 values */
};

struct pcm_interval {
  unsigned int min, max;
  unsigned int openmin : 1, openmax : 1, integer : 1, empty : 1;
};

struct pcm_hw_params {
  unsigned int flags;
  struct pcm_mask masks[PCM_MASKS];
  struct pcm_mask reserved_masks[5];
  struct pcm_interval intervals[PCM_INTERVALS];
  struct pcm_interval reserved_intervals[9];
  unsigned int rmask; /* in: the parameters to refine */
  unsigned int cmask; /* out: those changed */
  unsigned int info;
  unsigned int msbits;
  unsigned int rate_num, rate_den;
  pcm_uframes fifo_size;
  unsigned char reserved[64];
};

struct pcm_sw_params {
  int tstamp_mode;
  unsigned int period_step;
  unsigned int sleep_min;
  pcm_uframes avail_min;       /* frames free before a blocked write wakes */
  pcm_uframes xfer_align;      /* unused */
  pcm_uframes start_threshold; /* frames queued before the stream starts */
  pcm_uframes stop_threshold;  /* frames free at which the stream stops */
  pcm_uframes silence_threshold;
  pcm_uframes silence_size; /* at or above boundary: zero all played frames */
  pcm_uframes boundary;     /* out: where the ring's positions wrap */
  unsigned int proto;
  unsigned int tstamp_type;
  unsigned char reserved[56];
};

struct pcm_xferi {
  pcm_sframes result;
  const void *buf;
  pcm_uframes frames;
};

/* The sizes i386 user space passes; the request numbers encode them. */
_Static_assert(sizeof(struct pcm_hw_params) == 604, "hw_params layout");
_Static_assert(sizeof(struct pcm_sw_params) == 104, "sw_params layout");
_Static_assert(sizeof(struct pcm_xferi) == 12, "xferi layout");

#define PCM_IOCTL_HW_PARAMS _IOWR('A', 0x11, struct pcm_hw_params)
#define PCM_IOCTL_SW_PARAMS _IOWR('A', 0x13, struct pcm_sw_params)
#define PCM_IOCTL_PREPARE _IO('A', 0x40)
#define PCM_IOCTL_DRAIN _IO('A', 0x44)
#define PCM_IOCTL_WRITEI_FRAMES _IOW('A', 0x50, struct pcm_xferi)

#endif
