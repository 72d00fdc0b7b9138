// Checks how the greeting program was linked, on the shipped image itself, and
// shows on broken variants that each check can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hello_image_checks.h"
#include "le_bytes.h"
#include "module_test.h"
#include "pe_image.h"

namespace {

using Findings = std::vector<std::string>;

std::string fixture_path(const std::string &file) {
  return std::string(TEST_BUILD_DIR) + "/hello_fixtures/" + file;
}

// EXPECT rather than ASSERT, because ASSERT macros need a function that returns void. After a
// failed load the caller still goes on with whatever image holds.
pe::Image load(const std::string &path) {
  pe::Image image;
  std::string error;
  EXPECT_TRUE(pe::load_file(path, &image, &error)) << error;
  return image;
}

std::string joined(const Findings &findings) {
  std::string out;
  for (const std::string &f : findings) out += "\n  " + f;
  return out;
}

// True when some finding contains `part`.
bool mentions(const Findings &findings, const std::string &part) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const std::string &f) { return f.find(part) != std::string::npos; });
}

TEST(HelloImage, ShippedImageHasEveryProperty) {
  pe::Image image = load(testing_support::module_path("hello.exe"));
  // The failure here is not fatal, so the import list below is still compared and printed.
  Findings found = hello_checks::findings(image);
  EXPECT_TRUE(found.empty()) << joined(found);

  // The import list spelled out, so a failure shows what was linked.
  ASSERT_EQ(image.imports.size(), 1u);
  std::vector<std::string> names;
  for (const pe::ImportedFunction &f : image.imports[0].functions) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ExitProcess", "GetStdHandle", "WriteFile"}));
}

TEST(HelloImage, ChecksReportMissingDynamicBaseFlag) {
  Findings found = hello_checks::findings(load(fixture_path("hello_no_dynamicbase.exe")));
  // Exactly one finding shows that the missing flag does not set off any other check.
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_TRUE(mentions(found, "DYNAMIC_BASE")) << joined(found);
}

TEST(HelloImage, ChecksReportStrippedRelocations) {
  Findings found = hello_checks::findings(load(fixture_path("hello_no_relocs.exe")));
  // One linking change breaks several properties, so each expected finding is looked for by its
  // text instead of by a total count.
  for (const char *part : {"DYNAMIC_BASE", "RELOCS_STRIPPED", "no base relocations",
                           "patches the greeting's address"}) {
    EXPECT_TRUE(mentions(found, part)) << "missing '" << part << "' in" << joined(found);
  }
}

// One header field or import of the shipped image changed per case; the checks
// must name what broke.
struct Mutation {
  // Becomes the last part of the test's name, so it must be unique and hold only characters that
  // GoogleTest accepts there.
  const char *name;
  // Receives the bytes to change and the unchanged parsed image, from which it can take addresses
  // and old field values.
  std::function<void(std::vector<uint8_t> *, const pe::Image &)> apply;
  // Text that must occur within at least one finding.
  const char *finding;
};

void put_u16(std::vector<uint8_t> *bytes, size_t offset, uint16_t value) {
  testing_support::put_le(bytes, offset, value, 2);
}

void put_u32(std::vector<uint8_t> *bytes, size_t offset, uint32_t value) {
  testing_support::put_le(bytes, offset, value, 4);
}

// File offsets of the COFF and optional headers.
size_t coff_offset(const std::vector<uint8_t> &bytes) {
  constexpr size_t kLfanew = 0x3c;
  constexpr size_t kSignatureSize = 4;
  uint32_t pe = 0;
  // Builds the little-endian header offset stored at 0x3c. Bytes 80 00 00 00 give 0x80, so the
  // COFF header starts at 0x84 after the four-byte signature, and the optional header at 0x98.
  for (size_t i = 0; i < 4; ++i) pe |= uint32_t{bytes.at(kLfanew + i)} << (8 * i);
  return pe + kSignatureSize;
}
size_t optional_offset(const std::vector<uint8_t> &bytes) {
  constexpr size_t kCoffHeaderSize = 20;
  return coff_offset(bytes) + kCoffHeaderSize;
}

// Field offsets in the PE32 optional header.
constexpr size_t kOptMagic = 0;
constexpr size_t kOptEntry = 16;
constexpr size_t kOptImageBase = 28;
constexpr size_t kOptSubsystemMajor = 48;
constexpr size_t kOptSubsystem = 68;
constexpr size_t kOptDllCharacteristics = 70;

// Replaces the first occurrence of `from` with `to`, of the same length.
void replace_text(std::vector<uint8_t> *bytes, const std::string &from, const std::string &to) {
  auto at = std::search(bytes->begin(), bytes->end(), from.begin(), from.end());
  // ASSERT leaves only this helper, not the test that called it. The failure is still recorded
  // there.
  ASSERT_NE(at, bytes->end()) << from;
  // Overwrites in place, so equal lengths keep every offset and table in the file valid.
  std::copy(to.begin(), to.end(), at);
}

const pe::ImportedFunction &imported(const pe::Image &image, const std::string &name) {
  const auto &functions = image.imports.at(0).functions;
  // The name must be among the functions of the first DLL, since the search result is dereferenced
  // directly. The reference points into image and lives no longer than it does.
  return *std::find_if(functions.begin(), functions.end(),
                       [&](const pe::ImportedFunction &f) { return f.name == name; });
}

class HelloImageMutation : public ::testing::TestWithParam<Mutation> {};

TEST_P(HelloImageMutation, IsReported) {
  pe::Image shipped = load(testing_support::module_path("hello.exe"));
  // A copy, so that apply can still read the shipped image while it edits these bytes.
  std::vector<uint8_t> bytes = shipped.bytes;
  GetParam().apply(&bytes, shipped);

  pe::Image changed;
  std::string error;
  // The changed file must still parse, which makes the property checks, not the reader, the ones
  // to report it.
  ASSERT_TRUE(pe::parse(bytes, &changed, &error)) << error;
  Findings found = hello_checks::findings(changed);
  // Other findings may come along. With the base moved to 0x10000000, for example, the greeting's
  // computed address moves too while the word in the code keeps the old one, so the relocation
  // finding appears as well.
  EXPECT_TRUE(mentions(found, GetParam().finding))
      << "expected '" << GetParam().finding << "' in" << joined(found);
}

const Mutation kMutations[] = {
    {"Machine", [](auto *b, auto &) { put_u16(b, coff_offset(*b), 0x8664); }, "machine 0x8664"},
    {"Subsystem", [](auto *b, auto &) { put_u16(b, optional_offset(*b) + kOptSubsystem, 2); },
     "subsystem 2"},
    {"SubsystemVersion",
     [](auto *b, auto &) { put_u16(b, optional_offset(*b) + kOptSubsystemMajor, 6); },
     "subsystem version 6.0"},
    {"ImageBase",
     [](auto *b, auto &) { put_u32(b, optional_offset(*b) + kOptImageBase, 0x10000000); },
     "image base 0x10000000"},
    {"NxCompat",
     [](auto *b, auto &i) {
       // Clears this one bit and writes the other flags back as they were.
       put_u16(b, optional_offset(*b) + kOptDllCharacteristics,
               i.dll_characteristics & ~pe::kDllNxCompat);
     },
     "NX_COMPAT"},
    {"EntryOutsideCode",
     [](auto *b, auto &i) {
       // Points the entry at an import lookup entry, which is data, so the finding depends on its
       // section lacking the code or execute flag.
       put_u32(b, optional_offset(*b) + kOptEntry, i.imports.at(0).functions.at(0).lookup_rva);
     },
     "entry point"},
    {"OtherDll", [](auto *b, auto &) { replace_text(b, "KERNEL32.dll", "KERNELXX.dll"); },
     "imported DLLs: KERNELXX.dll"},
    {"OtherFunction", [](auto *b, auto &) { replace_text(b, "GetStdHandle", "GetStdHandlf"); },
     "imported by name: ExitProcess GetStdHandlf WriteFile"},
    {"ByOrdinal",
     [](auto *b, auto &i) {
       size_t at;
       // Translates the lookup entry's address into a file offset with four bytes available there,
       // as the edit works on the file's bytes.
       ASSERT_TRUE(i.offset_of(imported(i, "WriteFile").lookup_rva, 4, &at));
       // The top bit of a PE32 lookup entry marks an import by ordinal and the low 16 bits hold
       // the number, here 7.
       put_u32(b, at, 0x80000000u | 7);
     },
     "import by ordinal 7"},
    {"GreetingChanged", [](auto *b, auto &) { replace_text(b, "vorl pe32", "vorl pe64"); },
     "greeting bytes not found"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HelloImageMutation, ::testing::ValuesIn(kMutations),
                         [](const auto &info) { return std::string(info.param.name); });

// Every file position of the image is needed by some header, table or section,
// so each cut-short copy must be refused with a reason rather than read on.
TEST(PeImageReader, RefusesEveryTruncation) {
  pe::Image shipped = load(testing_support::module_path("hello.exe"));
  // Runs from the empty file to one byte short of the whole; the full size is left out because
  // that image is valid.
  for (size_t size = 0; size < shipped.bytes.size(); ++size) {
    std::vector<uint8_t> cut(shipped.bytes.begin(), shipped.bytes.begin() + size);
    // A fresh image and error for each size, so a reason left from an earlier round cannot satisfy
    // the check below.
    pe::Image image;
    std::string error;
    ASSERT_FALSE(pe::parse(cut, &image, &error)) << "accepted " << size << " bytes";
    EXPECT_FALSE(error.empty()) << size;
  }
}

TEST(PeImageReader, RefusesPe32PlusAndForeignFiles) {
  pe::Image shipped = load(testing_support::module_path("hello.exe"));
  std::vector<uint8_t> plus = shipped.bytes;
  // Only the magic changes, to the PE32+ value, so the refusal must come from that field and quote
  // both numbers.
  put_u16(&plus, optional_offset(plus) + kOptMagic, 0x20b);
  pe::Image image;
  std::string error;
  EXPECT_FALSE(pe::parse(plus, &image, &error));
  EXPECT_EQ(error, "optional header magic: got 0x20b, expected 0x10b");

  const std::vector<uint8_t> elf = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0};
  // The same error string is reused, so the exact comparison below also proves that the second
  // refusal replaces the first message. At eight bytes the input is shorter than a DOS header, yet
  // the missing signature is what gets reported.
  EXPECT_FALSE(pe::parse(elf, &image, &error));
  EXPECT_EQ(error, "DOS header: no MZ");
}

}  // namespace
