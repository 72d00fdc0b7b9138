#include "play_case.h"

#include "case_runner.h"
#include "cpu.h"
#include "drivers/ac97.h"
#include "drivers/hda.h"
#include "drivers/sb16.h"
#include "guarded_exports.h"
#include "heap.h"
#include "kprint.h"
#include "pit.h"
#include "verdict.h"

namespace play_case {
namespace {

constexpr uint32_t kTickHz = 1000;
// The card's pace against the tick: a card that plays nothing, or plays
// into no output at all, finishes far too soon. Heard
// through a backend that mixes, a card at 48000 Hz instead of 44100 is 8%
// early too; a capture with the mixing engine off is paced at 44100 Hz
// whatever the card was set to. Allowed: 2%, and 30 ms for the ticks lost
// around starting and stopping a short stream.
constexpr uint32_t kSpeedTolerancePercent = 2;
constexpr uint32_t kStartStopMs = 30;

// The C drivers (drivers/*.h): one init and one play each.
struct Driver {
  const char *name;
  int (*init)(void);
  int (*play)(const int16_t *stereo, uint32_t bytes, snd_playback *out);
};

Driver driver_of(sound_card::Card card) {
  switch (card) {
    case sound_card::Card::kSb16:
      return {"sb16", sb16_init, sb16_play};
    case sound_card::Card::kHda:
      return {"hda", hda_init, hda_play};
    default:
      return {"ac97", ac97_init, ac97_play};
  }
}

// What a caller does with the module: open, convert, play, kfree, close.
void play_file(const boot_info::BootModule &b, const cases::TavrikCalls &calls,
               const Driver &card) {
  tavrik_info info = {};  // a refused open may leave it untouched: close then finds nothing
  const int32_t rc = calls.open(b.bytes, b.size, &info);
  if (rc != TAVRIK_OK) {
    kprintf("ring0: play: %s: tavrik_open gave %d (%s)\n", b.name, rc, calls.result_str(rc));
    calls.close(&info);
    note_refusal();
    return;
  }
  uint32_t bytes = 0;
  int16_t *stereo = calls.to_stereo16(&info, &bytes);
  if (stereo == nullptr) {
    kprintf("ring0: play: %s: tavrik_to_stereo16 refused the record\n", b.name);
    calls.close(&info);
    note_refusal();
    return;
  }
  kprintf(
      "ring0: play: %s: record %u Hz, %u ch, %u-bit, %u bytes; %u bytes of 44100 Hz stereo, sum "
      "%08x\n",
      b.name, info.sample_rate, info.channels, info.bits_per_sample, info.data_size, bytes,
      cases::checksum(reinterpret_cast<const uint8_t *>(stereo), bytes));
  snd_playback played;
  const bool ok = card.play(stereo, bytes, &played) != 0;
  heap::release(stereo, 0);
  calls.close(&info);
  if (!ok) {
    note_failure();
    return;
  }
  const uint32_t audio_ms = snd_duration_ms(bytes);
  const uint32_t card_ms = played.end_ms - played.start_ms;
  char rate[40] = "no rate to read back";
  if (played.rate != 0) ksnprintf(rate, sizeof(rate), "rate %u read back", played.rate);
  kprintf("ring0: play: %s on %s: %u bytes in %u blocks, %s, %u ms of audio in %u ms of ticks\n",
          b.name, card.name, bytes, played.blocks, rate, audio_ms, card_ms);
  const uint32_t off = card_ms > audio_ms ? card_ms - audio_ms : audio_ms - card_ms;
  if (off > audio_ms * kSpeedTolerancePercent / 100 + kStartStopMs) {
    kprintf("ring0: play: %s on %s took %u ms for %u ms of audio: not the pace of 44100 Hz\n",
            b.name, card.name, card_ms, audio_ms);
    note_failure();
  }
}

}  // namespace

void run(const boot_info::BootInfo &boot, bool have_parser, sound_card::Card card) {
  pit::start(kTickHz);
  cpu::sti();
  const Driver driver = driver_of(card);
  const bool ready = driver.init() != 0;
  if (!ready) note_failure();
  for (uint32_t i = 0; i < boot.module_count; ++i) {
    const boot_info::BootModule &b = boot.modules[i];
    if (b.kind != boot_info::Kind::kWav) continue;
    if (!have_parser) fatal("%s needs a loaded audio parser module", b.name);
    if (ready) play_file(b, guarded_exports::calls(), driver);
  }
  cpu::cli();
  pit::stop();
}

}  // namespace play_case
