// modhost load: loads modules in order with the console echoed, unloads them
// in reverse, then reports what the heap still holds. A fault in module code
// ends the run with its one-line report; what is still loaded stays so.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "fault_trap.h"
#include "loaded_module.h"
#include "modhost_services.h"

namespace {

// Runs modules through a whole life under the fault trap: parse the options, set up the services,
// load in the order given, unload from the back, then check the heap. A refused module stops
// further loading, but those before it are still unloaded and the heap is still checked. A fault
// takes a separate way out that skips both. The list of loaded modules and the path of the running
// one are shared between the trapped code and the fault report.
struct LoadOptions {
  modhost::AbortMode abort_mode = modhost::AbortMode::kReturn;
  bool guard = false;
  bool echo = true;
  bool trace = false;
  CallOptions call;
  std::vector<std::string> paths;
};

constexpr char kUsage[] =
    "usage: modhost load [--abort=return|end] [--guard] [--quiet] [--trace] "
    "[--timeout=SECONDS] [--symbols] [--second-fill] [--] MODULE...";

// Fills options and returns false after printing the reason; cmd_load then adds the usage line.
// Options and paths may be mixed until "--", after which an argument such as "-x.ko" is a path.
// When --abort is repeated, the last one counts.
bool parse_options(int argc, char **argv, LoadOptions *options) {
  bool more_options = true;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    bool bad = false;
    if (!more_options || arg[0] != '-') {
      options->paths.push_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      more_options = false;
    } else if (parse_call_option("load", arg, &options->call, &bad)) {
      // parse_call_option has already printed why the value was refused.
      if (bad) return false;
    } else if (strcmp(arg, "--abort=return") == 0) {
      options->abort_mode = modhost::AbortMode::kReturn;
    } else if (strcmp(arg, "--abort=end") == 0) {
      options->abort_mode = modhost::AbortMode::kEndLoad;
    } else if (strcmp(arg, "--guard") == 0) {
      options->guard = true;
    } else if (strcmp(arg, "--quiet") == 0) {
      options->echo = false;
    } else if (strcmp(arg, "--trace") == 0) {
      options->trace = true;
    } else {
      fprintf(stderr, "modhost load: unknown option '%s'\n", arg);
      return false;
    }
  }
  if (options->paths.empty()) {
    fputs("modhost load: no module given\n", stderr);
    return false;
  }
  return true;
}

// Leaks and bad frees found after every module is gone; true when clean.
bool report_heap() {
  bool clean = report_heap_errors("load");
  const std::vector<uint32_t> sizes = modhost::live_block_sizes();
  if (!sizes.empty()) {
    // 64 bits wide, as the sum of several 32-bit sizes could wrap. Blocks of 12 and 4 bytes give
    // "leaked 2 blocks, 16 bytes (sizes 12, 4)".
    uint64_t total = 0;
    std::string list;
    for (uint32_t size : sizes) {
      total += size;
      list += (list.empty() ? "" : ", ") + std::to_string(size);
    }
    fprintf(stderr, "modhost load: leaked %zu blocks, %llu bytes (sizes %s)\n", sizes.size(),
            static_cast<unsigned long long>(total), list.c_str());
    clean = false;
  }
  return clean;
}

}  // namespace

int cmd_load(int argc, char **argv) {
  LoadOptions options;
  if (!parse_options(argc, argv, &options)) return usage_error(kUsage);
  // Comes before the setters below, so that it cannot undo what they set.
  modhost::reset_services();
  modhost::set_console_echo(options.echo);
  modhost::set_abort_mode(options.abort_mode);
  modhost::set_guard_pages(options.guard);
  apply_call_options(options.call);

  if (options.trace) modhost::set_trace(stdout);
  modhost::keep_fault_handlers();

  struct Loaded {
    std::string path;
    std::unique_ptr<modhost::Module> module;
  };
  // Declared outside the lambda, like running and status, because the code after
  // run_catching_faults still needs them.
  std::vector<Loaded> loaded;
  std::string running;  // path of the module whose code may run now
  int status = 0;
  const modhost::Fault fault = modhost::run_catching_faults([&] {
    for (const std::string &path : options.paths) {
      // Set before load_file, so that a fault while loading is reported against this path even
      // though the module is not in the list yet.
      running = path;
      std::string error;
      bool unreadable = false;
      auto module = modhost::Module::load_file(path, &error, &unreadable);
      flush_partial_line();
      if (!module) {
        fprintf(stderr, "modhost load: %s: %s\n", path.c_str(), error.c_str());
        status = unreadable ? kExitUnreadable : kExitRefused;
        // Leaves the load loop only: the modules already in the list are unloaded below, and
        // status keeps the failure.
        break;
      }
      printf("modhost: loaded %s\n", module->name().c_str());
      loaded.push_back(Loaded{path, std::move(module)});
    }
    while (!loaded.empty()) {
      running = loaded.back().path;
      // Copied before pop_back destroys the module, since the name is printed afterwards; running
      // is a copy of the path for the same reason.
      const std::string name = loaded.back().module->name();
      loaded.pop_back();  // cleanup_module runs here
      flush_partial_line();
      printf("modhost: unloaded %s\n", name.c_str());
    }
  });
  if (fault.faulted) {
    flush_partial_line();
    // Sends the console lines out ahead of the fault line, which goes to another stream.
    fflush(stdout);
    fprintf(stderr, "modhost load: %s\n", modhost::fault_line(running, fault).c_str());
    // Their state is unknown after the fault: no cleanup_module runs.
    std::string kept;
    for (Loaded &entry : loaded) {
      kept += (kept.empty() ? "" : ", ") + entry.module->name();
      // Gives up ownership without deleting the module; otherwise the destructor would run
      // cleanup_module when the list goes out of scope.
      entry.module.release();
    }
    if (!kept.empty())
      fprintf(stderr, "modhost load: left loaded after the fault: %s\n", kept.c_str());
    return modhost::exit_status_of(fault);
  }
  fflush(stdout);
  // report_heap stands first in the condition so that leaks are printed even after a failed load;
  // the earlier status is then kept.
  if (!report_heap() && status == 0) status = modhost::kExitModuleFault;
  return status;
}
