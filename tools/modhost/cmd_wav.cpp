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
#include "guard_map.h"
#include "guarded.h"
#include "loaded_module.h"
#include "modhost_services.h"
#include "module_stack.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "wav_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: modhost wav [--trace] [--timeout=SECONDS] [--symbols] [--second-fill] [-o OUT.wav|-] "
    "[--] "
    "TAVRIK_O IN.wav|-";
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
  bool more_options = true;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    bool bad = false;
    // "-" alone is standard input, not an option.
    if (!more_options || arg[0] != '-' || arg[1] == '\0') {
      positional.push_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      more_options = false;
    } else if (parse_call_option("wav", arg, &options->call, &bad)) {
      if (bad) return false;
    } else if (strcmp(arg, "--trace") == 0) {
      options->trace = true;
    } else if (strcmp(arg, "-o") == 0) {
      if (i + 1 >= argc || !options->output_path.empty()) {
        fputs("modhost wav: -o takes one output path\n", stderr);
        return false;
      }
      options->output_path = argv[++i];
    } else {
      fprintf(stderr, "modhost wav: unknown option '%s'\n", arg);
      return false;
    }
  }
  if (positional.size() != 2) {
    fprintf(stderr, "modhost wav: %s\n",
            positional.size() < 2 ? "takes the module and the WAV file" : "takes two paths");
    return false;
  }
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

// What the module writes through the pointers it is given: on a page of its
// own, right before an inaccessible one, away from the host's stack, so a
// module that writes past them faults there instead of wrecking host frames.
struct ModuleOutputs {
  tavrik_info info;
  uint32_t out_size;
};
ModuleOutputs *module_outputs() {
  static ModuleOutputs *const outputs = [] {
    modhost::GuardMap map;
    if (!modhost::map_guarded(sizeof(ModuleOutputs), modhost::Guards::kAfter, 0, &map)) {
      return static_cast<ModuleOutputs *>(nullptr);
    }
    return reinterpret_cast<ModuleOutputs *>(map.data_end() - sizeof(ModuleOutputs));
  }();
  return outputs;
}

// Why tavrik_to_stereo16 returned null for this record, as far as the record
// and the heap tell.
std::string refusal_reason(const tavrik_info &info, uint32_t failed_before) {
  if (info.bits_per_sample != 8 && info.bits_per_sample != 16)
    return "it takes 8- and 16-bit PCM, not " + std::to_string(info.bits_per_sample) + "-bit";
  if (info.channels == 0 || info.sample_rate == 0) return "no channels or no sample rate";
  const uint64_t frame_bytes = uint64_t{info.channels} * (info.bits_per_sample / 8u);
  const uint64_t in_frames = info.data_size / frame_bytes;
  if (in_frames == 0) return "less than one frame of samples";
  const uint64_t out_frames =
      info.sample_rate == kStereoRate ? in_frames : in_frames * kStereoRate / info.sample_rate;
  const uint64_t out_bytes = out_frames * kStereoFrameBytes;
  if (out_bytes > UINT32_MAX) {
    return "its output would be " + std::to_string(out_bytes) +
           " bytes, more than a 32-bit size holds";
  }
  if (modhost::heap_stats().failed != failed_before)
    return "the heap could not give the " + std::to_string(out_bytes) + " bytes of its output";
  return "the record gives no reason";
}

// Converts the record and writes the result; 0, or an exit status after one
// error line.
int write_stereo16(const modhost::Module &module, const modhost::TavrikExports &tavrik,
                   const tavrik_info &info, const std::string &path) {
  const auto to_stereo16 = tavrik.to_stereo16;
  if (to_stereo16 == nullptr) {
    fprintf(stderr, "modhost wav: %s has no tavrik_to_stereo16\n", module.name().c_str());
    return kExitRefused;
  }
  uint32_t &out_size = module_outputs()->out_size;
  out_size = 0;
  int16_t *stereo = nullptr;
  const uint32_t failed_before = modhost::heap_stats().failed;
  {
    const modhost::ModuleCall call("tavrik_to_stereo16");
    stereo = modhost::call_module(to_stereo16, &info, &out_size);
  }
  flush_partial_line(g_report);
  if (stereo == nullptr) {
    fprintf(stderr, "modhost wav: tavrik_to_stereo16 refused the record (%s)\n",
            refusal_reason(info, failed_before).c_str());
    return kExitRefused;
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
    return kExitUnreadable;
  }
  fprintf(g_report, "stereo16: %u frames at %u Hz written to %s\n",
          static_cast<unsigned>(out_size / kStereoFrameBytes), static_cast<unsigned>(kStereoRate),
          to_stdout ? "standard output" : path.c_str());
  return 0;
}

// Parses the input with the loaded module; 0 when the file was parsed (and,
// with an output path, converted and written), else an exit status.
int run(const modhost::Module &module, const modhost::GuardedBuffer &input,
        const WavOptions &options) {
  modhost::TavrikExports tavrik;
  std::string missing;
  // Without tavrik_to_stereo16 a file can still be parsed; converting says why not.
  if (!modhost::bind_tavrik_exports(module, &tavrik, &missing) && missing != "tavrik_to_stereo16") {
    fprintf(stderr, "modhost wav: %s is not the audio parser module\n", module.name().c_str());
    return kExitRefused;
  }
  // Never null, even for an empty input: a buffer of no bytes.
  const uint8_t *bytes = input.data();
  if (module_outputs() == nullptr) {
    fputs("modhost wav: out of memory\n", stderr);
    return kExitUnreadable;
  }
  tavrik_info &info = module_outputs()->info;
  memset(&info, 0, sizeof info);
  // Stable names for the two buffers the module gets, in traces and faults.
  const modhost::NamedRegion input_region("input", bytes, input.size());
  const modhost::NamedRegion info_region("info", &info, sizeof info);
  int32_t code = 0;
  const char *result = nullptr;
  {
    const modhost::ModuleCall call("tavrik_open");
    code = modhost::call_module(tavrik.open, bytes, static_cast<uint32_t>(input.size()), &info);
  }
  flush_partial_line(g_report);
  {
    // Printing reads the text the module returned: a bad pointer faults here.
    const modhost::ModuleCall call("tavrik_result_str");
    result = modhost::call_module(tavrik.result_str, code);
    const modhost::HostScope printing;
    fprintf(g_report, "result: %d (%s)\n", static_cast<int>(code), result);
  }
  int status = code == TAVRIK_OK ? 0 : kExitRefused;
  if (status == 0) {
    {
      const modhost::ModuleCall call("tavrik_format_name");
      const char *format =
          modhost::call_module(tavrik.format_name, static_cast<uint32_t>(info.format));
      const modhost::HostScope printing;
      print_record(info, format);
    }
    if (!options.output_path.empty())
      status = write_stereo16(module, tavrik, info, options.output_path);
  }
  {
    const modhost::ModuleCall call("tavrik_close");
    modhost::call_module(tavrik.close, &info);
  }
  return status;
}

// The WAV bytes from the file or, for "-", from standard input; false after
// one line naming why and *status set (kExitUsage for a terminal on standard
// input).
bool read_input(const std::string &path, std::vector<uint8_t> *input, int *status) {
  std::string error;
  *status = kExitUnreadable;
  if (path != kStandardStream) {
    if (modhost::read_file(path, input, &error)) return true;
  } else if (isatty(STDIN_FILENO)) {
    fputs(
        "modhost wav: standard input is a terminal; pipe a WAV file in (sox in.flac -t wav - | "
        "modhost wav TAVRIK_O -)\n",
        stderr);
    *status = kExitUsage;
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
  if (!parse_options(argc, argv, &options)) return usage_error(kUsage);
  g_report = options.output_path == kStandardStream ? stderr : stdout;
  // The input is read before the module runs, so a refused pipe runs nothing.
  int status = 0;
  std::unique_ptr<modhost::GuardedBuffer> input;
  {
    std::vector<uint8_t> bytes;
    if (!read_input(options.input_path, &bytes, &status)) return status;
    // The module gets a read-only copy between inaccessible pages: a stray
    // read or write past it faults at once instead of touching host memory.
    input = std::make_unique<modhost::GuardedBuffer>(bytes);
  }
  if (!input->ok()) {
    fprintf(stderr, "modhost wav: %s: out of memory\n", options.input_path.c_str());
    return kExitUnreadable;
  }

  modhost::reset_services();
  modhost::set_console_echo(true);
  modhost::set_echo_stream(g_report);
  if (options.trace) modhost::set_trace(g_report);
  apply_call_options(options.call);
  modhost::keep_fault_handlers();
  const uint32_t live_before = modhost::heap_stats().live_blocks;

  std::unique_ptr<modhost::Module> module;
  bool loaded = false;
  status = 0;
  const modhost::Fault fault = modhost::run_catching_faults([&] {
    std::string error;
    bool unreadable = false;
    module = modhost::Module::load_file(options.module_path, &error, &unreadable);
    flush_partial_line(g_report);
    if (!module) {
      fprintf(stderr, "modhost wav: %s: %s\n", options.module_path.c_str(), error.c_str());
      status = unreadable ? kExitUnreadable : kExitRefused;
      return;
    }
    loaded = true;
    status = run(*module, *input, options);
    module.reset();  // cleanup_module runs here
  });
  flush_partial_line(g_report);
  fflush(g_report);
  if (fault.faulted) {
    fprintf(stderr, "modhost wav: %s\n", modhost::fault_line(options.module_path, fault).c_str());
    module.release();  // its state is unknown: no cleanup_module
    return modhost::exit_status_of(fault);
  }
  if (!loaded) return status;

  bool clean = report_heap_errors("wav");
  const uint32_t left = modhost::heap_stats().live_blocks - live_before;
  fprintf(g_report, "heap: %u blocks left\n", static_cast<unsigned>(left));
  if (left != 0) clean = false;
  if (!clean && status == 0) status = modhost::kExitModuleFault;
  return status;
}
