#include "host_shim.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "record_checks.h"

namespace {

constexpr size_t kLineBuffer = 512;

struct Block {
  uint32_t size;
  uint64_t sequence;  // allocation order
};

struct HeapState {
  std::unordered_map<const void *, Block> live;
  uint64_t next_sequence = 0;
  uint32_t calls = 0;
  uint32_t refused = 0;
  uint32_t fail_at = 0;
};

HeapState &state() {
  static HeapState s;
  return s;
}

}  // namespace

[[noreturn]] void shim_fail(const char *cond, const char *format, ...) {
  fprintf(stderr, "invariant broken: %s: ", cond);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  abort();
}

extern "C" int shim_printf(const char *format, ...) {
  char line[kLineBuffer];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  SHIM_CHECK(n > 0 && static_cast<size_t>(n) < sizeof line, "console line of %d bytes", n);
  // Every console line starts with the module tag and ends with a line feed.
  SHIM_CHECK(strncmp(line, record_checks::kConsoleTag, sizeof record_checks::kConsoleTag - 1) == 0,
             "untagged line '%s'", line);
  SHIM_CHECK(strchr(line, '\n') == line + n - 1, "not one whole line: '%s'", line);
  return n;
}

extern "C" void *shim_kmalloc(uint32_t size) {
  HeapState &s = state();
  ++s.calls;
  const bool injected = s.fail_at != 0 && s.calls == s.fail_at;
  if (injected || size > shim::kMaxBlock) {
    ++s.refused;
    return nullptr;
  }
  // malloc(0) still gives a unique block with no usable byte, which is what
  // lets the address sanitizer catch a write into a zero-byte buffer.
  void *block = malloc(size);
  SHIM_CHECK(block != nullptr, "malloc(%u) failed", size);
  s.live[block] = Block{size, s.next_sequence++};
  return block;
}

extern "C" void shim_kfree(void *block) {
  if (block == nullptr) return;
  auto it = state().live.find(block);
  SHIM_CHECK(it != state().live.end(), "kfree of %p, which is no live block", block);
  state().live.erase(it);
  free(block);
}

// The C library's versions are intercepted by the address sanitizer, which
// then checks both ranges.
extern "C" int shim_memcmp(const void *a, const void *b, size_t count) {
  return memcmp(a, b, count);
}

extern "C" void *shim_memset(void *dest, int value, size_t count) {
  return memset(dest, value, count);
}

extern "C" void shim_abort(const char *message) {
  shim_fail("no abort", "the parser module called abort(\"%s\")", message ? message : "(null)");
}

namespace shim {

void fail_kmalloc_at(uint32_t n) {
  state().calls = 0;
  state().refused = 0;
  state().fail_at = n;
}

uint32_t calls() { return state().calls; }
uint32_t refused() { return state().refused; }
std::vector<uint32_t> live_sizes() {
  std::vector<Block> blocks;
  for (const auto &entry : state().live) blocks.push_back(entry.second);
  std::sort(blocks.begin(), blocks.end(),
            [](const Block &a, const Block &b) { return a.sequence < b.sequence; });
  std::vector<uint32_t> sizes;
  for (const Block &block : blocks) sizes.push_back(block.size);
  return sizes;
}
bool is_block(const void *p, uint32_t size) {
  auto it = state().live.find(p);
  return it != state().live.end() && it->second.size == size;
}

}  // namespace shim
