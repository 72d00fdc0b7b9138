/* High Definition Audio playback in one file, each step named as Intel's
 * High Definition Audio manual names it:
 *
 *   1. find the controller by PCI class 04h/03h, enable memory space and
 *      bus mastering, map BAR0 uncached;
 *   2. controller reset (GCTL.CRST low, then high), codecs from STATESTS;
 *   3. the command rings: verbs into the CORB, responses from the RIRB;
 *   4. each codec's widget tree from its root node: the audio function
 *      group, its widgets, an output pin (line out, speaker, headphone) and
 *      the connection path from it back to an output converter;
 *   5. the path powered to D0, amplifiers set to 0 dB (the offset their
 *      capabilities give) and unmuted, the pin's output enabled (EAPD where
 *      the pin has it), the converter given stream tag 1 and the format
 *      44100 Hz, 16-bit, 2 channels;
 *   6. per buffer: the first output stream descriptor (after the input
 *      ones, GCAP counts them) reset, a buffer descriptor list over the
 *      caller's buffer, IOC on its last entry, RUN; the end is seen in
 *      SDnSTS.BCIS on the millisecond tick, then RUN is cleared at once and
 *      the stream reset.
 *
 * No interrupt is used: INTCTL stays 0 and everything is polled.
 *
 * Porting to a real machine. QEMU's codec model ignores much that a real
 * codec needs; these lines matter there and do nothing under QEMU:
 *   - power states: the function group and every widget with power control
 *     must be in D0 (set_power_d0), and the function group's actual state
 *     read back before it is used;
 *   - EAPD: an external amplifier stays off until the pin's EAPD bit is set
 *     (enable_pin); laptops' speakers often sit behind one;
 *   - amplifier steps: the 0 dB step is the offset field of the amplifier's
 *     capabilities (set_amplifier), which may live on the pin or a mixer
 *     rather than the converter (QEMU applies every amplifier verb to its
 *     converter);
 *   - pin sense: this driver takes the first output pin by its default
 *     configuration and does not ask whether anything is plugged in
 *     (GET_PIN_SENSE) nor follow jack events (unsolicited responses);
 *   - the pin widget control write is ignored by QEMU's pin, a real pin stays
 *     silent without it;
 *   - the DMA position buffer (DPLBASE) is not used: the end of the stream
 *     is seen in BCIS, and LPIB is read only for the report;
 *   - cache coherency: on x86 the controller's reads snoop the CPU caches on
 *     most chipsets, but some (Intel SCH, several ATI and NVIDIA ones) need
 *     snooping turned on in a vendor PCI register, or the buffer, the BDL
 *     and the CORB flushed from the cache (clflush) before the controller
 *     reads them, and the RIRB read uncached;
 *   - a weakly ordered CPU needs a write barrier between filling the CORB or
 *     the BDL and the register write that hands them over;
 *   - QEMU's codec buffers 46 ms of its own: the stream's retag before RUN is
 *     cleared and the waits after it (DRAIN_MS) are for QEMU alone;
 *   - the list is written once per buffer, not refilled while it plays (QEMU
 *     reads it when RUN is set, and LVI may change only while RUN is 0): a
 *     buffer whose pages need more than 254 entries is refused (describe). */
#include "hda.h"

#include "pci.h"
#include "platform.h"

/* Controller registers, offsets from BAR0. */
#define GCAP 0x00     /* 16: OSS 15:12, ISS 11:8, BSS 7:3, 64OK 0 */
#define GCTL 0x08     /* 32 */
#define STATESTS 0x0E /* 16: one bit per codec address that asked for service */
#define CORBLBASE 0x40
#define CORBUBASE 0x44
#define CORBWP 0x48 /* 16 */
#define CORBRP 0x4A /* 16 */
#define CORBCTL 0x4C
#define CORBSIZE 0x4E
#define RIRBLBASE 0x50
#define RIRBUBASE 0x54
#define RIRBWP 0x58  /* 16 */
#define RINTCNT 0x5A /* 16 */
#define RIRBCTL 0x5C
#define RIRBSTS 0x5D
#define RIRBSIZE 0x5E
#define SD_FIRST 0x80 /* stream descriptors: input, then output, then bidirectional */
#define SD_SIZE 0x20

#define GCAP_64OK 0x0001u
#define GCTL_CRST 0x00000001u
#define CORBRP_RST 0x8000u
#define CORBCTL_RUN 0x02u
#define RIRBWP_RST 0x8000u
#define RIRBCTL_RINTCTL 0x01u /* sets RIRBSTS.RINTFL; no interrupt while INTCTL is 0 */
#define RIRBCTL_DMAEN 0x02u
#define RIRBSTS_RINTFL 0x01u
#define RIRBSTS_RIRBOIS 0x04u
#define RING_SIZE_256 0x2u /* CORBSIZE/RIRBSIZE bits 1:0; capability bits 7:4 */
#define RING_SIZE_16 0x1u
#define RING_CAP_256 0x40u
#define RING_CAP_16 0x20u

/* Stream descriptor registers, offsets from its base. */
#define SD_CTL 0x00 /* 24 bits: SRST 0, RUN 1, stream number 23:20 */
#define SD_STS 0x03
#define SD_LPIB 0x04
#define SD_CBL 0x08
#define SD_LVI 0x0C /* 16 */
#define SD_FMT 0x12 /* 16 */
#define SD_BDPL 0x18
#define SD_BDPU 0x1C
#define SD_CTL_SRST 0x01u
#define SD_CTL_RUN 0x02u
#define SD_CTL_STRM_SHIFT 20
#define SD_STS_BCIS 0x04u
#define SD_STS_FIFOE 0x08u
#define SD_STS_DESE 0x10u
#define SD_STS_ALL (SD_STS_BCIS | SD_STS_FIFOE | SD_STS_DESE)

/* Verbs as their 20-bit command field: a 12-bit verb with an 8-bit payload
 * (0x7xxxx, 0xFxxxx) or a 4-bit one with a 16-bit payload (0x2, 0x3, 0xA,
 * 0xB). */
#define GET_PARAMETER 0xF0000u
#define SET_CONNECTION_SELECT 0x70100u
#define GET_CONNECTION_LIST_ENTRY 0xF0200u
#define SET_POWER_STATE 0x70500u
#define GET_POWER_STATE 0xF0500u
#define SET_CONVERTER_STREAM 0x70600u /* stream 7:4, lowest channel 3:0 */
#define SET_PIN_WIDGET_CONTROL 0x70700u
#define GET_PIN_WIDGET_CONTROL 0xF0700u
#define SET_EAPD_BTL 0x70C00u
#define GET_EAPD_BTL 0xF0C00u
#define GET_CONFIGURATION_DEFAULT 0xF1C00u
#define SET_CONVERTER_FORMAT 0x20000u
#define GET_CONVERTER_FORMAT 0xA0000u
#define SET_AMPLIFIER_GAIN_MUTE 0x30000u
#define GET_AMPLIFIER_GAIN_MUTE 0xB0000u

/* Parameters (GET_PARAMETER's payload). */
#define PARAM_VENDOR_ID 0x00
#define PARAM_NODE_COUNT 0x04 /* first node 23:16, count 7:0 */
#define PARAM_FUNCTION_GROUP_TYPE 0x05
#define PARAM_AUDIO_WIDGET_CAPS 0x09
#define PARAM_PCM_SIZES_RATES 0x0A
#define PARAM_PIN_CAPS 0x0C
#define PARAM_INPUT_AMP_CAPS 0x0D
#define PARAM_CONNECTION_LIST_LENGTH 0x0E
#define PARAM_OUTPUT_AMP_CAPS 0x12

#define FUNCTION_GROUP_AUDIO 0x01
#define POWER_D0 0x00
#define POWER_ACTUAL_SHIFT 4

/* Audio widget capabilities. */
#define WCAP_IN_AMP 0x00000002u
#define WCAP_OUT_AMP 0x00000004u
#define WCAP_AMP_OVERRIDE 0x00000008u
#define WCAP_FORMAT_OVERRIDE 0x00000010u
#define WCAP_CONNECTION_LIST 0x00000100u
#define WCAP_DIGITAL 0x00000200u
#define WCAP_POWER_CONTROL 0x00000400u
#define WCAP_TYPE(caps) (((caps) >> 20) & 0xFu)
#define WIDGET_OUTPUT 0x0u
#define WIDGET_MIXER 0x2u
#define WIDGET_SELECTOR 0x3u
#define WIDGET_PIN 0x4u

#define PINCAP_HP_DRIVE 0x00000008u
#define PINCAP_OUTPUT 0x00000010u
#define PINCAP_EAPD 0x00010000u
#define PIN_CONTROL_OUT_ENABLE 0x40u
#define PIN_CONTROL_HP_ENABLE 0x80u
#define EAPD_ENABLE 0x02u
/* Configuration default: port connectivity 31:30, default device 23:20. */
#define CONFIG_NO_CONNECTION(config) (((config) >> 30) == 0x1u)
#define CONFIG_DEVICE(config) (((config) >> 20) & 0xFu)
#define DEVICE_LINE_OUT 0x0u
#define DEVICE_SPEAKER 0x1u
#define DEVICE_HP_OUT 0x2u

#define PCM_16_BIT 0x00020000u
#define PCM_44100 0x00000020u
#define AMPCAP_OFFSET(caps) ((caps)&0x7Fu)
#define AMPCAP_STEPS(caps) (((caps) >> 8) & 0x7Fu)
#define AMP_SET_OUTPUT 0x8000u
#define AMP_SET_INPUT 0x4000u
#define AMP_SET_LEFT_RIGHT 0x3000u
#define AMP_GET_OUTPUT 0x8000u
#define AMP_GET_LEFT 0x2000u

/* The stream's format: BASE 44.1 kHz (bit 14), MULT and DIV 1, BITS 16
 * (001 in 6:4), CHAN 2 (1 in 3:0). The converter's format is what the codec
 * plays; the descriptor's must match it. */
#define FORMAT_44100_16_2 0x4011u
#define STREAM_TAG 1u

#define MAX_NODES 128 /* node IDs in a verb are 7 bits */
#define MAX_CONNECTIONS 16
#define MAX_PATH 6
#define BDL_ENTRIES 256
#define BDL_ALIGN 128u /* every buffer a BDL entry points at starts on 128 bytes */
/* A list entry covers at most 64 KiB, more only when a long stream needs
 * larger entries to fit the list. */
#define ENTRY_BYTES 0x10000u
#define SILENCE_BYTES 4096u /* 23 ms of zeros played while the driver stops the stream */
#define RESET_MS 100
#define VERB_MS 10
#define SLACK_MS 1000

struct bdl_entry {
  uint32_t address_low, address_high, length, flags; /* flags bit 0: IOC */
};

struct widget {
  uint32_t caps, pin_caps, config;
  uint8_t connections;
  uint8_t connection[MAX_CONNECTIONS];
};

/* DMA memory, all read or written by the controller: each array is aligned
 * to its own size (at least the 128 bytes the controller needs), so it lies
 * in one page and is physically contiguous whatever the kernel's paging.
 * The alignment is GCC's and clang's attribute; another compiler needs its
 * own. drv_virt_to_phys gives the addresses the controller is handed. */
static volatile uint32_t g_corb[256] __attribute__((aligned(1024)));
static volatile uint32_t g_rirb[2 * 256] __attribute__((aligned(2048))); /* response, codec */
static volatile struct bdl_entry g_bdl[BDL_ENTRIES] __attribute__((aligned(4096)));
static volatile uint8_t g_head[BDL_ALIGN] __attribute__((aligned(BDL_ALIGN)));
static uint8_t g_silence[SILENCE_BYTES] __attribute__((aligned(SILENCE_BYTES)));

static struct {
  volatile uint8_t *regs;   /* BAR0 */
  volatile uint8_t *stream; /* the output stream descriptor */
  uint16_t gcap;
  uint32_t corb_entries, rirb_entries;
  uint32_t corb_write, rirb_read; /* the last entries written and read */
  uint32_t codec;
  uint32_t afg, first_widget, widget_end;
  uint32_t afg_pcm, afg_out_amp, afg_in_amp;
  uint32_t format; /* the converter's format as it reads back */
  int ready;
} g;

static struct widget g_widgets[MAX_NODES];
static uint8_t g_path[MAX_PATH];   /* pin first, converter last */
static uint8_t g_select[MAX_PATH]; /* connection index from g_path[i] to g_path[i + 1] */
static uint32_t g_path_length;

static volatile void *reg(uint32_t offset) { return g.regs + offset; }
static volatile void *sd(uint32_t offset) { return g.stream + offset; }

struct bits_wait {
  volatile void *reg;
  uint32_t width, mask, want;
};

static int bits_are(void *context) {
  const struct bits_wait *w = (const struct bits_wait *)context;
  const uint32_t v = w->width == 8    ? drv_read8(w->reg)
                     : w->width == 16 ? drv_read16(w->reg)
                                      : drv_read32(w->reg);
  return (v & w->mask) == w->want;
}

/* Waits until the register's masked bits read want; 0 after ms. */
static int wait_bits(volatile void *r, uint32_t width, uint32_t mask, uint32_t want, uint32_t ms) {
  struct bits_wait w;
  w.reg = r;
  w.width = width;
  w.mask = mask;
  w.want = want;
  return snd_wait(bits_are, &w, ms);
}

static uint32_t low32(uint64_t a) { return (uint32_t)a; }
static uint32_t high32(uint64_t a) { return (uint32_t)(a >> 32); }

/* Whether the controller can reach a physical address: above 4 GiB only
 * with 64-bit addressing (GCAP.64OK). */
static int reachable(uint64_t physical) {
  return high32(physical) == 0 || (g.gcap & GCAP_64OK) != 0;
}

/* 1. The controller: the first function of class 04h/03h. */
static int find_controller(void) {
  struct pci_function f;
  uint64_t bar;
  uint32_t id;
  if (!pci_find_class(0x04, 0x03, &f)) {
    drv_print("hda: no HD audio controller (PCI class 04h/03h) found\n");
    return 0;
  }
  id = pci_read32(&f, 0x00);
  bar = pci_memory_bar(&f, 0);
  if (bar == 0) {
    drv_print("hda: the firmware assigned no memory BAR0\n");
    return 0;
  }
  pci_enable(&f, PCI_COMMAND_MEMORY | PCI_COMMAND_BUS_MASTER);
  /* The registers used here end below 0x80 + 30 stream descriptors of 0x20. */
  g.regs = (volatile uint8_t *)drv_map_mmio(bar, 0x1000);
  if (g.regs == 0) {
    drv_print("hda: BAR0 at 0x%08x%08x cannot be mapped\n", high32(bar), low32(bar));
    return 0;
  }
  g.gcap = drv_read16(reg(GCAP));
  drv_print(
      "hda: PCI %02x:%02x.%u %04x:%04x, BAR0 0x%08x mapped uncached, IRQ %u; GCAP 0x%04x: %u "
      "input, %u output, %u bidirectional streams\n",
      f.bus, f.slot, f.function, id & 0xFFFFu, id >> 16, low32(bar), pci_interrupt_line(&f), g.gcap,
      (g.gcap >> 8) & 0xFu, (g.gcap >> 12) & 0xFu, (g.gcap >> 3) & 0x1Fu);
  return 1;
}

/* 2. Controller reset: CRST low until it reads low, then high until it
 * reads high; the codecs then announce themselves in STATESTS within 521
 * us (25 frames). The command rings are stopped first. */
static int reset_controller(uint32_t *codecs) {
  drv_write8(reg(CORBCTL), 0);
  drv_write8(reg(RIRBCTL), 0);
  if (!wait_bits(reg(CORBCTL), 8, CORBCTL_RUN, 0, RESET_MS) ||
      !wait_bits(reg(RIRBCTL), 8, RIRBCTL_DMAEN, 0, RESET_MS)) {
    drv_print("hda: the CORB and RIRB do not stop\n");
    return 0;
  }
  drv_write32(reg(GCTL), drv_read32(reg(GCTL)) & ~GCTL_CRST);
  if (!wait_bits(reg(GCTL), 32, GCTL_CRST, 0, RESET_MS)) {
    drv_print("hda: GCTL.CRST does not read 0 after entering reset\n");
    return 0;
  }
  drv_write32(reg(GCTL), drv_read32(reg(GCTL)) | GCTL_CRST);
  if (!wait_bits(reg(GCTL), 32, GCTL_CRST, GCTL_CRST, RESET_MS)) {
    drv_print("hda: GCTL.CRST does not read 1 after leaving reset\n");
    return 0;
  }
  drv_sleep_tick(); /* two ticks: at least one whole millisecond */
  drv_sleep_tick();
  *codecs = drv_read16(reg(STATESTS)) & 0x7FFFu;
  drv_write16(reg(STATESTS), (uint16_t)*codecs); /* write 1 to clear */
  if (*codecs == 0) {
    drv_print("hda: no codec answered the reset (STATESTS 0)\n");
    return 0;
  }
  return 1;
}

/* The largest ring size the size register offers; its entry count. */
static uint32_t size_ring(uint32_t size_reg) {
  const uint8_t size = drv_read8(reg(size_reg));
  const uint8_t want = (size & RING_CAP_256)  ? RING_SIZE_256
                       : (size & RING_CAP_16) ? RING_SIZE_16
                                              : 0;
  if ((size & 0x3u) != want) drv_write8(reg(size_reg), (uint8_t)((size & ~0x3u) | want));
  switch (drv_read8(reg(size_reg)) & 0x3u) {
    case RING_SIZE_256:
      return 256;
    case RING_SIZE_16:
      return 16;
    default:
      return 2;
  }
}

/* 3. The command rings. The CORB holds 32-bit verbs the controller sends
 * to the codecs from CORBRP + 1 up to CORBWP; each response lands in the
 * RIRB as the response and a word naming the codec (bit 4: unsolicited). */
static int start_rings(void) {
  const uint64_t corb = drv_virt_to_phys((const void *)g_corb);
  const uint64_t rirb = drv_virt_to_phys((const void *)g_rirb);
  if (!reachable(corb) || !reachable(rirb)) {
    drv_print("hda: the CORB or RIRB lies above 4 GiB and the controller has no 64-bit DMA\n");
    return 0;
  }
  g.corb_entries = size_ring(CORBSIZE);
  g.rirb_entries = size_ring(RIRBSIZE);
  drv_write32(reg(CORBLBASE), low32(corb));
  drv_write32(reg(CORBUBASE), high32(corb));
  drv_write16(reg(CORBWP), 0);
  drv_write16(reg(CORBRP), CORBRP_RST);
  if (!wait_bits(reg(CORBRP), 16, CORBRP_RST, CORBRP_RST, RESET_MS)) {
    drv_print("hda: CORBRP does not read back its reset bit\n");
    return 0;
  }
  drv_write16(reg(CORBRP), 0);
  if (!wait_bits(reg(CORBRP), 16, 0xFFFFu, 0, RESET_MS)) {
    drv_print("hda: CORBRP does not leave reset\n");
    return 0;
  }
  drv_write32(reg(RIRBLBASE), low32(rirb));
  drv_write32(reg(RIRBUBASE), high32(rirb));
  drv_write16(reg(RIRBWP), RIRBWP_RST);
  /* A response count of 0 means 256 in the controller's manual, but stalls
   * QEMU's controller at once; RINTFL is cleared after every response. */
  drv_write16(reg(RINTCNT), 0xFF);
  g.corb_write = 0;
  g.rirb_read = 0;
  drv_write8(reg(RIRBCTL), RIRBCTL_DMAEN | RIRBCTL_RINTCTL);
  drv_write8(reg(CORBCTL), CORBCTL_RUN);
  if (!wait_bits(reg(CORBCTL), 8, CORBCTL_RUN, CORBCTL_RUN, RESET_MS) ||
      !wait_bits(reg(RIRBCTL), 8, RIRBCTL_DMAEN, RIRBCTL_DMAEN, RESET_MS)) {
    drv_print("hda: the CORB or RIRB does not start\n");
    return 0;
  }
  return 1;
}

static int response_arrived(void *unused) {
  (void)unused;
  return (drv_read16(reg(RIRBWP)) & 0xFFu) % g.rirb_entries != g.rirb_read;
}

/* Sends one verb to node nid of the codec and waits for its solicited
 * response; unsolicited ones (none while GCTL.UNSOL is 0) are skipped. */
static int command(uint32_t nid, uint32_t verb, uint32_t *response) {
  const uint32_t full = (g.codec << 28) | (nid << 20) | verb;
  g.corb_write = (g.corb_write + 1) % g.corb_entries;
  g_corb[g.corb_write] = full;
  drv_write16(reg(CORBWP), (uint16_t)g.corb_write);
  for (;;) {
    uint32_t extra;
    if (!snd_wait(response_arrived, 0, VERB_MS)) {
      drv_print("hda: codec %u gave no response to verb 0x%08x\n", g.codec, full);
      return 0;
    }
    g.rirb_read = (g.rirb_read + 1) % g.rirb_entries;
    extra = g_rirb[2 * g.rirb_read + 1];
    *response = g_rirb[2 * g.rirb_read];
    drv_write8(reg(RIRBSTS), RIRBSTS_RINTFL | RIRBSTS_RIRBOIS);
    if (!(extra & 0x10u)) return 1;
  }
}

static int parameter(uint32_t nid, uint32_t id, uint32_t *value) {
  return command(nid, GET_PARAMETER | id, value);
}

/* The node's connection list, ranges expanded, in g_widgets[nid]. */
static int read_connections(uint32_t nid) {
  struct widget *w = &g_widgets[nid];
  uint32_t length, count, long_form, per_response, i, previous = 0;
  w->connections = 0;
  if (!(w->caps & WCAP_CONNECTION_LIST)) return 1;
  if (!parameter(nid, PARAM_CONNECTION_LIST_LENGTH, &length)) return 0;
  long_form = (length >> 7) & 1u;
  count = length & 0x7Fu;
  per_response = long_form ? 2 : 4;
  for (i = 0; i < count; i += per_response) {
    uint32_t entries, k;
    if (!command(nid, GET_CONNECTION_LIST_ENTRY | i, &entries)) return 0;
    for (k = 0; k < per_response && i + k < count; ++k) {
      const uint32_t e = long_form ? (entries >> (16 * k)) & 0xFFFFu : (entries >> (8 * k)) & 0xFFu;
      const uint32_t is_range = long_form ? (e >> 15) & 1u : (e >> 7) & 1u;
      const uint32_t id = long_form ? e & 0x7FFFu : e & 0x7Fu;
      uint32_t n = is_range && previous != 0 ? previous + 1 : id;
      for (; n <= id && w->connections < MAX_CONNECTIONS; ++n)
        if (n < MAX_NODES) w->connection[w->connections++] = (uint8_t)n;
      previous = id;
    }
  }
  return 1;
}

/* 4. The root node's function groups: the first audio function group and
 * its widgets' capabilities, pin capabilities, configurations and
 * connection lists. */
static int read_codec(void) {
  uint32_t vendor, nodes, first, end, nid;
  if (!parameter(0, PARAM_VENDOR_ID, &vendor) || !parameter(0, PARAM_NODE_COUNT, &nodes)) return 0;
  first = (nodes >> 16) & 0xFFu;
  end = first + (nodes & 0xFFu);
  g.afg = 0;
  for (nid = first; nid < end && nid < MAX_NODES && g.afg == 0; ++nid) {
    uint32_t type;
    if (!parameter(nid, PARAM_FUNCTION_GROUP_TYPE, &type)) return 0;
    if ((type & 0xFFu) == FUNCTION_GROUP_AUDIO) g.afg = nid;
  }
  if (g.afg == 0) {
    drv_print("hda: codec %u (%04x:%04x) has no audio function group\n", g.codec, vendor >> 16,
              vendor & 0xFFFFu);
    return 0;
  }
  if (!parameter(g.afg, PARAM_NODE_COUNT, &nodes) ||
      !parameter(g.afg, PARAM_PCM_SIZES_RATES, &g.afg_pcm) ||
      !parameter(g.afg, PARAM_OUTPUT_AMP_CAPS, &g.afg_out_amp) ||
      !parameter(g.afg, PARAM_INPUT_AMP_CAPS, &g.afg_in_amp))
    return 0;
  g.first_widget = (nodes >> 16) & 0xFFu;
  g.widget_end = g.first_widget + (nodes & 0xFFu);
  if (g.widget_end > MAX_NODES) g.widget_end = MAX_NODES;
  drv_print("hda: codec %u: %04x:%04x, audio function group at node %u, widgets %u to %u\n",
            g.codec, vendor >> 16, vendor & 0xFFFFu, g.afg, g.first_widget, g.widget_end - 1);
  for (nid = g.first_widget; nid < g.widget_end; ++nid) {
    struct widget *w = &g_widgets[nid];
    w->pin_caps = 0;
    w->config = 0;
    if (!parameter(nid, PARAM_AUDIO_WIDGET_CAPS, &w->caps)) return 0;
    if (WCAP_TYPE(w->caps) == WIDGET_PIN && (!parameter(nid, PARAM_PIN_CAPS, &w->pin_caps) ||
                                             !command(nid, GET_CONFIGURATION_DEFAULT, &w->config)))
      return 0;
    if (!read_connections(nid)) return 0;
  }
  return 1;
}

static int is_widget(uint32_t nid) { return nid >= g.first_widget && nid < g.widget_end; }

/* Depth-first from g_path[depth] = nid through mixers and selectors to an
 * output converter. */
static int find_path(uint32_t nid, uint32_t depth) {
  const struct widget *w = &g_widgets[nid];
  const uint32_t type = WCAP_TYPE(w->caps);
  uint32_t i;
  g_path[depth] = (uint8_t)nid;
  if (type == WIDGET_OUTPUT) {
    g_path_length = depth + 1;
    return 1;
  }
  if (depth + 1 >= MAX_PATH) return 0;
  if (depth > 0 && type != WIDGET_MIXER && type != WIDGET_SELECTOR) return 0;
  for (i = 0; i < w->connections; ++i) {
    g_select[depth] = (uint8_t)i;
    if (is_widget(w->connection[i]) && find_path(w->connection[i], depth + 1)) return 1;
  }
  return 0;
}

static const char *device_name(uint32_t config) {
  switch (CONFIG_DEVICE(config)) {
    case DEVICE_LINE_OUT:
      return "line out";
    case DEVICE_SPEAKER:
      return "speaker";
    case DEVICE_HP_OUT:
      return "headphone";
    default:
      return "other output";
  }
}

/* An analog output pin with a path to a converter: line out, then speaker,
 * then headphone by the pins' default configuration; failing those any
 * analog pin that can output, whatever its configuration says. Digital pins
 * (HDMI, S/PDIF) need more than this driver sets up. */
static int choose_pin(void) {
  static const uint32_t preference[] = {DEVICE_LINE_OUT, DEVICE_SPEAKER, DEVICE_HP_OUT, 0xFFu};
  uint32_t p, nid;
  for (p = 0; p < sizeof(preference) / sizeof(preference[0]); ++p) {
    for (nid = g.first_widget; nid < g.widget_end; ++nid) {
      const struct widget *w = &g_widgets[nid];
      if (WCAP_TYPE(w->caps) != WIDGET_PIN || !(w->pin_caps & PINCAP_OUTPUT) ||
          (w->caps & WCAP_DIGITAL))
        continue;
      if (preference[p] != 0xFFu &&
          (CONFIG_NO_CONNECTION(w->config) || CONFIG_DEVICE(w->config) != preference[p]))
        continue;
      if (find_path(nid, 0)) return 1;
    }
  }
  drv_print("hda: codec %u has no output pin with a path to an output converter\n", g.codec);
  return 0;
}

/* Power state D0, and the actual state (bits 7:4) read back as D0. */
static int set_power_d0(uint32_t nid) {
  uint32_t state = 0, tries;
  if (!command(nid, SET_POWER_STATE | POWER_D0, &state)) return 0;
  for (tries = 0; tries < RESET_MS; ++tries) {
    if (!command(nid, GET_POWER_STATE, &state)) return 0;
    if (((state >> POWER_ACTUAL_SHIFT) & 0xFu) == POWER_D0) return 1;
    drv_sleep_tick();
  }
  drv_print("hda: node %u stays in power state D%u\n", nid, (state >> POWER_ACTUAL_SHIFT) & 0xFu);
  return 0;
}

/* An amplifier at 0 dB (the step its capabilities give as offset, no more
 * than its steps), both channels, unmuted; the output amplifier's left gain
 * is read back into *gain. */
static int set_amplifier(uint32_t nid, int output, uint32_t index, uint32_t *gain) {
  const struct widget *w = &g_widgets[nid];
  uint32_t caps = output ? g.afg_out_amp : g.afg_in_amp, step, ignored;
  if ((w->caps & WCAP_AMP_OVERRIDE) &&
      !parameter(nid, output ? PARAM_OUTPUT_AMP_CAPS : PARAM_INPUT_AMP_CAPS, &caps))
    return 0;
  step = AMPCAP_OFFSET(caps) <= AMPCAP_STEPS(caps) ? AMPCAP_OFFSET(caps) : AMPCAP_STEPS(caps);
  if (!command(nid,
               SET_AMPLIFIER_GAIN_MUTE | (output ? AMP_SET_OUTPUT : AMP_SET_INPUT) |
                   AMP_SET_LEFT_RIGHT | (index << 8) | step,
               &ignored))
    return 0;
  if (!output) return 1;
  if (!command(nid, GET_AMPLIFIER_GAIN_MUTE | AMP_GET_OUTPUT | AMP_GET_LEFT, gain)) return 0;
  if (*gain != step) {
    drv_print("hda: node %u's output amplifier reads 0x%02x after setting 0x%02x unmuted\n", nid,
              *gain, step);
    return 0;
  }
  return 1;
}

/* The pin's output (and headphone drive) on, and its external amplifier
 * where it has one. */
static int enable_pin(uint32_t nid, uint32_t *control) {
  const struct widget *w = &g_widgets[nid];
  uint32_t value = PIN_CONTROL_OUT_ENABLE, ignored, eapd;
  if (CONFIG_DEVICE(w->config) == DEVICE_HP_OUT && (w->pin_caps & PINCAP_HP_DRIVE))
    value |= PIN_CONTROL_HP_ENABLE;
  if (!command(nid, SET_PIN_WIDGET_CONTROL | value, &ignored) ||
      !command(nid, GET_PIN_WIDGET_CONTROL, control))
    return 0;
  if (!(w->pin_caps & PINCAP_EAPD)) return 1;
  return command(nid, GET_EAPD_BTL, &eapd) &&
         command(nid, SET_EAPD_BTL | ((eapd & 0xFFu) | EAPD_ENABLE), &ignored);
}

/* 5. The chosen path from the function group to the pin. */
static int set_up_path(void) {
  const uint32_t converter = g_path[g_path_length - 1], pin = g_path[0];
  uint32_t i, pcm = g.afg_pcm, gain = 0, control = 0, ignored;
  int has_gain = 0;
  if ((g_widgets[converter].caps & WCAP_FORMAT_OVERRIDE) &&
      !parameter(converter, PARAM_PCM_SIZES_RATES, &pcm))
    return 0;
  if (!(pcm & PCM_16_BIT) || !(pcm & PCM_44100)) {
    drv_print("hda: converter %u offers no 44100 Hz 16-bit (PCM sizes and rates 0x%08x)\n",
              converter, pcm);
    return 0;
  }
  if (!set_power_d0(g.afg)) return 0;
  for (i = 0; i < g_path_length; ++i) {
    const uint32_t nid = g_path[i], caps = g_widgets[nid].caps, type = WCAP_TYPE(caps);
    if ((caps & WCAP_POWER_CONTROL) && !set_power_d0(nid)) return 0;
    if (i + 1 < g_path_length && (type == WIDGET_PIN || type == WIDGET_SELECTOR) &&
        g_widgets[nid].connections > 1 &&
        !command(nid, SET_CONNECTION_SELECT | g_select[i], &ignored))
      return 0;
    if (i + 1 < g_path_length && (type == WIDGET_MIXER || type == WIDGET_SELECTOR) &&
        (caps & WCAP_IN_AMP) && !set_amplifier(nid, 0, g_select[i], &ignored))
      return 0;
    if (caps & WCAP_OUT_AMP) {
      if (!set_amplifier(nid, 1, 0, &gain)) return 0;
      has_gain = 1;
    }
  }
  if (!enable_pin(pin, &control)) return 0;
  if (!command(converter, SET_CONVERTER_FORMAT | FORMAT_44100_16_2, &ignored) ||
      !command(converter, SET_CONVERTER_STREAM | (STREAM_TAG << 4), &ignored) ||
      !command(converter, GET_CONVERTER_FORMAT, &g.format))
    return 0;
  drv_print(
      "hda: output path pin %u (%s) from converter %u, %u nodes; D0, amplifiers at 0 dB "
      "unmuted (gain 0x%02x%s), pin control 0x%02x%s, stream %u, format 0x%04x read back\n",
      pin, device_name(g_widgets[pin].config), converter, g_path_length, gain,
      has_gain ? "" : ": none on the path", control,
      (g_widgets[pin].pin_caps & PINCAP_EAPD) ? " with EAPD" : "", STREAM_TAG, g.format);
  if (g.format != FORMAT_44100_16_2) {
    drv_print("hda: converter %u reads format 0x%04x after 0x%04x was set\n", converter, g.format,
              FORMAT_44100_16_2);
    return 0;
  }
  return 1;
}

static uint32_t format_rate(uint32_t format) {
  const uint32_t base = (format & 0x4000u) ? 44100u : 48000u;
  return base * (((format >> 11) & 7u) + 1u) / (((format >> 8) & 7u) + 1u);
}

/* The stream descriptor's RUN cleared, then SRST set until it reads 1 and
 * cleared until it reads 0. */
static int reset_stream(void) {
  drv_write8(sd(SD_CTL), 0);
  if (!wait_bits(sd(SD_CTL), 8, SD_CTL_RUN, 0, RESET_MS)) {
    drv_print("hda: the output stream's RUN does not read 0\n");
    return 0;
  }
  drv_write8(sd(SD_CTL), SD_CTL_SRST);
  if (!wait_bits(sd(SD_CTL), 8, SD_CTL_SRST, SD_CTL_SRST, RESET_MS)) {
    drv_print("hda: the output stream does not enter reset\n");
    return 0;
  }
  drv_write8(sd(SD_CTL), 0);
  if (!wait_bits(sd(SD_CTL), 8, SD_CTL_SRST, 0, RESET_MS)) {
    drv_print("hda: the output stream does not leave reset\n");
    return 0;
  }
  return 1;
}

int hda_init(void) {
  uint32_t codecs, c, iss, oss;
  g.ready = 0;
  if (!find_controller() || !reset_controller(&codecs) || !start_rings()) return 0;
  iss = (g.gcap >> 8) & 0xFu;
  oss = (g.gcap >> 12) & 0xFu;
  if (oss == 0) {
    drv_print("hda: the controller has no output stream (GCAP 0x%04x)\n", g.gcap);
    return 0;
  }
  g.stream = g.regs + SD_FIRST + SD_SIZE * iss;
  for (c = 0; c < 15; ++c) {
    if (!(codecs & (1u << c))) continue;
    g.codec = c;
    if (read_codec() && choose_pin() && set_up_path()) {
      g.ready = reset_stream();
      return g.ready;
    }
  }
  return 0;
}

static void add_entry(uint32_t n, uint64_t physical, uint32_t length) {
  g_bdl[n].address_low = low32(physical);
  g_bdl[n].address_high = high32(physical);
  g_bdl[n].length = length;
  g_bdl[n].flags = 0;
}

/* The list over the buffer in place: a 128-byte aligned piece per entry,
 * each physically contiguous and at most limit bytes, the buffer's first
 * bytes up to a 128-byte boundary copied to g_head; IOC on the buffer's
 * last entry, then the silence entry. The number of entries, 0 when they do
 * not fit the list (the caller doubles limit) or a piece is out of reach. */
static uint32_t describe(const uint8_t *p, uint32_t bytes, uint32_t limit) {
  const uint32_t misalign = (uint32_t)(drv_virt_to_phys(p) % BDL_ALIGN);
  uint32_t n = 0, at = 0;
  if (misalign != 0) {
    const uint32_t head = BDL_ALIGN - misalign < bytes ? BDL_ALIGN - misalign : bytes;
    for (; at < head; ++at) g_head[at] = p[at];
    add_entry(n++, drv_virt_to_phys((const void *)g_head), head);
  }
  while (at < bytes) {
    uint64_t physical;
    const uint32_t run = snd_contiguous(p + at, bytes - at < limit ? bytes - at : limit, &physical);
    if (n == BDL_ENTRIES - 1 || !reachable(physical + run - 1)) return 0;
    add_entry(n++, physical, run);
    at += run;
  }
  g_bdl[n - 1].flags = 1;
  add_entry(n++, drv_virt_to_phys(g_silence), SILENCE_BYTES);
  return n;
}

/* The converter's stream tag: STREAM_TAG to play, 0 to leave the link. */
static int converter_stream(uint32_t tag) {
  uint32_t ignored;
  return command(g_path[g_path_length - 1], SET_CONVERTER_STREAM | (tag << 4), &ignored);
}

/* QEMU's codec copies what it pulls into a ring of its own (8 KiB, 46 ms)
 * that its audio backend empties at the stream's pace, and drops what is
 * left there when the controller tells it that the stream stopped. The
 * controller tells the codec of the stream number the descriptor has when
 * RUN is cleared, so the descriptor is given stream 0 first: the codec is
 * not told, gets no more data and plays out its ring, which DRAIN_MS covers.
 * Then the converter is given stream 0, and SETTLE_MS lets the backend see
 * the codec stop (it looks every 10 ms): a codec restarted sooner keeps the
 * backend's clock, whose unused time lets the next stream run ahead of its
 * pace. On real hardware the codec plays a sample microseconds after the
 * link carries it: there the stream number changes only while RUN is 0
 * (drop the first write of stop_stream) and both waits can go. */
#define DRAIN_MS 50
#define SETTLE_MS 20

static void stop_stream(void) {
  drv_write8(sd(SD_CTL + 2), 0);
  drv_write32(sd(SD_CTL), 0); /* RUN cleared in one write, the status byte left 0 */
}

/* 6. One buffer on the output stream. The engine reads on past the entry
 * marked IOC into the silence entry (and would wrap to the list's start
 * after it) until RUN is cleared, so RUN is cleared on the first tick that
 * shows BCIS: QEMU's codec pulls a millisecond at a time, so what it took
 * past the stream's end is at most 45 frames of the silence. */
int hda_play(const int16_t *stereo, uint32_t bytes, struct snd_playback *out) {
  const uint32_t control = STREAM_TAG << SD_CTL_STRM_SHIFT;
  uint32_t entries = 0, limit, done, status, position, t;
  uint64_t list;
  out->rate = out->blocks = out->start_ms = out->end_ms = 0;
  if (!g.ready) return 0;
  if (bytes % SND_FRAME_BYTES != 0) {
    drv_print("hda: the buffer is not whole frames\n");
    return 0;
  }
  out->rate = format_rate(g.format);
  if (bytes == 0) return 1;
  for (limit = ENTRY_BYTES; entries == 0 && limit != 0; limit <<= 1)
    entries = describe((const uint8_t *)stereo, bytes, limit);
  list = drv_virt_to_phys((const void *)g_bdl);
  if (entries == 0 || !reachable(list)) {
    drv_print("hda: the buffer's pages do not fit a %u-entry list within the controller's reach\n",
              BDL_ENTRIES);
    return 0;
  }
  out->blocks = entries - 1;
  if (!converter_stream(STREAM_TAG)) return 0;
  drv_write32(sd(SD_CBL), bytes + SILENCE_BYTES);
  drv_write16(sd(SD_LVI), (uint16_t)(entries - 1));
  drv_write32(sd(SD_BDPL), low32(list));
  drv_write32(sd(SD_BDPU), high32(list));
  drv_write16(sd(SD_FMT), FORMAT_44100_16_2);
  drv_write8(sd(SD_STS), SD_STS_ALL);
  drv_write32(sd(SD_CTL), control);
  out->start_ms = drv_ms();
  drv_write32(sd(SD_CTL), control | SD_CTL_RUN);
  done = wait_bits(sd(SD_STS), 8, SD_STS_BCIS, SD_STS_BCIS, snd_duration_ms(bytes) + SLACK_MS);
  stop_stream();
  out->end_ms = drv_ms();
  status = drv_read8(sd(SD_STS));
  position = drv_read32(sd(SD_LPIB));
  for (t = 0; t < DRAIN_MS; ++t) drv_sleep_tick();
  if (!reset_stream() || !converter_stream(0)) return 0;
  for (t = 0; t < SETTLE_MS; ++t) drv_sleep_tick();
  if (!done || (status & (SD_STS_FIFOE | SD_STS_DESE))) {
    drv_print("hda: the stream stopped at byte %u of %u after %u ms, status 0x%02x\n", position,
              bytes, out->end_ms - out->start_ms, status);
    return 0;
  }
  return 1;
}
