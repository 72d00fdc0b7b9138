// The stand-in host: loads i386 ELF relocatable module objects into this
// (32-bit) process the way the host kernel does, and provides the kernel
// services they import. Services are plain C functions, so their state (the
// console, the heap, the counters) is process-wide and shared by every module
// loaded at the same time.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "service_list.h"

namespace modhost {

// ---- services -------------------------------------------------------------

// Calls of each service since the last reset_counts(), one counter per row
// of the service list.
struct ServiceCounts {
#define MODHOST_COUNTER(id, ...) uint32_t id = 0;
  HOST_SERVICE_LIST(MODHOST_COUNTER)
#undef MODHOST_COUNTER
  uint32_t divisions() const { return udivdi3 + umoddi3; }
};
ServiceCounts counts();
void reset_counts();

// Console: complete lines printed by modules, without their line feed, in
// order. Text after the last line feed is kept until one follows.
const std::vector<std::string> &console_lines();
// Returns the lines and clears them.
std::vector<std::string> take_console();
// Text after the last line feed; returns it and clears it.
std::string take_console_partial();
// When set, every line is also written to standard output as it completes,
// and so is every abort message, as "abort: MESSAGE".
void set_console_echo(bool echo);
bool console_echo();
// Echoes to `to` instead of standard output (null: standard output again).
void set_echo_stream(FILE *to);
// From now on every service call of a module loaded afterwards is written to
// `to` as one line, as it happens ("trace: kmalloc(132300) = block#1"); null
// turns it off for modules loaded afterwards. Modules loaded while it is off
// are bound to the plain services and pay nothing for it.
void set_trace(FILE *to);

// What abort does once it has recorded the message.
enum class AbortMode {
  kReturn,   // returns to the module, which goes on
  kEndLoad,  // unwinds out of init_module; the load then fails (outside
             // init_module abort returns, as with kReturn)
};
void set_abort_mode(AbortMode mode);
AbortMode abort_mode();
const std::vector<std::string> &abort_messages();
void clear_abort_messages();

// Tracked heap.
struct HeapStats {
  uint32_t live_blocks = 0;  // blocks allocated and not yet freed
  uint64_t live_bytes = 0;   // their requested sizes
  uint32_t allocations = 0;  // successful kmalloc calls
  uint32_t failed = 0;       // kmalloc calls answered with null
  uint32_t bad_frees = 0;    // double frees and frees of foreign pointers
};
HeapStats heap_stats();
// Messages about double and foreign frees, in order; cleared by the call.
std::vector<std::string> take_heap_errors();
// Makes the n-th kmalloc call from now (1 = the next one) return null; 0 turns
// injection off. Counting restarts with every call of this function.
void fail_kmalloc_at(uint32_t n);
// Makes every kmalloc call from now return null (true) or not (false).
void fail_all_kmalloc(bool fail);
// When on, every block ends exactly at an inaccessible page, so the first
// byte written or read past it faults.
void set_guard_pages(bool on);
// Fresh blocks are filled with a pattern (on by default) so output a module
// forgot to write shows; a kernel's kmalloc makes no such pass, so timing
// runs turn it off.
void set_fresh_fill(bool on);
// Freed blocks wait in a bounded quarantine before reuse (on by default), so
// a use after kfree is caught; off releases them at once.
void set_quarantine(bool on);
// Sizes of the blocks still live, for leak reports.
std::vector<uint32_t> live_block_sizes();
// True when p is the start of a live block of exactly size bytes.
bool is_live_block(const void *p, uint32_t size);
// Releases every live block; returns how many. For a test whose module call
// faulted, so what the call left cannot spill into the next case.
uint32_t release_live_blocks();

// Host-side access to the module heap, e.g. to release a buffer a module
// handed over (the same as the module calling kfree).
void *host_kmalloc(uint32_t size);
void host_kfree(void *block);

// Resets console, abort messages, counters (services and heap) and injection;
// frees nothing and keeps the modes (abort mode, guard pages, echo).
void reset_services();

// ---- loader -----------------------------------------------------------------

// An allocated section as mapped for a loaded module.
struct MappedSection {
  std::string name;
  void *address = nullptr;
  uint32_t size = 0;
  int protection = 0;  // PROT_* bits of its pages
};

// A symbol defined in a loaded section, local ones included, with its
// address in this process: names for the places of a fault report.
struct ModuleSymbol {
  std::string name;
  uintptr_t address = 0;
  uint32_t size = 0;
};

class Module {
 public:
  // Parses, maps, binds, relocates and calls init_module. On failure returns
  // null and puts one line naming the cause into *error.
  static std::unique_ptr<Module> load_file(const std::string &path, std::string *error);
  static std::unique_ptr<Module> load_image(const std::vector<uint8_t> &image,
                                            const std::string &name, std::string *error);
  // Everything load_image does except calling init_module, so objects of
  // unknown origin can be checked without running their code; unloading such a
  // module does not call cleanup_module either.
  static std::unique_ptr<Module> link_image(const std::vector<uint8_t> &image,
                                            const std::string &name, std::string *error);
  // Calls cleanup_module, then unmaps.
  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const std::string &name() const;
  // Address of an exported (global, defined) symbol, or null.
  void *find(const std::string &symbol) const;
  template <class Fn>
  Fn get(const std::string &symbol) const {
    return reinterpret_cast<Fn>(find(symbol));
  }
  std::vector<std::string> exports() const;
  const std::vector<MappedSection> &sections() const;
  const std::vector<ModuleSymbol> &symbols() const;

  struct Impl;

 private:
  explicit Module(std::unique_ptr<Impl> impl);
  // link_image, then with run_init load_image's call of init_module; path
  // names the object in the debugger's line.
  static std::unique_ptr<Module> open(const std::vector<uint8_t> &image, const std::string &name,
                                      const std::string &path, std::string *error,
                                      bool run_init);
  std::unique_ptr<Impl> impl_;
};

// ---- inspection and the contract audit --------------------------------------

struct Relocation {
  std::string section;  // section patched
  uint32_t offset = 0;
  uint32_t type = 0;
  std::string type_name;  // "R_386_32", ...
  std::string symbol;
};

struct ObjectReport {
  std::vector<std::string> exports;     // global defined symbols
  std::vector<std::string> imports;     // undefined symbols
  std::vector<Relocation> relocations;  // of allocated sections
  std::vector<std::string> sections;    // allocated section names
};

// Parses an object without loading it. Returns false with one line in *error.
bool inspect_image(const std::vector<uint8_t> &image, ObjectReport *report, std::string *error);

// The host contract: names every breach (empty when the object complies).
std::vector<std::string> audit(const std::vector<uint8_t> &image,
                               const std::vector<std::string> &expected_exports);

// The services a module may import (hostcontract/service_list.h keeps the list).
const std::vector<std::string> &service_names();

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);
// Everything left in stream (e.g. stdin); `name` names it in *error.
bool read_stream(FILE *stream, const std::string &name, std::vector<uint8_t> *bytes,
                 std::string *error);

}  // namespace modhost
