// The case runner in tavrik_linux.ko, reached from the kernel side through
// linuxhost_bridge.h. Built with the ring-0 kernel's freestanding flags, so
// the module's exports are called with the stack convention they were built
// with, and each call is counted to show calls on the two CPUs overlapping.
// The counting wrappers stand in for the exports, so they take TAVRIK_CALL.
#include "case_runner.h"
#include "linuxhost_bridge.h"
#include "tavrik.h"

namespace {

uint32_t g_inside = 0;      // calls now inside the module, on any CPU
uint32_t g_calls = 0;       // calls made
uint32_t g_overlapped = 0;  // calls that began while another was inside

// Marks one call into the module for as long as it lives.
class InModule {
 public:
  InModule() {
    __atomic_add_fetch(&g_calls, 1, __ATOMIC_RELAXED);
    if (__atomic_add_fetch(&g_inside, 1, __ATOMIC_SEQ_CST) > 1)
      __atomic_add_fetch(&g_overlapped, 1, __ATOMIC_RELAXED);
  }
  ~InModule() { __atomic_sub_fetch(&g_inside, 1, __ATOMIC_SEQ_CST); }
  InModule(const InModule &) = delete;
  InModule &operator=(const InModule &) = delete;
};

TAVRIK_CALL int32_t counted_open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  InModule call;
  return tavrik_open(buffer, size, info);
}
TAVRIK_CALL void counted_close(tavrik_info *info) {
  InModule call;
  tavrik_close(info);
}
TAVRIK_CALL const char *counted_result_str(int32_t code) {
  InModule call;
  return tavrik_result_str(code);
}
TAVRIK_CALL const char *counted_format_name(uint32_t type) {
  InModule call;
  return tavrik_format_name(type);
}
TAVRIK_CALL int16_t *counted_to_stereo16(const tavrik_info *info, uint32_t *out_size) {
  InModule call;
  return tavrik_to_stereo16(info, out_size);
}

cases::TavrikCalls calls() {
  cases::TavrikCalls c;
  c.open = counted_open;
  c.close = counted_close;
  c.result_str = counted_result_str;
  c.format_name = counted_format_name;
  c.to_stereo16 = counted_to_stereo16;
  return c;
}

cases::HostHooks hooks(linuxhost_session *session) {
  return {session, linuxhost_hook_write, linuxhost_hook_take_console,
          linuxhost_hook_fail_kmalloc_at, linuxhost_hook_live_blocks, linuxhost_hook_kfree,
          // Linux's own kmalloc has one fill: whatever the memory held.
          nullptr};
}

}  // namespace

int32_t linuxhost_run_pack(linuxhost_session *session, const uint8_t *pack, uint32_t size) {
  return cases::run_pack(pack, size, calls(), hooks(session));
}

void linuxhost_run_wav(linuxhost_session *session, const char *name, const uint8_t *bytes,
                       uint32_t size) {
  cases::run_wav_file(name, bytes, size, calls(), hooks(session));
}

int16_t *linuxhost_convert_wav(const uint8_t *bytes, uint32_t size, uint32_t *out_size,
                               int32_t *code) {
  tavrik_info info{};
  *out_size = 0;
  *code = counted_open(bytes, size, &info);
  if (*code != TAVRIK_OK) return nullptr;
  int16_t *samples = counted_to_stereo16(&info, out_size);
  counted_close(&info);
  return samples;
}

uint32_t linuxhost_module_calls() { return __atomic_load_n(&g_calls, __ATOMIC_RELAXED); }
uint32_t linuxhost_overlapped_calls() { return __atomic_load_n(&g_overlapped, __ATOMIC_RELAXED); }
