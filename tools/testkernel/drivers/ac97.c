/* AC97 playback in one file: find the controller by PCI scan, take the BARs
 * the firmware assigned, cold-reset the codec, switch on variable rate
 * audio, set the front DAC to 44100 Hz and read it back, then hand the
 * caller's buffer to the PCM-out DMA engine in place through the 32-entry
 * buffer descriptor list, refilling entries behind the one playing. The
 * engine is polled on the millisecond tick (no AC97 interrupt is used) and
 * its run bit cleared as soon as it halts after the last descriptor. */
#include "ac97.h"

#include "pci.h"
#include "platform.h"

#define AC97_VENDOR 0x8086u
#define AC97_DEVICE 0x2415u

/* Mixer (native audio mixer, BAR0) registers. */
#define MIX_RESET 0x00
#define MIX_MASTER_VOLUME 0x02
#define MIX_PCM_OUT_VOLUME 0x18
#define MIX_EXTENDED_ID 0x28
#define MIX_EXTENDED_CONTROL 0x2A
#define MIX_FRONT_DAC_RATE 0x2C
#define VARIABLE_RATE 0x0001u /* in the extended ID and control registers */
/* QEMU reads volume 0 as full level, unmuted (bit 15 mutes); on a real
 * codec 0 is 0 dB on master and +12 dB on PCM out. */
#define VOLUME_FULL 0x0000u

/* Bus master (BAR1) registers: the PCM-out box and the global ones. */
#define PO_BUFFER_LIST 0x10   /* 32-bit physical address of the list */
#define PO_CURRENT_INDEX 0x14 /* CIV: the descriptor playing */
#define PO_LAST_VALID 0x15    /* LVI: the last descriptor to play */
#define PO_STATUS 0x16
#define PO_CONTROL 0x1B
#define GLOBAL_CONTROL 0x2C
#define GLOBAL_STATUS 0x30

#define CONTROL_RUN 0x01u
#define CONTROL_RESET_REGISTERS 0x02u
#define STATUS_HALTED 0x0001u         /* DCH */
#define STATUS_WRITE_TO_CLEAR 0x001Cu /* LVBCI, BCIS, FIFOE */
#define GLOBAL_COLD_RESET_OFF 0x0002u /* 0 holds the link in cold reset */
#define GLOBAL_PRIMARY_READY 0x0100u

/* Each descriptor points at up to 0xFFFE 16-bit samples: the count must be
 * even (whole stereo frames), and 0xFFFF hangs or aborts QEMU. */
#define DESCRIPTORS 32u
#define MAX_SAMPLES 0xFFFEu
#define SAMPLE_BYTES 2u
#define RESET_MS 1000u
#define SLACK_MS 1000u

struct descriptor {
  uint32_t address; /* physical, 4-byte aligned: the engine ignores the low two bits */
  uint16_t samples;
  uint16_t flags;
};

/* The list the engine reads: 8-byte aligned, 256 bytes, so in one page. */
static volatile struct descriptor g_list[DESCRIPTORS] __attribute__((aligned(256)));
static uint16_t g_mixer, g_bus; /* set by ac97_init */

static int find_card(void) {
  struct pci_function f;
  if (!pci_find_id(AC97_VENDOR, AC97_DEVICE, &f)) {
    drv_print("ac97: no AC97 controller (PCI 8086:2415) found\n");
    return 0;
  }
  g_mixer = pci_io_bar(&f, 0);
  g_bus = pci_io_bar(&f, 1);
  if (g_mixer == 0 || g_bus == 0) {
    drv_print("ac97: the firmware assigned no I/O BARs\n");
    return 0;
  }
  pci_enable(&f, PCI_COMMAND_IO | PCI_COMMAND_BUS_MASTER);
  drv_print("ac97: PCI %02x:%02x.%u, mixer at 0x%04x, bus master at 0x%04x, IRQ %u\n", f.bus,
            f.slot, f.function, g_mixer, g_bus, pci_interrupt_line(&f));
  return 1;
}

static int primary_ready(void *unused) {
  (void)unused;
  return (drv_inl((uint16_t)(g_bus + GLOBAL_STATUS)) & GLOBAL_PRIMARY_READY) != 0;
}

/* Cold reset, variable rate on, the front DAC at 44100 Hz. */
static int set_up_codec(void) {
  uint32_t rate;
  drv_outl((uint16_t)(g_bus + GLOBAL_CONTROL), 0);
  drv_outl((uint16_t)(g_bus + GLOBAL_CONTROL), GLOBAL_COLD_RESET_OFF);
  if (!snd_wait(primary_ready, 0, RESET_MS)) {
    drv_print("ac97: the codec is not ready after a cold reset\n");
    return 0;
  }
  drv_outw((uint16_t)(g_mixer + MIX_RESET), 0);
  if (!(drv_inw((uint16_t)(g_mixer + MIX_EXTENDED_ID)) & VARIABLE_RATE)) {
    drv_print("ac97: the codec has no variable rate audio\n");
    return 0;
  }
  drv_outw((uint16_t)(g_mixer + MIX_EXTENDED_CONTROL),
           (uint16_t)(drv_inw((uint16_t)(g_mixer + MIX_EXTENDED_CONTROL)) | VARIABLE_RATE));
  drv_outw((uint16_t)(g_mixer + MIX_FRONT_DAC_RATE), (uint16_t)SND_RATE);
  rate = drv_inw((uint16_t)(g_mixer + MIX_FRONT_DAC_RATE));
  if (rate != SND_RATE) {
    drv_print("ac97: the front DAC rate reads %u after writing %u\n", rate, SND_RATE);
    return 0;
  }
  /* After the rate: QEMU re-opens its voice on a rate write, resetting its
   * volume. */
  drv_outw((uint16_t)(g_mixer + MIX_MASTER_VOLUME), VOLUME_FULL);
  drv_outw((uint16_t)(g_mixer + MIX_PCM_OUT_VOLUME), VOLUME_FULL);
  return 1;
}

int ac97_init(void) { return find_card() && set_up_codec(); }

/* The stream as the engine works through it: descriptor n lives in entry
 * n % 32 and may be written once descriptor n - 32 has played, that is
 * while the one playing is at most n - 31. */
struct stream {
  const uint8_t *bytes;
  uint32_t size, next;       /* the first byte no descriptor covers yet */
  uint32_t written, playing; /* descriptors written, and the one playing */
  int fault;                 /* a piece the engine cannot reach */
};

/* Writes the descriptors the ring has room for: each as many samples from
 * s->next as are physically contiguous, up to MAX_SAMPLES. */
static void refill(struct stream *s) {
  const uint32_t civ = drv_inb((uint16_t)(g_bus + PO_CURRENT_INDEX)) % DESCRIPTORS;
  const uint32_t before = s->written;
  s->playing += (civ - s->playing % DESCRIPTORS) % DESCRIPTORS;
  while (s->next < s->size && s->written < s->playing + DESCRIPTORS) {
    const uint32_t left = s->size - s->next;
    uint64_t physical;
    const uint32_t run = snd_contiguous(
        s->bytes + s->next, left < MAX_SAMPLES * SAMPLE_BYTES ? left : MAX_SAMPLES * SAMPLE_BYTES,
        &physical);
    volatile struct descriptor *d = &g_list[s->written % DESCRIPTORS];
    if ((physical >> 32) != 0 || run % SND_FRAME_BYTES != 0) {
      s->fault = 1;
      return;
    }
    d->address = (uint32_t)physical;
    d->samples = (uint16_t)(run / SAMPLE_BYTES);
    d->flags = 0;
    s->next += run;
    ++s->written;
  }
  if (s->written != before)
    drv_outb((uint16_t)(g_bus + PO_LAST_VALID), (uint8_t)((s->written - 1) % DESCRIPTORS));
}

static int registers_reset(void *unused) {
  (void)unused;
  return !(drv_inb((uint16_t)(g_bus + PO_CONTROL)) & CONTROL_RESET_REGISTERS);
}

/* Done once every byte has a descriptor and the engine has halted after
 * the last one. */
static int stream_done(void *context) {
  struct stream *s = (struct stream *)context;
  refill(s);
  return s->fault ||
         (s->next == s->size && (drv_inw((uint16_t)(g_bus + PO_STATUS)) & STATUS_HALTED));
}

int ac97_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out) {
  struct stream s;
  uint64_t list;
  int done;
  out->rate = out->blocks = out->start_ms = out->end_ms = 0;
  if ((uintptr_t)stereo % 4 != 0 || bytes % SND_FRAME_BYTES != 0) {
    drv_print("ac97: the buffer is not 4-byte aligned whole frames\n");
    return 0;
  }
  out->rate = drv_inw((uint16_t)(g_mixer + MIX_FRONT_DAC_RATE));
  drv_outb((uint16_t)(g_bus + PO_CONTROL), CONTROL_RESET_REGISTERS);
  if (!snd_wait(registers_reset, 0, RESET_MS)) {
    drv_print("ac97: the PCM-out registers do not come out of reset\n");
    return 0;
  }
  if (bytes == 0) return 1;
  list = drv_virt_to_phys((const void *)g_list);
  if ((list >> 32) != 0) {
    drv_print("ac97: the descriptor list lies above 4 GiB\n");
    return 0;
  }
  s.bytes = (const uint8_t *)stereo;
  s.size = bytes;
  s.next = s.written = s.playing = 0;
  s.fault = 0;
  drv_outl((uint16_t)(g_bus + PO_BUFFER_LIST), (uint32_t)list);
  refill(&s);
  out->start_ms = drv_ms();
  drv_outb((uint16_t)(g_bus + PO_CONTROL), CONTROL_RUN);
  done = snd_wait(stream_done, &s, snd_duration_ms(bytes) + SLACK_MS);
  drv_outb((uint16_t)(g_bus + PO_CONTROL), 0);
  out->end_ms = drv_ms();
  drv_outw((uint16_t)(g_bus + PO_STATUS), STATUS_WRITE_TO_CLEAR);
  out->blocks = s.written;
  if (s.fault) {
    drv_print("ac97: byte %u of the buffer lies above 4 GiB or splits a frame\n", s.next);
    return 0;
  }
  if (!done) {
    drv_print("ac97: the engine had not played descriptor %u of %u after %u ms\n", s.playing + 1,
              s.written, out->end_ms - out->start_ms);
    return 0;
  }
  return 1;
}
