// Shared by the hardening tests: the shipped tavrik.o driven in guard-page
// mode, with the invariants of record_checks.h checked against the
// stand-in host's heap, a fault inside the module reported as the case's
// outcome, and the seed that makes the random cases repeatable.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guarded.h"
#include "modhost.h"
#include "module_test.h"
#include "record_checks.h"
#include "tavrik_exports.h"
#include "tracked_heap.h"

namespace hardening {

// Larger outputs (low rates blown up to 44100 Hz) cost time and pages and
// show nothing a small one does not, so the checks leave them out.
constexpr uint32_t kConvertLimit = 8u << 20;

// Loads the shipped tavrik.o with guard pages on for every kmalloc block.
class GuardedModule {
 public:
  GuardedModule() {
    module_ = testing_support::load_module("tavrik.o");
    if (!module_) return;
    bound_ = modhost::bind_tavrik_exports(*module_, &api_, &missing_);
    modhost::take_console();
    modhost::set_guard_pages(true);
  }

  bool ok() const { return module_ && bound_; }
  const record_checks::Api &api() const { return api_; }
  record_checks::Heap &heap() { return heap_; }

 private:
  testing_support::ScopedServiceModes modes_;  // made first, so restored last
  std::unique_ptr<modhost::Module> module_;
  record_checks::Api api_;
  bool bound_ = false;
  std::string missing_;
  record_checks::Heap heap_{modhost::module_heap(), kConvertLimit};
};

// How one case ended: the first broken invariant (empty when none), or a
// fault inside the module.
struct Outcome {
  std::string broken;
  modhost::Fault fault;
  bool ok() const { return broken.empty() && !fault.faulted; }
  std::string describe() const {
    if (!fault.faulted) return broken;
    return broken.empty() ? fault.describe() : fault.describe() + ": " + broken;
  }
};

// Console lines of a case: every one tagged, none left unfinished.
inline std::string check_console() {
  for (const std::string &line : modhost::take_console()) {
    if (line.rfind(record_checks::kConsoleTag, 0) != 0) {
      return "untagged console line '" + line + "'";
    }
  }
  std::string partial = modhost::take_console_partial();
  if (!partial.empty()) return "console text without a line feed: '" + partial + "'";
  return "";
}

// Runs check on a read-only copy of bytes that touches a guard page on side.
template <class Check>
Outcome run_guarded(const std::vector<uint8_t> &bytes, modhost::GuardSide side, Check check) {
  Outcome outcome;
  modhost::GuardedBuffer buffer(bytes, side);
  if (!buffer.ok()) {
    outcome.broken = "could not map a guarded buffer";
    return outcome;
  }
  const uint8_t *data = buffer.data();
  const uint32_t size = static_cast<uint32_t>(buffer.size());
  std::string broken;
  outcome.fault = modhost::run_catching_faults([&] { broken = check(data, size); });
  if (!outcome.fault.faulted) {
    outcome.broken = broken.empty() ? check_console() : broken;
  } else if (buffer.in_guard(outcome.fault.address)) {
    outcome.broken = "read outside the input buffer";
  }
  return outcome;
}

// A number from the environment variable, or the fallback.
inline uint32_t count_from_env(const char *variable, uint32_t fallback) {
  const char *text = getenv(variable);
  return text ? static_cast<uint32_t>(strtoul(text, nullptr, 0)) : fallback;
}

// A seed from the environment variable, or the fixed default; printed so a
// failing run can be repeated.
inline uint32_t seed_from_env(const char *variable, uint32_t fallback) {
  const uint32_t seed = count_from_env(variable, fallback);
  printf("%s=%u\n", variable, seed);
  return seed;
}

}  // namespace hardening
