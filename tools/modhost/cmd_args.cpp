// What the subcommands share: argument parsing for those that take one
// module, and their reports of console and heap state.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "commands.h"
#include "debugger_lines.h"
#include "fault_trap.h"
#include "modhost_services.h"

// Turns arguments into settings and prints what the module services have collected.
// parse_module_and_exports serves subcommands that take a single module and leaves in status what
// the caller returns on failure; path must come in empty, or the module argument counts as
// unexpected. For commands that run module code, parse_call_option only fills a CallOptions, and
// apply_call_options hands it to the services later, once the whole command line has been
// accepted.
bool parse_module_and_exports(int argc, char **argv, std::string *path,
                              std::vector<std::string> *exports, int *status) {
  const std::string usage =
      std::string("usage: modhost ") + argv[0] + " [--export SYM]... [--] MODULE";
  *status = kExitUsage;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    if (options && strcmp(argv[i], "--") == 0) {
      options = false;
    } else if (options && strcmp(argv[i], "--export") == 0 && i + 1 < argc) {
      // Takes the next argument as the symbol, whatever it looks like. An --export in last place
      // has none and falls through to the unexpected-argument branch.
      exports->push_back(argv[++i]);
    } else if ((options && argv[i][0] == '-') || !path->empty()) {
      fprintf(stderr, "modhost %s: unexpected argument '%s'\n", argv[0], argv[i]);
      usage_error(usage.c_str());
      return false;
    } else {
      *path = argv[i];
    }
  }
  if (path->empty()) {
    fprintf(stderr, "modhost %s: no module given\n", argv[0]);
    usage_error(usage.c_str());
    return false;
  }
  *status = 0;
  return true;
}

// The added newline keeps the next report line from running on from the module's unfinished one.
void flush_partial_line(FILE *to) {
  const std::string partial = modhost::take_console_partial();
  if (!partial.empty()) fprintf(to, "%s\n", partial.c_str());
}

bool report_heap_errors(const char *command) {
  bool clean = true;
  for (const std::string &error : modhost::take_heap_errors()) {
    fprintf(stderr, "modhost %s: %s\n", command, error.c_str());
    clean = false;
  }
  return clean;
}

// True means the argument was one of these, even if its value was refused, so the caller must
// check bad as well. bad is set but never cleared: start it at false.
bool parse_call_option(const char *command, const char *arg, CallOptions *options, bool *bad) {
  static constexpr char kTimeout[] = "--timeout=";
  if (strcmp(arg, "--symbols") == 0) {
    options->symbols = true;
    return true;
  }
  if (strcmp(arg, "--second-fill") == 0) {
    options->second_fill = true;
    return true;
  }
  if (strncmp(arg, kTimeout, sizeof kTimeout - 1) != 0) return false;
  const char *value = arg + sizeof kTimeout - 1;
  char *end = nullptr;
  const unsigned long seconds = strtoul(value, &end, 10);
  // setitimer takes seconds as a time_t; a day is far beyond any module call.
  constexpr unsigned long kLongestTimeout = 86400;
  // The first-digit test refuses an empty value and the sign or leading space strtoul would
  // accept; *end refuses "5s". A number too large for strtoul comes back as ULONG_MAX and fails
  // the bound, which also keeps the cast to int exact.
  if (*value < '0' || *value > '9' || *end != '\0' || seconds > kLongestTimeout) {
    fprintf(stderr, "modhost %s: --timeout takes whole seconds up to %lu, not '%s'\n", command,
            kLongestTimeout, value);
    *bad = true;
    return true;
  }
  options->timeout_seconds = static_cast<int>(seconds);
  return true;
}

void apply_call_options(const CallOptions &options) {
  // With --symbols the limit defaults to 0, none, so that time spent in a debugger does not end
  // the call. An explicit --timeout wins either way, since only a negative value counts as not
  // given.
  const unsigned unset = options.symbols ? 0 : modhost::kDefaultCallTimeout;
  modhost::set_call_timeout(
      options.timeout_seconds < 0 ? unset : static_cast<unsigned>(options.timeout_seconds));
  modhost::set_symbol_lines(options.symbols ? stdout : nullptr);
  modhost::set_second_fill(options.second_fill);
}
