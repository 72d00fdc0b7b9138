// modhost wav: parses a WAV file with the audio parser module, shows the
// result and the record, and with -o writes the module's 44100 Hz stereo
// 16-bit conversion as a canonical WAV file. The module's console lines are
// echoed as they are printed; what the heap still holds is reported at the end.
// "-" as the input reads standard input; "-o -" writes the WAV to standard
// output, and the report then goes to standard error.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "fault_places.h"
#include "fault_trap.h"
#include "file_io.h"
#include "loaded_module.h"
#include "modhost_services.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "wav_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: modhost wav [--trace] [--timeout=SECONDS] [--symbols] TAVRIK_O IN.wav|- "
    "[-o OUT.wav|-]";
constexpr char kStandardStream[] = "-";
constexpr uint32_t kStereoRate = TAVRIK_OUTPUT_RATE;
constexpr uint16_t kStereoChannels = 2;
constexpr uint32_t kStereoFrameBytes = 4;

struct WavOptions {
  std::string module_path;
  std::string input_path;
  std::string output_path;  // empty: no conversion
  bool trace = false;
  CallOptions call;
};

// Where the report goes: standard error when the WAV itself goes to
// standard output.
FILE *g_report = stdout;

bool parse_options(int argc, char **argv, WavOptions *options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    bool bad = false;
    if (parse_call_option("wav", argv[i], &options->call, &bad)) {
      if (bad) return false;
    } else if (strcmp(argv[i], "--trace") == 0) {
      options->trace = true;
    } else if (strcmp(argv[i], "-o") == 0) {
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

void print_record(const tavrik_info &info, const char *format_name) {
  fprintf(g_report, "format: %d (%s)\n", static_cast<int>(info.format), format_name);
  fprintf(g_report, "channels: %u\n", static_cast<unsigned>(info.channels));
  fprintf(g_report, "sample_rate: %u\n", static_cast<unsigned>(info.sample_rate));
  fprintf(g_report, "bits_per_sample: %u\n", static_cast<unsigned>(info.bits_per_sample));
  fprintf(g_report, "data_size: %u\n", static_cast<unsigned>(info.data_size));
  fprintf(g_report, "owns_data: %d (%s)\n", static_cast<int>(info.owns_data),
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
  int16_t *stereo = nullptr;
  {
    const modhost::ModuleCall call("tavrik_to_stereo16");
    stereo = to_stereo16(&info, &out_size);
  }
  flush_partial_line(g_report);
  if (stereo == nullptr) {
    fputs("modhost wav: tavrik_to_stereo16 refused the record (it takes 8- and 16-bit PCM)\n",
          stderr);
    return false;
  }
  std::string error;
  const bool to_stdout = path == kStandardStream;
  const bool written =
      to_stdout
          ? modhost::write_wav_stream(stdout, "standard output", stereo, out_size, kStereoChannels,
                                      kStereoRate, &error)
          : modhost::write_wav_file(path, stereo, out_size, kStereoChannels, kStereoRate, &error);
  modhost::host_kfree(stereo);  // the stereo buffer is the caller's
  if (!written) {
    fprintf(stderr, "modhost wav: %s\n", error.c_str());
    return false;
  }
  fprintf(g_report, "stereo16: %u frames at %u Hz written to %s\n",
          static_cast<unsigned>(out_size / kStereoFrameBytes), static_cast<unsigned>(kStereoRate),
          to_stdout ? "standard output" : path.c_str());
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
  // Stable names for the two buffers the module gets, in traces and faults.
  const modhost::NamedRegion input_region("input", input.data(), input.size());
  const modhost::NamedRegion info_region("info", &info, sizeof info);
  int32_t code = 0;
  const char *result = nullptr;
  {
    const modhost::ModuleCall call("tavrik_open");
    code = tavrik.open(input.data(), static_cast<uint32_t>(input.size()), &info);
  }
  flush_partial_line(g_report);
  {
    // Printing reads the text the module returned: a bad pointer faults here.
    const modhost::ModuleCall call("tavrik_result_str");
    result = tavrik.result_str(code);
    const modhost::HostScope printing;
    fprintf(g_report, "result: %d (%s)\n", static_cast<int>(code), result);
  }
  bool ok = code == TAVRIK_OK;
  if (ok) {
    {
      const modhost::ModuleCall call("tavrik_format_name");
      const char *format = tavrik.format_name(static_cast<uint32_t>(info.format));
      const modhost::HostScope printing;
      print_record(info, format);
    }
    if (!options.output_path.empty())
      ok = write_stereo16(module, tavrik, info, options.output_path);
  }
  {
    const modhost::ModuleCall call("tavrik_close");
    tavrik.close(&info);
  }
  return ok;
}

// The WAV bytes from the file or, for "-", from standard input; false after
// one line naming why (*status 2 for a terminal on standard input).
bool read_input(const std::string &path, std::vector<uint8_t> *input, int *status) {
  std::string error;
  *status = 1;
  if (path != kStandardStream) {
    if (modhost::read_file(path, input, &error)) return true;
  } else if (isatty(STDIN_FILENO)) {
    fputs(
        "modhost wav: standard input is a terminal; pipe a WAV file in (sox in.flac -t wav - | "
        "modhost wav TAVRIK_O -)\n",
        stderr);
    *status = 2;
    return false;
  } else if (modhost::read_stream(stdin, "standard input", input, &error)) {
    return true;
  }
  fprintf(stderr, "modhost wav: %s\n", error.c_str());
  return false;
}

}  // namespace

int cmd_wav(int argc, char **argv) {
  WavOptions options;
  if (!parse_options(argc, argv, &options)) {
    fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  g_report = options.output_path == kStandardStream ? stderr : stdout;
  // The input is read before the module runs, so a refused pipe runs nothing.
  std::vector<uint8_t> input;
  int status = 0;
  if (!read_input(options.input_path, &input, &status)) return status;

  modhost::reset_services();
  modhost::set_console_echo(true);
  modhost::set_echo_stream(g_report);
  if (options.trace) modhost::set_trace(g_report);
  apply_call_options(options.call);
  modhost::keep_fault_handlers();
  const uint32_t live_before = modhost::heap_stats().live_blocks;

  std::unique_ptr<modhost::Module> module;
  bool loaded = false, ok = false;
  const modhost::Fault fault = modhost::run_catching_faults([&] {
    std::string error;
    module = modhost::Module::load_file(options.module_path, &error);
    flush_partial_line(g_report);
    if (!module) {
      fprintf(stderr, "modhost wav: %s: %s\n", options.module_path.c_str(), error.c_str());
      return;
    }
    loaded = true;
    ok = run(*module, input, options);
    module.reset();  // cleanup_module runs here
  });
  flush_partial_line(g_report);
  fflush(g_report);
  if (fault.faulted) {
    fprintf(stderr, "modhost wav: %s\n", modhost::fault_line(options.module_path, fault).c_str());
    module.release();  // its state is unknown: no cleanup_module
    return modhost::exit_status_of(fault);
  }
  if (!loaded) return 1;

  if (!report_heap_errors("wav")) ok = false;
  const uint32_t left = modhost::heap_stats().live_blocks - live_before;
  fprintf(g_report, "heap: %u blocks left\n", static_cast<unsigned>(left));
  if (left != 0) ok = false;
  return ok ? 0 : 1;
}
