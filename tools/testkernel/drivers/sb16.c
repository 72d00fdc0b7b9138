/* Sound Blaster 16 playback in one file: DSP reset, output rate 44100, then
 * the stream block by block: each block is copied into a bounce buffer the
 * ISA DMA controller can reach (below 16 MiB, inside one 128 KiB page),
 * channel 5 is programmed for one memory-to-card pass, and the DSP plays it
 * as 16-bit signed stereo in single-cycle mode. The end of a block is seen
 * in the mixer's interrupt status on the millisecond tick and acknowledged;
 * the card's own IRQ line stays masked. */
#include "sb16.h"

#include "platform.h"

#define SB_BASE 0x220u
#define MIXER_ADDRESS (SB_BASE + 0x4u)
#define MIXER_DATA (SB_BASE + 0x5u)
#define DSP_RESET (SB_BASE + 0x6u)
#define DSP_READ (SB_BASE + 0xAu)
#define DSP_WRITE (SB_BASE + 0xCu)       /* bit 7 set: busy */
#define DSP_READ_STATUS (SB_BASE + 0xEu) /* bit 7 set: a byte to read */
#define DSP_ACK_16 (SB_BASE + 0xFu)      /* reading it acknowledges a 16-bit block */
#define DSP_READY 0xAAu                  /* what the DSP says after a reset */
#define MIXER_IRQ_STATUS 0x82u
#define IRQ_STATUS_16 0x02u

#define CMD_SET_OUTPUT_RATE 0x41u
#define CMD_OUTPUT_16_SINGLE_CYCLE 0xB0u
#define MODE_SIGNED_STEREO 0x30u
#define CMD_SPEAKER_ON 0xD1u
#define CMD_VERSION 0xE1u
#define MIN_MAJOR_VERSION 4u /* DSP 4.xx: the SB16 */

/* The second 8237 (16-bit channels 4-7); channel 5 is its channel 1. */
#define DMA_CHANNEL 5u
#define DMA_ADDRESS 0xC4u
#define DMA_COUNT 0xC6u
#define DMA_PAGE 0x8Bu
#define DMA_MASK 0xD4u
#define DMA_MODE 0xD6u
#define DMA_CLEAR_FLIP_FLOP 0xD8u
#define DMA_MASK_ON 0x04u
#define DMA_MODE_SINGLE_READ 0x48u /* single transfer, increment, memory to card */

/* A 16-bit channel counts words and cannot cross a 128 KiB page. */
#define DMA_PAGE_BYTES (128u << 10)
#define DMA_LIMIT (16u << 20)
#define BLOCK_FRAMES (DMA_PAGE_BYTES / SND_FRAME_BYTES)
#define WAIT_MS 100u
#define SLACK_MS 1000u

/* The only memory the DMA controller reads: aligned to its own 128 KiB so
 * it fills one DMA page; sb16_init checks that it is physically contiguous
 * and below 16 MiB (a kernel loaded low, as the test kernel at 1 MiB). */
static uint8_t g_bounce[DMA_PAGE_BYTES] __attribute__((aligned(DMA_PAGE_BYTES)));
static uint32_t g_bounce_physical;

static int write_ready(void *unused) {
  (void)unused;
  return !(drv_inb(DSP_WRITE) & 0x80u);
}

static int read_ready(void *unused) {
  (void)unused;
  return (drv_inb(DSP_READ_STATUS) & 0x80u) != 0;
}

static int dsp_write(uint8_t value) {
  if (!snd_wait(write_ready, 0, WAIT_MS)) return 0;
  drv_outb(DSP_WRITE, value);
  return 1;
}

static int dsp_read(uint8_t *value) {
  if (!snd_wait(read_ready, 0, WAIT_MS)) return 0;
  *value = drv_inb(DSP_READ);
  return 1;
}

static uint8_t mixer_read(uint8_t reg) {
  drv_outb(MIXER_ADDRESS, reg);
  return drv_inb(MIXER_DATA);
}

/* Reset: hold the reset line for at least 3 us (a port read takes about
 * one), then the DSP answers 0xAA. */
static int reset_dsp(void) {
  uint8_t answer = 0, major = 0, minor = 0;
  int i;
  drv_outb(DSP_RESET, 1);
  for (i = 0; i < 8; ++i) drv_inb(DSP_RESET);
  drv_outb(DSP_RESET, 0);
  if (!dsp_read(&answer) || answer != DSP_READY) {
    drv_print("sb16: no DSP answers a reset at port 0x%03x\n", SB_BASE);
    return 0;
  }
  if (!dsp_write(CMD_VERSION) || !dsp_read(&major) || !dsp_read(&minor) ||
      major < MIN_MAJOR_VERSION) {
    drv_print("sb16: the DSP at 0x%03x is version %u.%02u, not a Sound Blaster 16\n", SB_BASE,
              major, minor);
    return 0;
  }
  drv_print("sb16: DSP %u.%02u at port 0x%03x, 16-bit DMA channel %u\n", major, minor, SB_BASE,
            DMA_CHANNEL);
  return 1;
}

static void program_dma(uint32_t physical, uint32_t bytes) {
  const uint32_t words = bytes / 2;
  const uint32_t word_address = (physical >> 1) & 0xFFFFu;
  drv_outb(DMA_MASK, DMA_MASK_ON | (DMA_CHANNEL & 3u));
  drv_outb(DMA_CLEAR_FLIP_FLOP, 0);
  drv_outb(DMA_MODE, DMA_MODE_SINGLE_READ | (DMA_CHANNEL & 3u));
  drv_outb(DMA_ADDRESS, (uint8_t)word_address);
  drv_outb(DMA_ADDRESS, (uint8_t)(word_address >> 8));
  drv_outb(DMA_COUNT, (uint8_t)(words - 1));
  drv_outb(DMA_COUNT, (uint8_t)((words - 1) >> 8));
  drv_outb(DMA_PAGE, (uint8_t)(physical >> 16)); /* bit 0 is ignored for 16-bit channels */
  drv_outb(DMA_MASK, DMA_CHANNEL & 3u);
}

static int block_done(void *unused) {
  (void)unused;
  return (mixer_read(MIXER_IRQ_STATUS) & IRQ_STATUS_16) != 0;
}

/* One single-cycle block. The hardware manual counts the length in samples
 * less one; QEMU's SB16 counts stereo frames less one (with samples each
 * block plays twice), so this driver programs frames less one. */
static int play_block(uint32_t frames) {
  const uint32_t length = frames - 1;
  program_dma(g_bounce_physical, frames * SND_FRAME_BYTES);
  if (!dsp_write(CMD_OUTPUT_16_SINGLE_CYCLE) || !dsp_write(MODE_SIGNED_STEREO) ||
      !dsp_write((uint8_t)length) || !dsp_write((uint8_t)(length >> 8)))
    return 0;
  if (!snd_wait(block_done, 0, snd_duration_ms(frames * SND_FRAME_BYTES) + SLACK_MS)) return 0;
  drv_inb(DSP_ACK_16);
  return 1;
}

int sb16_init(void) {
  uint64_t physical;
  if (snd_contiguous(g_bounce, DMA_PAGE_BYTES, &physical) != DMA_PAGE_BYTES ||
      physical + DMA_PAGE_BYTES > DMA_LIMIT) {
    drv_print(
        "sb16: the bounce buffer at physical 0x%08x is not one contiguous block below 16 MiB\n",
        (uint32_t)physical);
    return 0;
  }
  g_bounce_physical = (uint32_t)physical;
  if (!reset_dsp()) return 0;
  if (!dsp_write(CMD_SET_OUTPUT_RATE) || !dsp_write((uint8_t)(SND_RATE >> 8)) ||
      !dsp_write((uint8_t)SND_RATE) || !dsp_write(CMD_SPEAKER_ON)) {
    drv_print("sb16: the DSP takes no commands\n");
    return 0;
  }
  return 1;
}

int sb16_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out) {
  const uint8_t *next = (const uint8_t *)stereo;
  uint32_t frames_left = bytes / SND_FRAME_BYTES;
  out->rate = out->blocks = out->start_ms = out->end_ms = 0;
  if (bytes % SND_FRAME_BYTES != 0) {
    drv_print("sb16: the buffer is not whole frames\n");
    return 0;
  }
  out->start_ms = drv_ms();
  while (frames_left > 0) {
    const uint32_t frames = frames_left < BLOCK_FRAMES ? frames_left : BLOCK_FRAMES;
    uint32_t i;
    for (i = 0; i < frames * SND_FRAME_BYTES; ++i) g_bounce[i] = next[i];
    if (!play_block(frames)) {
      drv_print("sb16: block %u (%u frames) did not finish\n", out->blocks + 1, frames);
      out->end_ms = drv_ms();
      return 0;
    }
    next += frames * SND_FRAME_BYTES;
    frames_left -= frames;
    ++out->blocks;
  }
  out->end_ms = drv_ms();
  return 1;
}
