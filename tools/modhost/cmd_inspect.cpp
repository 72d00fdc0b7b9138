// modhost inspect: what an object contains, and whether it meets the contract.
#include <stdio.h>

#include <string>
#include <vector>

#include "commands.h"
#include "elf_reports.h"
#include "file_io.h"
#include "object_report.h"

namespace {
// Reads one object, prints its sections, exports, imports and relocations, then runs the same
// audit as the audit subcommand and prints the verdict. The file is read once, and both
// inspect_image and audit work on that image. Names taken from the object go through printable
// before they reach the terminal.
void print_list(const char *title, const std::vector<std::string> &items) {
  printf("%s (%zu):", title, items.size());
  for (const std::string &item : items) printf(" %s", modhost::elf::printable(item).c_str());
  printf("\n");
}
}  // namespace

int cmd_inspect(int argc, char **argv) {
  std::string path;
  std::vector<std::string> exports;
  int status = 0;
  if (!parse_module_and_exports(argc, argv, &path, &exports, &status)) return status;
  // audit looks only for the exports it is given, so an empty list would let a missing init_module
  // pass.
  if (exports.empty()) exports.push_back("init_module");  // every module needs it
  std::vector<uint8_t> image;
  std::string error;
  modhost::ObjectReport report;
  if (!modhost::read_file_reason(path, &image, &error)) {
    fprintf(stderr, "modhost inspect: %s: %s\n", path.c_str(), error.c_str());
    return kExitUnreadable;
  }
  if (!modhost::inspect_image(image, &report, &error)) {
    fprintf(stderr, "modhost inspect: %s: %s\n", path.c_str(), error.c_str());
    return kExitRefused;
  }
  printf("%s: %zu bytes\n", path.c_str(), image.size());
  print_list("sections", report.sections);
  print_list("exports", report.exports);
  print_list("imports", report.imports);
  printf("relocations (%zu):\n", report.relocations.size());
  for (const modhost::Relocation &r : report.relocations) {
    printf("  %s+0x%04x %-12s %s\n", modhost::elf::printable(r.section).c_str(), r.offset,
           r.type_name.c_str(), modhost::elf::printable(r.symbol).c_str());
  }
  const std::vector<std::string> breaches = modhost::audit(image, exports);
  if (breaches.empty()) {
    printf("contract: met\n");
  } else {
    printf("contract: %zu breaches\n", breaches.size());
    // Printed as they are: audit has already passed each line through printable.
    for (const std::string &breach : breaches) printf("  %s\n", breach.c_str());
  }
  // Breaches do not change the status: the verdict is part of the report here, while cmd_audit
  // returns kExitRefused for them.
  return 0;
}
