/*
 * Gathers the machine description from /proc and sysfs text files and prints it as one line.
 * Sources that cannot be read leave a fallback text or an empty field and do not stop the run.
 */
#include "machine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace bench {
namespace {

// Gives an empty string for a missing or empty file, which caches() uses to detect the end of the
// list.
std::string first_line(const std::string &path) {
  FILE *f = fopen(path.c_str(), "r");
  char line[256] = "";
  if (f != nullptr) {
    if (fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
    fclose(f);
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "L1d 48K, L2 1024K, L3 32768K" from the cache directories of CPU 0.
std::string caches() {
  std::string text;
  for (int index = 0; index < 8; ++index) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index);
    const std::string level = first_line(dir + "/level");
    if (level.empty()) break;
    const std::string type = first_line(dir + "/type");
    // Skips the instruction cache; a data cache gets the "d" suffix and a unified one only its
    // level.
    if (type == "Instruction") continue;
    text += (text.empty() ? "L" : ", L") + level + (type == "Data" ? "d " : " ") +
            first_line(dir + "/size");
  }
  return text.empty() ? "caches unknown" : text;
}

}  // namespace

void print_machine(int pinned_cpu) {
  FILE *cpu = fopen("/proc/cpuinfo", "r");
  char line[256];
  std::string model = "unknown";
  int cpus = 0;
  while (cpu != nullptr && fgets(line, sizeof line, cpu) != nullptr) {
    if (strncmp(line, "model name", 10) == 0) {
      // The file has one such line per logical CPU, so counting them counts the CPUs.
      ++cpus;
      const char *colon = strchr(line, ':');
      // Steps over the colon and the space after it.
      if (colon != nullptr) model = colon + 2;
    }
  }
  if (cpu != nullptr) fclose(cpu);
  while (!model.empty() && model.back() == '\n') model.pop_back();
  // 14 characters hold the three averages while each is below 10, as in "0.52 0.58 0.59".
  printf("machine: %s, %d logical CPUs, %s; pinned to CPU %d; load average %s\n\n", model.c_str(),
         cpus, caches().c_str(), pinned_cpu, first_line("/proc/loadavg").substr(0, 14).c_str());
}

}  // namespace bench
