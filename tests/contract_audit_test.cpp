// The contract audit names each kind of breach it refuses with its place
// and what to do instead: one small fixture per kind (tests/audit_fixtures),
// and the ring-0 and fault fixtures that trip the hosts' run-time traps,
// which the audit refuses before they run.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "module_test.h"

namespace {

// These endings start with their own colon or comma because they are glued straight onto the
// quoted instruction or branch target. Each must match the audit's wording character for
// character, since the tests compare whole strings.
const char kNoFpu[] = ": the host offers no FPU: use integer arithmetic";
const char kPrivileged[] =
    ": a module runs at any privilege level: leave the processor's state to the host";
const char kPort[] = ": a module touches no I/O port: leave devices to the host";
const char kInterrupt[] = ": a module reaches the host only by calling its services (host.h)";
const char kOutside[] =
    ", outside the module's code: branch to the module's own code or a service by name";
// Has no leading colon, unlike the endings above: it is appended to at(offset, ""), whose result
// already ends in a colon and a space.
const char kPrintfD[] = "printf: conversion \"%d\" is not one the host offers (%s %u %02X %04X)";

// Builds the start of a line for a breach inside init_module, so at("0x2", "x") gives ".text+0x2
// in `init_module`: x". The offset counts from the start of .text, and the function name is fixed
// here, which is why the after_data line of the undecodable case is spelled out by hand.
std::string at(const char *offset, const std::string &rest) {
  return std::string(".text+") + offset + " in `init_module`: " + rest;
}

std::string audit_fixture(const std::string &name) {
  return std::string(TEST_BUILD_DIR) + "/audit_fixtures/audit_" + name + ".o";
}

// One object file and the answer expected for it. With only set, lines is the complete answer in
// the audit's order; otherwise each line must merely be present somewhere in it.
struct AuditCase {
  std::string fixture;  // a path
  // Names the audit must find exported. A listed name that is hidden or absent earns a line of its
  // own, which the exports_constructors case uses on purpose.
  std::vector<std::string> exports;
  std::vector<std::string> lines;
  bool only = true;  // false: a compiled fixture, whose other lines vary with the compiler
};

// What the contract_symbols fixture holds that the contract rules out (the
// loader refuses each too: loader_refusal_test).
const std::vector<std::string> kSymbolLines = {
    "unwind table .eh_frame (a host never unwinds: build with -fno-exceptions "
    "-fno-asynchronous-unwind-tables)",
    "thread-local section .tbss (a host has no thread-local storage: keep state in the "
    "caller's record)",
    "absolute symbol `fixed_address` = 0x1234 (a module has no fixed addresses: name "
    "constants .L... or define the symbol in a section)",
    "thread-local symbol `counter` (a host has no thread-local storage: keep state in the "
    "caller's record)",
    "weak symbol `weak_fn` (a host binds one definition by name: define it once, without "
    "weak)"};

// The offsets are running sums of instruction lengths, so changing one instruction in a fixture
// moves the expected place of those after it. In fpu_vector, fld1 and emms take 2 bytes each and
// addss and vaddps 4 each, giving 0x0, 0x2, 0x4, 0x8 and 0xc. The expected text puts the
// destination operand first, while the fixtures are written source first: `addss %xmm0, %xmm1` is
// reported as `addss xmm1, xmm0`.
std::vector<AuditCase> cases() {
  const std::vector<std::string> init{"init_module"};
  const std::string fixtures = RING0_FIXTURE_DIR;
  // Two worked places. In printf_formats a push and a call take 5 bytes each, so the second call
  // is at 0xf; it ends at 0x14, the 7-byte movl follows, and the third call is at 0x1b: the line
  // names the call, not the instruction that supplies the format. In branches the jmp sits at 0x5,
  // so `. + 0x1000` is 0x1005, and .Lmove is at 0xc, so `.Lmove + 1` is 0xd, inside the movl.
  return {
      {audit_fixture("fpu_vector"),
       init,
       {at("0x0", "x87 instruction `fld1`") + kNoFpu, at("0x2", "MMX instruction `emms`") + kNoFpu,
        at("0x4", "SSE instruction `addss xmm1, xmm0`") + kNoFpu,
        at("0x8", "AVX instruction `vaddps ymm2, ymm1, ymm0`") + kNoFpu,
        at("0xc", "x87 instruction `fxsave [eax]`") + kNoFpu}},
      {audit_fixture("privileged"),
       init,
       {at("0x0", "privileged instruction `cli`") + kPrivileged,
        at("0x1", "privileged instruction `sti`") + kPrivileged,
        at("0x2", "privileged instruction `hlt`") + kPrivileged,
        at("0x3", "privileged instruction `lgdt [eax]`") + kPrivileged,
        at("0x6", "privileged instruction `lidt [eax]`") + kPrivileged,
        at("0x9", "privileged instruction `mov eax, cr0`") + kPrivileged,
        at("0xc", "privileged instruction `mov cr3, eax`") + kPrivileged,
        at("0xf", "privileged instruction `mov eax, dr7`") + kPrivileged,
        at("0x12", "privileged instruction `wrmsr`") + kPrivileged,
        at("0x14", "privileged instruction `rdmsr`") + kPrivileged,
        at("0x16", "privileged instruction `invlpg byte ptr [eax]`") + kPrivileged}},
      {audit_fixture("io_ports"),
       init,
       {at("0x0", "I/O instruction `in al, 0x60`") + kPort,
        at("0x2", "I/O instruction `out 0x80, al`") + kPort,
        at("0x4", "I/O instruction `in al, dx`") + kPort,
        at("0x5", "I/O instruction `out dx, al`") + kPort,
        at("0x6", "I/O instruction `insb byte ptr es:[edi], dx`") + kPort,
        at("0x7", "I/O instruction `outsb dx, byte ptr [esi]`") + kPort}},
      {audit_fixture("interrupts"),
       init,
       {at("0x0", "interrupt instruction `int 0x80`") + kInterrupt,
        at("0x2", "interrupt instruction `syscall`") + kInterrupt,
        at("0x4", "interrupt instruction `sysenter`") + kInterrupt}},
      {audit_fixture("undecodable"),
       init,
       {at("0x1",
           "bytes that do not decode as an instruction (0f 04 90 c3): keep data in a "
           "constants section"),
        ".text+0x5 in `after_data`: privileged instruction `cli`" + std::string(kPrivileged)}},
      {audit_fixture("branches"),
       init,
       {// The loader refuses the call to a fixed address before any instruction is read.
        "relocation in section .text against no symbol (a fixed address)",
        at("0x0", "`call` to .rodata+0x0") + kOutside,
        at("0x5", "`jmp` to .text+0x1005") + kOutside,
        at("0xa",
           "`jne` to .text+0xd, inside an instruction: branch only to an instruction's "
           "start"),
        at("0x11", "`call` to a fixed address") + kOutside}},
      {audit_fixture("contract_symbols"), init, kSymbolLines},
      {audit_fixture("printf_formats"),
       init,
       {at("0xf", "") + kPrintfD, at("0x1b", "") + kPrintfD}},
      {audit_fixture("imports"),
       init,
       {"imports `__fixsfsi`, which the host does not provide: the host offers no FPU: use "
        "integer arithmetic",
        "imports `memcpy`, which the host does not provide: not a host service: write the "
        "loop, or use memset/memcmp",
        "imports `puts`, which the host does not provide: not a host service: print with printf",
        "imports `__mulsf3`, which the host does not provide: the host offers no FPU: use "
        "integer arithmetic"}},
      {audit_fixture("exports_constructors"),
       {"init_module", "hidden_fn", "absent_fn"},
       {"constructor section .ctors, which the host never runs: set up in init_module, with no "
        "global object that needs a constructor",
        "export `hidden_fn` is not global (give it HOST_EXPORT)",
        "missing export `absent_fn`: define it with HOST_EXPORT"}},
      // The ring-0 kernel's and modhost's trap fixtures: they load, and the
      // audit names what each would trip.
      {fixtures + "/fpu_x87.o",
       init,
       {at("0x0", "x87 instruction `fld dword ptr [0]`") + kNoFpu},
       false},
      {fixtures + "/fpu_sse.o",
       init,
       {at("0x0", "SSE instruction `movss xmm0, dword ptr [0]`") + kNoFpu},
       false},
      {fixtures + "/loop_interrupts_off.o",
       init,
       {at("0x0", "privileged instruction `cli`") + kPrivileged}},
      {fixtures + "/printf_refused.o", init, {at("0xa", "") + kPrintfD}, false},
      {std::string(TEST_BUILD_DIR) + "/fault_fixtures/breakpoint.o",
       init,
       {at("0x2", "interrupt instruction `int3`") + kInterrupt}},
  };
}

// Runs the audit with its default of reading the instructions as well as making the loader's
// checks.
TEST(ContractAudit, NamesEachBreachWithItsPlaceAndFix) {
  for (const AuditCase &c : cases()) {
    std::vector<uint8_t> image;
    std::string error;
    // An unreadable fixture ends the whole test here, so the cases after it are not tried; a wrong
    // answer below is recorded and the loop goes on.
    ASSERT_TRUE(modhost::read_file(c.fixture, &image, &error)) << error;
    const std::vector<std::string> got = modhost::audit(image, c.exports);
    // Equality also fails on an extra line or a changed order, so a fixture compared this way pins
    // down the full report.
    if (c.only) {
      EXPECT_EQ(got, c.lines) << c.fixture;
      continue;
    }
    // Looks for each line separately, so a failure names the one that is absent; extra lines and
    // their order do not matter here.
    for (const std::string &line : c.lines) {
      EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << c.fixture << ": " << line;
    }
  }
}

// With the instructions left unread (linuxhost --object, whose kernel traps
// what code does) only the loader's checks remain: the fixtures whose every
// breach is an instruction pass, and the branch fixture keeps the one
// refusal the loader makes.
TEST(ContractAudit, WithoutTheCodeOnlyTheLoadersChecksRemain) {
  // Pairs a fixture name with the full answer expected; an empty list means the audit must report
  // nothing. Of the four lines branches gives in the full audit, only the relocation one stays,
  // because it comes from the relocation table and not from decoding the code.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"fpu_vector", {}},
      {"privileged", {}},
      {"io_ports", {}},
      {"interrupts", {}},
      {"undecodable", {}},
      {"branches", {"relocation in section .text against no symbol (a fixed address)"}}};
  for (const auto &[name, lines] : expected) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(modhost::read_file(audit_fixture(name), &image, &error)) << error;
    // The final false turns off the reading of instructions; the export check is still asked for.
    EXPECT_EQ(modhost::audit(image, {"init_module"}, false), lines) << name;
  }
}

// The shipped modules, as built, pass.
TEST(ContractAudit, ShippedModulesPass) {
  // Bare file names, which module_path turns into the paths of the built modules.
  for (const char *file : {"tavrik.o", "tavrik_general.o", "debug.o"}) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(modhost::read_file(testing_support::module_path(file), &image, &error)) << error;
    // Both entry points are required as exports, so a module that lost cleanup_module would fail
    // here too. The instructions are read, as in the first test, and a single reported line is
    // enough to fail.
    EXPECT_EQ(modhost::audit(image, {"init_module", "cleanup_module"}), std::vector<std::string>{})
        << file;
  }
}

}  // namespace
