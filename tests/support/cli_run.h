// Runs the built modhost, and other programs, and collects what they printed.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

using Lines = std::vector<std::string>;

struct CliRun {
  int exit_code = -1;
  Lines out, err;
};

inline Lines lines_of(const std::string &text) {
  Lines lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Scratch folder `name` under the test build folder, created on first use.
inline std::string scratch_dir(const std::string &name) {
  const std::string dir = std::string(TEST_BUILD_DIR) + "/" + name;
  mkdir(dir.c_str(), 0755);
  return dir;
}

// A shell command line, its standard output and error kept in files of `dir`.
inline CliRun run_shell_in(const std::string &command, const std::string &dir) {
  const std::string line = command + " >'" + dir + "/stdout' 2>'" + dir + "/stderr'";
  CliRun run;
  const int status = system(line.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = lines_of(slurp(dir + "/stdout"));
  run.err = lines_of(slurp(dir + "/stderr"));
  return run;
}

// `modhost ARGS` through the shell (ARGS quoted by the caller), its output
// kept in files of `dir`.
inline CliRun run_modhost(const std::string &args, const std::string &dir) {
  return run_shell_in("'" + std::string(MODULE_DIR) + "/modhost' " + args, dir);
}

// Everything a shell command writes to its standard output; false when it
// could not run or did not exit with 0.
inline bool run_capture(const std::string &command, std::vector<uint8_t> *out) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  out->clear();
  uint8_t chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    out->insert(out->end(), chunk, chunk + got);
  return pclose(pipe) == 0;
}

inline std::string quoted(const std::string &path) { return "'" + path + "'"; }

// One number soxi prints for the file (-c channels, -r rate, -b bits per
// sample, -s samples per channel); a failed run fails the test.
inline uint64_t soxi(const char *option, const std::string &path) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(
      run_capture(std::string("soxi ") + option + " " + quoted(path) + " 2>/dev/null", &out))
      << "soxi " << option << " " << path;
  return strtoull(std::string(out.begin(), out.end()).c_str(), nullptr, 10);
}

}  // namespace testing_support
