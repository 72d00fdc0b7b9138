// modhost wav, run as a program on the shipped tavrik.o: its lines, exit
// codes, the stereo file it writes, its pipe forms; and the canonical WAV
// writer behind it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "le_bytes.h"
#include "modhost.h"
#include "module_test.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"
#include "wav_writer.h"

namespace {

using testing_support::CliRun;
using testing_support::Lines;
using testing_support::slurp;

// Runs modhost's wav command as a separate program and checks its exit code, its report and the
// stereo file it writes, then calls the WAV writer directly and has the module read the result.
// Arguments travel as one command string, so the helpers put paths in single quotes, and files the
// tests create go to one scratch directory. The report appears on standard output unless the WAV
// itself is sent there, in which case it moves to standard error.
std::string out_dir() { return testing_support::scratch_dir("wav_cli_test.out"); }

// Adds no quoting of its own, so callers must pass paths already quoted.
CliRun modhost_wav(const std::string &args) {
  return testing_support::run_modhost("wav " + args, out_dir());
}

std::string tavrik_o() { return "'" + testing_support::module_path("tavrik.o") + "'"; }
std::string fixture(const char *name) { return "'" + testing_support::data_path(name) + "'"; }

// Appears only once the module has loaded, so an empty output in a case below means the program
// stopped before that point.
const char kLoaded[] = "[TAVRIK] Audio parser loaded (WAV PCM 8/16-bit + float32)";
const char kUnloaded[] = "[TAVRIK] Audio parser unloaded";

TEST(ModhostWav, ShowsTheLinesTheResultAndABorrowedRecord) {
  const CliRun run = modhost_wav(tavrik_o() + " " + fixture("sox_s16_stereo_22050.wav"));
  EXPECT_EQ(run.exit_code, 0);
  // 16-bit input needs no conversion, so the record borrows the file's bytes: 2644 bytes at 4 per
  // frame are 661 frames. The heap line follows the unload line, so it also covers what unloading
  // leaves behind.
  EXPECT_EQ(run.out, (Lines{kLoaded, "[TAVRIK] Detected: WAV",
                            "[TAVRIK] WAV: 22050 Hz, 2 ch, 16-bit, 2644 bytes", "result: 0 (OK)",
                            "format: 1 (WAV)", "channels: 2", "sample_rate: 22050",
                            "bits_per_sample: 16", "data_size: 2644", "owns_data: 0 (borrowed)",
                            kUnloaded, "heap: 0 blocks left"}));
  EXPECT_TRUE(run.err.empty());
}

TEST(ModhostWav, AnOwnedRecordIsReleasedBeforeTheHeapReport) {
  const CliRun run = modhost_wav(tavrik_o() + " " + fixture("sox_u8_mono_8000.wav"));
  EXPECT_EQ(run.exit_code, 0);
  // The same twelve lines as in the listing above. This has to be an ASSERT, since fixed positions
  // are indexed next.
  ASSERT_EQ(run.out.size(), 12u);
  // The source has 400 samples of one byte; widened to two bytes each they take 800, and the line
  // gives the converted width.
  EXPECT_EQ(run.out[2], "[TAVRIK] WAV: 8000 Hz, 1 ch, 16-bit, 800 bytes");
  EXPECT_EQ(run.out[7], "bits_per_sample: 16");
  EXPECT_EQ(run.out[9], "owns_data: 1 (owned)");
  EXPECT_EQ(run.out.back(), "heap: 0 blocks left");
}

TEST(ModhostWav, RefusedInputsAndBadArgumentsFail) {
  const std::string not_wav = out_dir() + "/not.wav";
  {
    static const char kFlac[] = "fLaC\0\0\0\x22 and then some";
    std::ofstream(not_wav, std::ios::binary).write(kFlac, sizeof kFlac - 1);
  }
  const std::string empty_wav = out_dir() + "/empty.wav";
  std::ofstream(empty_wav, std::ios::binary).close();
  const std::string absent_o = out_dir() + "/absent.o";
  // Sparse: sizes past what the host holds, 2 GiB and more among them,
  // refused by their size before anything is read.
  const std::string big_wav = out_dir() + "/big.wav", huge_wav = out_dir() + "/huge.wav";
  std::ofstream(big_wav).close();
  std::ofstream(huge_wav).close();
  ASSERT_EQ(truncate(big_wav.c_str(), off_t{3} << 29), 0);   // 1.5 GiB
  ASSERT_EQ(truncate(huge_wav.c_str(), off_t{3} << 30), 0);  // 3 GiB
  const std::string usage =
      "usage: modhost wav [--trace] [--timeout=SECONDS] [--symbols] [--second-fill] [-o OUT.wav|-] "
      "[--] "
      "TAVRIK_O IN.wav|-";
  const Lines bad_magic_out = {kLoaded, "[TAVRIK] Unknown format: 66 4C 61 43",
                               "result: 3 (Bad magic)", kUnloaded, "heap: 0 blocks left"};
  const struct {
    const char *name;
    std::string args;
    int exit_code;
    Lines out;
    Lines err;
  } cases[] = {
      // The module refuses it: 1.
      {"bad_magic", tavrik_o() + " '" + not_wav + "'", 1, bad_magic_out, Lines{}},
      {"after_double_dash", "-- " + tavrik_o() + " '" + not_wav + "'", 1, bad_magic_out, Lines{}},
      // An empty file is a buffer of no bytes, as every host passes it.
      {"empty_input", tavrik_o() + " '" + empty_wav + "'", 1,
       Lines{kLoaded, "result: 2 (Too small)", kUnloaded, "heap: 0 blocks left"}, Lines{}},
      // Could not be read: 6, the path named once. The input is read first:
      // the module does not even load.
      {"missing_input", tavrik_o() + " '" + out_dir() + "/absent.wav'", 6, Lines{},
       Lines{"modhost wav: " + out_dir() + "/absent.wav: No such file or directory"}},
      {"directory_input", tavrik_o() + " '" + out_dir() + "'", 6, Lines{},
       Lines{"modhost wav: " + out_dir() + ": is a directory"}},
      {"too_large_input", tavrik_o() + " '" + big_wav + "'", 6, Lines{},
       Lines{"modhost wav: " + big_wav +
             ": 1610612736 bytes, more than the 1073741824 this host can hold"}},
      {"input_past_2_gib", tavrik_o() + " '" + huge_wav + "'", 6, Lines{},
       Lines{"modhost wav: " + huge_wav +
             ": 3221225472 bytes, more than the 1073741824 this host can hold"}},
      {"missing_module", "'" + absent_o + "' " + fixture("sox_u8_mono_8000.wav"), 6, Lines{},
       Lines{"modhost wav: " + absent_o + ": No such file or directory"}},
      // Usage errors: 2, the fault and the usage line.
      {"one_argument", tavrik_o(), 2, Lines{},
       Lines{"modhost wav: takes the module and the WAV file", usage}},
      {"dangling_output_option", tavrik_o() + " " + fixture("sox_u8_mono_8000.wav") + " -o", 2,
       Lines{}, Lines{"modhost wav: -o takes one output path", usage}},
      {"bad_timeout", "--timeout=-1 " + tavrik_o() + " " + fixture("sox_u8_mono_8000.wav"), 2,
       Lines{}, Lines{"modhost wav: --timeout takes whole seconds up to 86400, not '-1'", usage}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = modhost_wav(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  remove(big_wav.c_str());
  remove(huge_wav.c_str());
}

// A conversion refused for the size of its output says so: a 1 Hz record of
// 30000 frames would become 30000 * 44100 frames of 4 bytes.
TEST(ModhostWav, ARefusedConversionGivesItsReason) {
  const std::string slow_wav = out_dir() + "/one_hertz.wav";
  const std::vector<uint8_t> bytes =
      testing_support::WavBuilder().fmt(1, 1, 1, 16).data(std::vector<uint8_t>(60000, 0)).bytes();
  std::ofstream(slow_wav, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const CliRun run = modhost_wav(tavrik_o() + " '" + slow_wav + "' -o '" + out_dir() + "/x.wav'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, Lines{"modhost wav: tavrik_to_stereo16 refused the record (its output would "
                           "be 5292000000 bytes, more than a 32-bit size holds)"});
}

// A write that fails (here the file size limit, as a full disk would) is an
// error line and exit 6, and the file that was there stays as it was, with
// nothing left beside it.
TEST(ModhostWav, AFailedWriteLeavesTheOldFileAsItWas) {
  out_dir();
  ASSERT_EQ(system(("rm -rf '" + out_dir() + "/failed_write'").c_str()), 0);
  const std::string dir = testing_support::scratch_dir("wav_cli_test.out/failed_write");
  const std::string out_wav = dir + "/out.wav";
  std::ofstream(out_wav) << "the old file\n";
  const CliRun run = testing_support::run_shell_in(
      "trap '' XFSZ; ulimit -f 4; '" + testing_support::module_path("modhost") + "' wav " +
          tavrik_o() + " " + fixture("sox_u8_mono_8000.wav") + " -o '" + out_wav + "'",
      out_dir());
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.err, Lines{"modhost wav: " + out_wav + ": write error: File too large; " + out_wav +
                           " left as it was"});
  EXPECT_EQ(slurp(out_wav), "the old file\n");
  std::vector<uint8_t> listing;
  ASSERT_TRUE(testing_support::run_capture("ls '" + dir + "'", &listing));
  EXPECT_EQ(std::string(listing.begin(), listing.end()), "out.wav\n");
}

// The cast gives get_le unsigned bytes, since plain char may be signed.
uint32_t le32(const std::string &bytes, size_t at) {
  return testing_support::get_le(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), at,
                                 4);
}
uint32_t le16(const std::string &bytes, size_t at) {
  return testing_support::get_le(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), at,
                                 2);
}

// What a player reads of the stereo conversion of sox_u8_mono_8000.wav.
void expect_stereo_of_u8_mono_8000(const std::string &path) {
  EXPECT_EQ(testing_support::soxi("-c", path), 2u);
  EXPECT_EQ(testing_support::soxi("-r", path), 44100u);
  EXPECT_EQ(testing_support::soxi("-b", path), 16u);
  // The -s option counts samples per channel, so this is the number of frames, not 4410.
  EXPECT_EQ(testing_support::soxi("-s", path), 2205u);
}

TEST(ModhostWav, WritesTheStereoConversionAsACanonicalWav) {
  const std::string out_wav = out_dir() + "/stereo.wav";
  // Without this, a file left by an earlier run could satisfy the checks below even if this run
  // wrote nothing.
  remove(out_wav.c_str());
  const CliRun run =
      modhost_wav(tavrik_o() + " " + fixture("sox_u8_mono_8000.wav") + " -o '" + out_wav + "'");
  ASSERT_EQ(run.exit_code, 0) << (run.err.empty() ? "" : run.err[0]);
  // 400 frames at 8000 Hz become 400 * 44100 / 8000 = 2205 frames.
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      "stereo16: 2205 frames at 44100 Hz written to " + out_wav),
            run.out.end());
  EXPECT_EQ(run.out.back(), "heap: 0 blocks left");

  const std::string file = slurp(out_wav);
  // 44 + 2205 * 4 = 8864 bytes. Checking the size first also ensures that the header offsets below
  // lie inside the file.
  ASSERT_EQ(file.size(), 44u + 2205u * 4u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The RIFF size leaves out the id and the size field itself: 8864 - 8 = 8856.
  EXPECT_EQ(le32(file, 4), file.size() - 8);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(file, 16), 16u);
  EXPECT_EQ(le16(file, 20), 1);           // PCM
  EXPECT_EQ(le16(file, 22), 2);           // channels
  EXPECT_EQ(le32(file, 24), 44100u);      // rate
  EXPECT_EQ(le32(file, 28), 44100u * 4);  // byte rate
  EXPECT_EQ(le16(file, 32), 4);           // block align
  EXPECT_EQ(le16(file, 34), 16);          // bits
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(le32(file, 40), 2205u * 4);

  // A player's view of it.
  expect_stereo_of_u8_mono_8000(out_wav);
}

// A shell command line with modhost at $MODHOST, its output kept like
// run_modhost's.
CliRun run_shell(const std::string &command) {
  // Setting a shell variable lets a command name modhost anywhere in a pipeline as "$MODHOST".
  const std::string modhost = "MODHOST='" + testing_support::module_path("modhost") + "'; ";
  // The parentheses make a whole pipeline one command, so its parts are handled together.
  return testing_support::run_shell_in(modhost + "( " + command + " )", out_dir());
}

TEST(ModhostWavPipes, ReadsTheWavFromStandardInput) {
  const std::string out_wav = out_dir() + "/from_stdin.wav";
  remove(out_wav.c_str());
  // SoX writes the WAV into the pipe, as a user converting another format would.
  const CliRun run =
      run_shell("sox " + fixture("sox_u8_mono_8000.wav") + " -t wav - | \"$MODHOST\" wav " +
                tavrik_o() + " - -o '" + out_wav + "'");
  // By default a pipeline's status is that of its last command, so this is modhost's exit code,
  // not SoX's.
  ASSERT_EQ(run.exit_code, 0) << (run.err.empty() ? "" : run.err[0]);
  EXPECT_NE(std::find(run.out.begin(), run.out.end(), "result: 0 (OK)"), run.out.end());
  expect_stereo_of_u8_mono_8000(out_wav);
}

TEST(ModhostWavPipes, WritesTheWavToStandardOutputAndTheReportToStandardError) {
  const std::string out_wav = out_dir() + "/to_stdout.wav";
  // The shell's > empties an existing file before modhost starts, so no remove() is needed here.
  const CliRun run = run_shell("\"$MODHOST\" wav " + tavrik_o() + " " +
                               fixture("sox_u8_mono_8000.wav") + " -o - >'" + out_wav + "'");
  EXPECT_EQ(run.exit_code, 0);
  // Standard output holds the file and nothing else.
  EXPECT_EQ(slurp(out_wav).size(), 44u + 2205u * 4u);
  EXPECT_EQ(slurp(out_wav).substr(0, 4), "RIFF");
  expect_stereo_of_u8_mono_8000(out_wav);
  // front() and back() below need at least one line.
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.front(), kLoaded);
  EXPECT_NE(std::find(run.err.begin(), run.err.end(),
                      "stereo16: 2205 frames at 44100 Hz written to standard output"),
            run.err.end());
  EXPECT_EQ(run.err.back(), "heap: 0 blocks left");
}

TEST(ModhostWavPipes, RefusesATerminalOnStandardInput) {
  // Creates a pseudo-terminal, so the test works where no real one is attached. O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Both grantpt and unlockpt must succeed before the other side of the pair can be opened by
  // name.
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string device = ptsname(terminal);
  // Nothing is written to the terminal, so a program that tried to read it would wait instead of
  // exiting.
  const CliRun run = run_shell("\"$MODHOST\" wav " + tavrik_o() + " - <'" + device + "'");
  // The master side stays open until the run ends, because the shell has to open the device while
  // the pair exists.
  close(terminal);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.out.empty());
  ASSERT_EQ(run.err.size(), 1u);
  // rfind with position 0 matches only at the start, so this tests the prefix and allows further
  // text after it.
  EXPECT_EQ(run.err[0].rfind("modhost wav: standard input is a terminal; pipe a WAV file in", 0),
            0u)
      << run.err[0];
}

TEST(WavWriter, CanonicalHeaderAndSamplesThatTheModuleReadsBack) {
  // Three stereo frames, including both 16-bit extremes, so a sign or byte order slip would show.
  const std::vector<int16_t> samples = {0, -1, 32767, -32768, 1234, -4321};
  // The size passed is 6 * 2 + 1 = 13, and the data chunk must still hold 12 bytes.
  std::vector<uint8_t> file =
      modhost::canonical_wav(samples.data(), static_cast<uint32_t>(samples.size() * 2 + 1), 2,
                             44100);  // the odd byte is dropped
  // Byte for byte the file the test builder makes from the same samples.
  EXPECT_EQ(file, testing_support::WavBuilder().fmt(1, 2, 44100, 16).data_s16(samples).bytes());

  auto module = testing_support::load_module("tavrik.o");
  ASSERT_TRUE(module);
  modhost::TavrikExports api;
  ASSERT_TRUE(modhost::bind_tavrik_exports(*module, &api, nullptr));
  tavrik_info info = testing_support::sentinel_record();
  ASSERT_EQ(api.open(file.data(), static_cast<uint32_t>(file.size()), &info), TAVRIK_OK);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sample_rate, 44100u);
  EXPECT_EQ(info.bits_per_sample, 16);
  // The record borrows from `file`, which must therefore outlive the reads below; with no owned
  // block, no close is needed.
  EXPECT_EQ(info.data, file.data() + 44);
  EXPECT_EQ(testing_support::samples_of(info.data, info.data_size), samples);
}

}  // namespace
