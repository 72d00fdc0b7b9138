/*
 * Holds a parsed PE image against the properties the greeting program must have and collects one
 * line of text for each that fails. Four checks run in turn over the same image: headers,
 * relocations, imports, then size and thread-local storage. They share nothing but the output
 * list, so one failing check does not stop the next. A check returns early only when its remaining
 * steps would have nothing to compare.
 */
#include "hello_image_checks.h"

#include <algorithm>
#include <cctype>

namespace hello_checks {

// Nine characters plus CR and LF make the 11 bytes of kGreetingSize, which leaves out the
// terminating NUL. The two must change together, since the search below takes its end from that
// size.
const char kGreeting[] = "vorl pe32\r\n";

namespace {

using pe::hex;

constexpr uint32_t kImageBase = 0x400000;
constexpr uint16_t kSubsystemMajor = 4;
constexpr uint16_t kSubsystemMinor = 0;
constexpr const char *kImportedDll = "kernel32.dll";
// Sorted, as the check compares sorted lists.
const std::vector<std::string> kImportedFunctions = {"ExitProcess", "GetStdHandle", "WriteFile"};
// The program with its three imports takes about 3 KiB; a linked C runtime or
// libgcc would add far more than this.
constexpr size_t kMaxImageBytes = 8 * 1024;

std::string lower(std::string s) {
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // a plain char of 0x80 or above can be.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool executable(const pe::Section *s) {
  // A null section counts as not executable, so callers can pass the result of section_at straight
  // in for an address that no section holds.
  return s != nullptr && (s->characteristics & pe::kSectionCode) &&
         (s->characteristics & pe::kSectionExecute);
}

void check_headers(const pe::Image &image, std::vector<std::string> *out) {
  if (image.magic != pe::kMagicPe32) out->push_back("optional header magic " + hex(image.magic));
  if (image.machine != pe::kMachineI386) out->push_back("machine " + hex(image.machine));
  uint16_t needed = pe::kFileExecutableImage | pe::kFile32BitMachine;
  // Both bits must be set; further characteristics bits are ignored here.
  if ((image.characteristics & needed) != needed) {
    out->push_back("characteristics " + hex(image.characteristics) +
                   " lack EXECUTABLE_IMAGE or "
                   "32BIT_MACHINE");
  }
  if (image.subsystem != pe::kSubsystemConsole) {
    out->push_back("subsystem " + std::to_string(image.subsystem) + ", not console");
  }
  if (image.major_subsystem_version != kSubsystemMajor ||
      image.minor_subsystem_version != kSubsystemMinor) {
    out->push_back("subsystem version " + std::to_string(image.major_subsystem_version) + "." +
                   std::to_string(image.minor_subsystem_version));
  }
  if (image.image_base != kImageBase) out->push_back("image base " + hex(image.image_base));
  if (!(image.dll_characteristics & pe::kDllDynamicBase)) {
    out->push_back("DYNAMIC_BASE not set in DllCharacteristics " + hex(image.dll_characteristics));
  }
  if (!(image.dll_characteristics & pe::kDllNxCompat)) {
    out->push_back("NX_COMPAT not set in DllCharacteristics " + hex(image.dll_characteristics));
  }
  if (!executable(image.section_at(image.entry_rva))) {
    out->push_back("entry point " + hex(image.entry_rva) + " outside the code section");
  }
}

void check_relocations(const pe::Image &image, std::vector<std::string> *out) {
  if (image.characteristics & pe::kFileRelocsStripped) out->push_back("RELOCS_STRIPPED is set");
  if (image.directory(pe::kDirBaseReloc).size == 0 || image.relocations.empty()) {
    out->push_back("no base relocations");
  }

  // The code pushes the message's absolute address, so loading the image
  // elsewhere needs a HIGHLOW fix-up on that word.
  const char *end = kGreeting + kGreetingSize;
  // Zero stands for "not found" until a section yields the greeting.
  uint32_t greeting_va = 0;
  for (const pe::Section &s : image.sections) {
    auto first = image.bytes.begin() + s.raw_offset;
    // The search stops at the part of the section that the file backs, as there are no bytes in
    // the file for the rest.
    auto last = first + pe::file_backed_size(s);
    auto found = std::search(first, last, kGreeting, end);
    if (found != last) {
      // Turns the file position into the loaded address. With image base 0x400000, a section at
      // 0x2000 and the text 0x10 bytes into it, this gives 0x402010.
      greeting_va = image.image_base + s.virtual_address + static_cast<uint32_t>(found - first);
      break;
    }
  }
  if (greeting_va == 0) {
    out->push_back("greeting bytes not found in any section");
    // Without the greeting's address there is no word to look for among the relocations.
    return;
  }
  bool covered = std::any_of(
      image.relocations.begin(), image.relocations.end(), [&](const pe::BaseRelocation &rel) {
        // Filled by dword_at, and compared only after that call succeeds, thanks to the order of
        // the && chain.
        uint32_t word;
        return rel.type == pe::kRelHighLow && executable(image.section_at(rel.rva)) &&
               image.dword_at(rel.rva, &word) && word == greeting_va;
      });
  if (!covered) {
    out->push_back("no HIGHLOW relocation in the code patches the greeting's address " +
                   hex(greeting_va));
  }
}

void check_imports(const pe::Image &image, std::vector<std::string> *out) {
  // The count is tested first, so imports[0] is read only when it exists. The name is compared in
  // lower case, so KERNEL32.dll matches as well.
  if (image.imports.size() != 1 || lower(image.imports[0].name) != kImportedDll) {
    std::string names;
    for (const pe::ImportedDll &dll : image.imports) names += " " + dll.name;
    out->push_back("imported DLLs:" + (names.empty() ? std::string(" none") : names));
    return;
  }
  std::vector<std::string> names;
  for (const pe::ImportedFunction &f : image.imports[0].functions) {
    if (f.by_ordinal) {
      // An ordinal import has no name to add, so it also leaves the name list short and causes a
      // second finding below.
      out->push_back("import by ordinal " + std::to_string(f.ordinal));
    } else {
      names.push_back(f.name);
    }
  }
  std::sort(names.begin(), names.end());
  if (names != kImportedFunctions) {
    std::string list;
    for (const std::string &n : names) list += " " + n;
    out->push_back("imported by name:" + list);
  }
}

void check_self_contained(const pe::Image &image, std::vector<std::string> *out) {
  // An image of exactly 8192 bytes still passes.
  if (image.bytes.size() > kMaxImageBytes) {
    out->push_back("image of " + std::to_string(image.bytes.size()) + " bytes, more than " +
                   std::to_string(kMaxImageBytes));
  }
  // Thread-local storage callbacks come with a runtime's start-up code.
  if (image.directory(pe::kDirTls).rva != 0) out->push_back("TLS directory present");
}

}  // namespace

std::vector<std::string> findings(const pe::Image &image) {
  std::vector<std::string> out;
  check_headers(image, &out);
  check_relocations(image, &out);
  check_imports(image, &out);
  check_self_contained(image, &out);
  return out;
}

}  // namespace hello_checks
