// modhost wav: parses a WAV file with the audio parser module, shows the
// result and the record, and with -o writes the module's 44100 Hz stereo
// 16-bit conversion as a canonical WAV file. The module's console lines are
// echoed as they are printed; what the heap still holds is reported at the end.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "modhost.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "wav_writer.h"

namespace {

constexpr char kUsage[] = "usage: modhost wav TAVRIK_O IN.wav [-o OUT.wav]";
constexpr uint32_t kStereoRate = TAVRIK_OUTPUT_RATE;
constexpr uint16_t kStereoChannels = 2;
constexpr uint32_t kStereoFrameBytes = 4;


struct WavOptions {
  std::string module_path;
  std::string input_path;
  std::string output_path;  // empty: no conversion
};

bool parse_options(int argc, char **argv, WavOptions *options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc || !options->output_path.empty()) return false;
      options->output_path = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      fprintf(stderr, "modhost wav: unknown option '%s'\n", argv[i]);
      return false;
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) return false;
  options->module_path = positional[0];
  options->input_path = positional[1];
  return true;
}

void print_record(const tavrik_info &info, decltype(&tavrik_format_name) format_name) {
  printf("format: %d (%s)\n", static_cast<int>(info.format),
         format_name(static_cast<uint32_t>(info.format)));
  printf("channels: %u\n", static_cast<unsigned>(info.channels));
  printf("sample_rate: %u\n", static_cast<unsigned>(info.sample_rate));
  printf("bits_per_sample: %u\n", static_cast<unsigned>(info.bits_per_sample));
  printf("data_size: %u\n", static_cast<unsigned>(info.data_size));
  printf("owns_data: %d (%s)\n", static_cast<int>(info.owns_data),
         info.owns_data != 0 ? "owned" : "borrowed");
}

// Converts the record and writes the result; false after one error line.
bool write_stereo16(const modhost::Module &module, const modhost::TavrikExports &tavrik,
                    const tavrik_info &info, const std::string &path) {
  const auto to_stereo16 = tavrik.to_stereo16;
  if (to_stereo16 == nullptr) {
    fprintf(stderr, "modhost wav: %s has no tavrik_to_stereo16\n", module.name().c_str());
    return false;
  }
  uint32_t out_size = 0;
  int16_t *stereo = to_stereo16(&info, &out_size);
  if (stereo == nullptr) {
    fputs("modhost wav: tavrik_to_stereo16 refused the record (it takes 8- and 16-bit PCM)\n",
          stderr);
    return false;
  }
  std::string error;
  const bool written =
      modhost::write_wav_file(path, stereo, out_size, kStereoChannels, kStereoRate, &error);
  modhost::host_kfree(stereo);  // the stereo buffer is the caller's
  if (!written) {
    fprintf(stderr, "modhost wav: %s\n", error.c_str());
    return false;
  }
  printf("stereo16: %u frames at %u Hz written to %s\n",
         static_cast<unsigned>(out_size / kStereoFrameBytes), static_cast<unsigned>(kStereoRate),
         path.c_str());
  return true;
}

// Parses the input with the loaded module; true when the file was parsed
// (and, with an output path, converted and written).
bool run(const modhost::Module &module, const std::vector<uint8_t> &input,
         const WavOptions &options) {
  modhost::TavrikExports tavrik;
  std::string missing;
  // Without tavrik_to_stereo16 a file can still be parsed; converting says why not.
  if (!modhost::bind_tavrik_exports(module, &tavrik, &missing) && missing != "tavrik_to_stereo16") {
    fprintf(stderr, "modhost wav: %s is not the audio parser module\n", module.name().c_str());
    return false;
  }
  if (input.size() > UINT32_MAX) {
    fprintf(stderr, "modhost wav: %s: too large for a 32-bit size\n", options.input_path.c_str());
    return false;
  }
  tavrik_info info;
  memset(&info, 0, sizeof info);
  const int32_t code = tavrik.open(input.data(), static_cast<uint32_t>(input.size()), &info);
  flush_partial_line();
  printf("result: %d (%s)\n", static_cast<int>(code), tavrik.result_str(code));
  bool ok = code == TAVRIK_OK;
  if (ok) {
    print_record(info, tavrik.format_name);
    if (!options.output_path.empty()) ok = write_stereo16(module, tavrik, info, options.output_path);
  }
  tavrik.close(&info);
  return ok;
}

}  // namespace

int cmd_wav(int argc, char **argv) {
  WavOptions options;
  if (!parse_options(argc, argv, &options)) {
    fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  modhost::reset_services();
  modhost::set_console_echo(true);
  const uint32_t live_before = modhost::heap_stats().live_blocks;

  std::string error;
  auto module = modhost::Module::load_file(options.module_path, &error);
  flush_partial_line();
  if (!module) {
    fprintf(stderr, "modhost wav: %s: %s\n", options.module_path.c_str(), error.c_str());
    return 1;
  }
  std::vector<uint8_t> input;
  bool ok = modhost::read_file(options.input_path, &input, &error);
  if (!ok) {
    fprintf(stderr, "modhost wav: %s\n", error.c_str());
  } else {
    ok = run(*module, input, options);
  }
  module.reset();  // cleanup_module runs here
  flush_partial_line();
  fflush(stdout);

  if (!report_heap_errors("wav")) ok = false;
  const uint32_t left = modhost::heap_stats().live_blocks - live_before;
  printf("heap: %u blocks left\n", static_cast<unsigned>(left));
  if (left != 0) ok = false;
  return ok ? 0 : 1;
}
