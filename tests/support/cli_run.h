// Runs the built modhost as a program and collects what it printed.
#pragma once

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

// `modhost ARGS` through the shell (ARGS quoted by the caller), its output
// kept in files of `dir`.
inline CliRun run_modhost(const std::string &args, const std::string &dir) {
  const std::string command = "'" + std::string(MODULE_DIR) + "/modhost' " + args + " >'" + dir +
                              "/stdout' 2>'" + dir + "/stderr'";
  CliRun run;
  const int status = system(command.c_str());
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = lines_of(slurp(dir + "/stdout"));
  run.err = lines_of(slurp(dir + "/stderr"));
  return run;
}

}  // namespace testing_support
