/*
 * Routes calls to a loaded module's exports through call_stack::call: each wrapper packs its
 * arguments into 32-bit words in the export's parameter order and casts the returned word back to
 * the export's result type. The wrappers read the addresses and module name from file-level
 * variables at call time, so bind must succeed before the table from calls() is used, and a later
 * bind redirects that same table.
 */
#include "guarded_exports.h"

#include "call_stack.h"

namespace guarded_exports {
namespace {

// Only the pointer is kept, so the module's name must outlive the calls.
const char *g_module = nullptr;
uint32_t g_open, g_close, g_result_str, g_format_name, g_to_stereo16;

uint32_t word(const void *p) { return reinterpret_cast<uint32_t>(p); }
const void *fn(uint32_t address) { return reinterpret_cast<const void *>(address); }

// Each wrapper has its export's type (TAVRIK_CALL), as cases::TavrikCalls holds it.
TAVRIK_CALL int32_t open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  const uint32_t args[] = {word(buffer), size, word(info)};
  return static_cast<int32_t>(call_stack::call(g_module, "tavrik_open", fn(g_open), args, 3));
}

TAVRIK_CALL void close(tavrik_info *info) {
  const uint32_t args[] = {word(info)};
  call_stack::call(g_module, "tavrik_close", fn(g_close), args, 1);
}

TAVRIK_CALL const char *result_str(int32_t code) {
  // The bits are kept, so code -1 travels as 0xFFFFFFFF.
  const uint32_t args[] = {static_cast<uint32_t>(code)};
  return reinterpret_cast<const char *>(
      call_stack::call(g_module, "tavrik_result_str", fn(g_result_str), args, 1));
}

TAVRIK_CALL const char *format_name(uint32_t type) {
  const uint32_t args[] = {type};
  return reinterpret_cast<const char *>(
      call_stack::call(g_module, "tavrik_format_name", fn(g_format_name), args, 1));
}

TAVRIK_CALL int16_t *to_stereo16(const tavrik_info *info, uint32_t *out_size) {
  const uint32_t args[] = {word(info), word(out_size)};
  return reinterpret_cast<int16_t *>(
      call_stack::call(g_module, "tavrik_to_stereo16", fn(g_to_stereo16), args, 2));
}

const cases::TavrikCalls kCalls = {open, close, result_str, format_name, to_stereo16};

}  // namespace

bool bind(const module_loader::Module &module) {
  using module_loader::find_export;
  g_open = find_export(module, "tavrik_open");
  g_close = find_export(module, "tavrik_close");
  g_result_str = find_export(module, "tavrik_result_str");
  g_format_name = find_export(module, "tavrik_format_name");
  g_to_stereo16 = find_export(module, "tavrik_to_stereo16");
  g_module = module.name;
  // A zero address counts as a missing export. The addresses are already overwritten here, so
  // after a false result the previous module's are gone too.
  return g_open && g_close && g_result_str && g_format_name && g_to_stereo16;
}

const cases::TavrikCalls &calls() { return kCalls; }

}  // namespace guarded_exports
