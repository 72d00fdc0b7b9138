// The case table against the shipped tavrik.o, through three harnesses: plain
// (the input in an ordinary buffer), and guard-page mode with the input's last
// byte, then its first, touching an inaccessible page and every heap block
// ending at one (the 2 GiB inputs run in guard-page mode only). Each case must give its code,
// record, console lines, stereo result and heap traffic, and never a stray access; in guard-page
// mode the record invariants of the fuzz targets are checked on top.
#include "case_table.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "guarded.h"
#include "hardening_support.h"
#include "modhost.h"
#include "module_test.h"
#include "record_checks.h"
#include "tavrik_exports.h"
#include "wav_builder.h"

namespace {

using cases::Case;
using cases::RecordState;
using modhost::GuardSide;

enum class Harness { kPlain, kGuardEnd, kGuardStart };

struct Param {
  const Case *c;
  Harness harness;
};

const char *const kHarnessNames[] = {"plain", "guard_end", "guard_start"};

void PrintTo(const Param &p, std::ostream *out) {
  *out << p.c->name << " (" << kHarnessNames[static_cast<int>(p.harness)] << ")";
}

constexpr uint8_t kBeforeByte = 0x5A;
constexpr uint32_t kUntouchedOutSize = 0xA5A5A5A5u;

// What the module did with one case.
struct Observed {
  int32_t code = -1;
  tavrik_info before = {};
  tavrik_info info = {};                   // after tavrik_open
  tavrik_info closed = {};                 // after tavrik_close
  std::vector<std::string> console;        // printed by tavrik_open
  std::vector<std::string> later_console;  // printed by the conversion and the close
  uint32_t open_kmallocs = 0;
  std::vector<uint32_t> blocks_after_open;
  std::vector<uint8_t> data;  // the data_size bytes at data, when they lie in memory
  bool stereo_called = false;
  bool converted = false;
  uint32_t out_size = kUntouchedOutSize;
  std::vector<int16_t> stereo;
  uint32_t stereo_kmallocs = 0;
  uint32_t live_after = 0;
  std::string unterminated;  // console text after the last line feed
  std::vector<std::string> result_strs, format_names;
};

// The case's input where the harness puts it.
class Input {
 public:
  Input(const Case &c, Harness harness) {
    const GuardSide side = harness == Harness::kGuardStart ? GuardSide::kStart : GuardSide::kEnd;
    if (c.sparse_size != 0) {
      guarded_.reset(new modhost::GuardedBuffer(c.input, c.sparse_size, side));
    } else if (harness != Harness::kPlain) {
      guarded_.reset(new modhost::GuardedBuffer(c.input, side));
    } else {
      plain_ = c.input;
      plain_.reserve(1);  // a real pointer, even for no bytes
    }
  }
  bool ok() const { return !guarded_ || guarded_->ok(); }
  const uint8_t *data() const { return guarded_ ? guarded_->data() : plain_.data(); }
  // The plain copy is writable: true when the module left it as it was.
  bool unchanged(const Case &c) const { return guarded_ || plain_ == c.input; }
  uint32_t size() const {
    return static_cast<uint32_t>(guarded_ ? guarded_->size() : plain_.size());
  }

 private:
  std::vector<uint8_t> plain_;
  std::unique_ptr<modhost::GuardedBuffer> guarded_;
};

class CaseTable : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    module_ = testing_support::load_module("tavrik.o");
    ASSERT_TRUE(module_);
    std::string missing;
    ASSERT_TRUE(modhost::bind_tavrik_exports(*module_, &api_, &missing)) << "no " << missing;
    modhost::take_console();
    modhost::reset_counts();
    modhost::set_guard_pages(GetParam().harness != Harness::kPlain);
  }
  void TearDown() override {
    module_.reset();
    EXPECT_EQ(modhost::take_heap_errors(), std::vector<std::string>{});
  }

  void convert(const Case &c, const tavrik_info *info, bool null_out_size, Observed *o) {
    o->stereo_called = true;
    const uint32_t kmallocs = modhost::counts().kmalloc;
    if (c.stereo_fail_at != 0) modhost::fail_kmalloc_at(c.stereo_fail_at);
    int16_t *out = api_.to_stereo16(info, null_out_size ? nullptr : &o->out_size);
    modhost::fail_kmalloc_at(0);
    o->stereo_kmallocs = modhost::counts().kmalloc - kmallocs;
    o->converted = out != nullptr;
    if (out != nullptr && !null_out_size) o->stereo.assign(out, out + o->out_size / 2);
    if (out != nullptr) modhost::host_kfree(out);
  }

  // The case's calls, as the case runner makes them.
  void run(const Case &c, const Input &input, Observed *o) {
    const uint32_t live_before = modhost::heap_stats().live_blocks;
    if (c.kind == cases::kLookup) {
      const auto text = [](const char *s) { return s != nullptr ? std::string(s) : "(null)"; };
      for (const auto &r : c.result_strs) o->result_strs.push_back(text(api_.result_str(r.first)));
      for (const auto &f : c.format_names) {
        o->format_names.push_back(text(api_.format_name(f.first)));
      }
      o->later_console = modhost::take_console();
      return;
    }
    if (c.kind == cases::kRecord) {
      tavrik_info info = {TAVRIK_FMT_WAV, c.channels, c.rate, c.bits, input.data(), c.data_size, 0};
      if (c.flags & cases::kRecordNullData) info.data = nullptr;
      convert(c, (c.flags & cases::kRecordNullInfo) ? nullptr : &info,
              (c.flags & cases::kRecordNullOutSize) != 0, o);
      o->later_console = modhost::take_console();
      o->unterminated = modhost::take_console_partial();
      o->live_after = modhost::heap_stats().live_blocks - live_before;
      return;
    }
    memset(&o->before, kBeforeByte, sizeof o->before);
    o->info = o->before;
    const uint8_t *buffer = (c.flags & cases::kOpenNullBuffer) ? nullptr : input.data();
    tavrik_info *record = (c.flags & cases::kOpenNullRecord) ? nullptr : &o->info;
    if (c.open_fail_at != 0) modhost::fail_kmalloc_at(c.open_fail_at);
    o->code = api_.open(buffer, input.size(), record);
    modhost::fail_kmalloc_at(0);
    o->open_kmallocs = modhost::counts().kmalloc;
    o->console = modhost::take_console();
    o->blocks_after_open = modhost::live_block_sizes();
    const tavrik_info &info = o->info;
    if (c.sparse_size == 0 && info.data != nullptr && info.format == TAVRIK_FMT_WAV) {
      o->data.assign(info.data, info.data + info.data_size);
    }
    if (o->code == TAVRIK_OK) convert(c, &o->info, false, o);
    o->closed = o->info;
    if (memcmp(&o->closed, &o->before, sizeof o->closed) != 0) api_.close(&o->closed);
    o->later_console = modhost::take_console();
    o->unterminated = modhost::take_console_partial();
    o->live_after = modhost::heap_stats().live_blocks - live_before;
  }

  testing_support::ScopedServiceModes modes_;  // made first, so restored last
  std::unique_ptr<modhost::Module> module_;
  modhost::TavrikExports api_;
};

// ---- one assertion helper per kind of outcome ---------------------------------------

void expect_open_result(const Case &c, const Observed &o) {
  EXPECT_EQ(o.code, c.code) << "tavrik_open gave \"" << cases::result_text(o.code) << "\"";
  EXPECT_EQ(o.console, c.console);
  EXPECT_EQ(o.open_kmallocs, c.open_kmallocs) << "kmalloc calls of tavrik_open";
}

void expect_record(const Case &c, const Observed &o, const Input &input) {
  const tavrik_info &info = o.info;
  const cases::ExpectedRecord &want = c.record;
  if (c.flags & cases::kOpenNullRecord) return;
  switch (want.state) {
    case RecordState::kUntouched:
      EXPECT_EQ(memcmp(&info, &o.before, sizeof info), 0) << "the record was written";
      return;
    case RecordState::kCleared:
      EXPECT_TRUE(record_checks::record_is_clear(info)) << "the record is not all zero";
      EXPECT_TRUE(record_checks::record_is_clear(o.closed));
      return;
    case RecordState::kFilled:
      break;
  }
  EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
  EXPECT_EQ(info.channels, want.channels);
  EXPECT_EQ(info.sample_rate, want.rate);
  EXPECT_EQ(info.bits_per_sample, want.bits);
  EXPECT_EQ(info.data_size, want.data_size);
  EXPECT_EQ(info.owns_data, want.owned ? 1 : 0);
  if (c.sparse_size == 0) {
    EXPECT_EQ(o.data, want.data) << "the bytes at data";
  }
  if (want.owned) {
    EXPECT_TRUE(info.data < input.data() || info.data >= input.data() + input.size())
        << "owned data inside the input";
    EXPECT_EQ(o.blocks_after_open, std::vector<uint32_t>{want.data_size})
        << "owned data is one block of exactly data_size bytes";
    EXPECT_EQ(o.closed.data, nullptr) << "tavrik_close kept the block";
    EXPECT_EQ(o.closed.data_size, 0u);
    EXPECT_EQ(o.closed.owns_data, 0);
    EXPECT_EQ(o.closed.sample_rate, want.rate) << "tavrik_close touched the format fields";
  } else {
    EXPECT_EQ(info.data, input.data() + want.data_offset) << "borrowed data in the wrong place";
    EXPECT_TRUE(o.blocks_after_open.empty()) << "a borrowing record left a block";
    EXPECT_EQ(memcmp(&o.closed, &info, sizeof info), 0)
        << "tavrik_close changed a borrowing record";
  }
}

void expect_stereo(const Case &c, const Observed &o) {
  const cases::ExpectedStereo &want = c.stereo;
  ASSERT_EQ(o.stereo_called, want.called);
  EXPECT_EQ(o.stereo_kmallocs, c.stereo_kmallocs) << "kmalloc calls of tavrik_to_stereo16";
  EXPECT_TRUE(o.later_console.empty()) << "printed: " << o.later_console.front();
  if (!want.called) return;
  ASSERT_EQ(o.converted, want.converted) << (want.converted ? "refused" : "converted");
  if (!want.converted) {
    EXPECT_EQ(o.out_size, kUntouchedOutSize) << "a refusal wrote out_size";
    return;
  }
  EXPECT_EQ(o.out_size, want.out_size);
  EXPECT_TRUE(o.stereo == want.samples) << "the output differs from the expected samples";
}

void expect_lookups(const Case &c, const Observed &o) {
  EXPECT_TRUE(o.later_console.empty()) << "printed: " << o.later_console.front();
  ASSERT_EQ(o.result_strs.size(), c.result_strs.size());
  for (size_t i = 0; i < c.result_strs.size(); ++i) {
    EXPECT_EQ(o.result_strs[i], c.result_strs[i].second) << "code " << c.result_strs[i].first;
  }
  ASSERT_EQ(o.format_names.size(), c.format_names.size());
  for (size_t i = 0; i < c.format_names.size(); ++i) {
    EXPECT_EQ(o.format_names[i], c.format_names[i].second) << "type " << c.format_names[i].first;
  }
}

TEST_P(CaseTable, GivesItsAnswers) {
  const Case &c = *GetParam().c;
  const Input input(c, GetParam().harness);
  if (!input.ok() && c.sparse_size != 0) GTEST_SKIP() << "no room for the mapping in this process";
  ASSERT_TRUE(input.ok());
  Observed o;
  const modhost::Fault fault = modhost::run_catching_faults([&] { run(c, input, &o); });
  if (fault.faulted) modhost::release_live_blocks();
  ASSERT_FALSE(fault.faulted) << fault.describe();

  if (c.kind == cases::kLookup) return expect_lookups(c, o);
  if (c.kind == cases::kOpen) {
    expect_open_result(c, o);
    expect_record(c, o, input);
  }
  expect_stereo(c, o);
  EXPECT_EQ(o.live_after, 0u) << "blocks left by the case";
  EXPECT_EQ(o.unterminated, "") << "console text without a line feed";
  EXPECT_TRUE(input.unchanged(c)) << "the module wrote into its input";
}

// The fuzz targets' record invariants over the same inputs, in guard-page mode.
class CaseInvariants : public ::testing::TestWithParam<Param> {
 protected:
  hardening::GuardedModule module_;
};

TEST_P(CaseInvariants, HoldForTheInput) {
  ASSERT_TRUE(module_.ok());
  const Case &c = *GetParam().c;
  const Input input(c, GetParam().harness);
  ASSERT_TRUE(input.ok());
  std::string broken;
  const modhost::Fault fault = modhost::run_catching_faults([&] {
    broken = record_checks::check_open(module_.api(), module_.heap(), input.data(), input.size());
  });
  if (fault.faulted) modhost::release_live_blocks();
  ASSERT_FALSE(fault.faulted) << fault.describe();
  EXPECT_EQ(broken, "");
}

// Names become test names and corpus file names.
TEST(CaseTableNames, AreLettersDigitsAndUnderscores) {
  for (const Case &c : cases::table()) {
    EXPECT_EQ(
        c.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
        std::string::npos)
        << c.name;
  }
}

// A 2 GiB input runs under the guarded heap only: a module that misjudged
// its size writes past a block into a guard page, which reports the fault,
// instead of over the process heap, which would end the whole run.
std::vector<Param> params() {
  std::vector<Param> out;
  for (const Case &c : cases::table()) {
    for (Harness h : {Harness::kPlain, Harness::kGuardEnd, Harness::kGuardStart}) {
      if (c.sparse_size != 0 && h == Harness::kPlain) continue;
      out.push_back({&c, h});
    }
  }
  return out;
}

std::string param_name(const ::testing::TestParamInfo<Param> &info) {
  return info.param.c->name + "_" + kHarnessNames[static_cast<int>(info.param.harness)];
}

// Whole inputs of tavrik_open, each against both guards.
std::vector<Param> guarded_open_params() {
  std::vector<Param> out;
  for (const Param &p : params()) {
    if (p.harness != Harness::kPlain && p.c->kind == cases::kOpen && p.c->flags == 0 &&
        p.c->sparse_size == 0) {
      out.push_back(p);
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, CaseTable, ::testing::ValuesIn(params()), param_name);
INSTANTIATE_TEST_SUITE_P(Table, CaseInvariants, ::testing::ValuesIn(guarded_open_params()),
                         param_name);

}  // namespace
