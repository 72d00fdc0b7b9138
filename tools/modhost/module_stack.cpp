#include "module_stack.h"

#include <sys/mman.h>

#include "fault_places.h"
#include "guard_map.h"

// The host's stack pointer while a module call runs, and the top of the
// module stack; read by the switch below.
extern "C" __attribute__((visibility("hidden"))) uint32_t modhost_saved_esp;
extern "C" __attribute__((visibility("hidden"))) uint32_t modhost_module_stack_top;
uint32_t modhost_saved_esp = 0;
uint32_t modhost_module_stack_top = 0;

extern "C" __attribute__((visibility("hidden"))) uint32_t modhost_switch_and_call(
    const void *fn, const uint32_t *args, uint32_t count);

// Saves the callee-saved registers on the host stack and the host stack
// pointer in modhost_saved_esp, copies the arguments to the top of the
// module stack (16-byte aligned, as the compiler expects at a call), clears
// every register but the callee's address (none may show the module where
// host data lies: the argument copy ran on host-stack pointers), calls,
// then takes the host stack back through %ss (module code may have left
// %ds unusable) and restores the registers. %eax, the result, is kept.
asm(R"(
  .text
  .globl modhost_switch_and_call
  .hidden modhost_switch_and_call
  .type modhost_switch_and_call, @function
modhost_switch_and_call:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  call 1f
1:
  popl %ebx
  addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ebx
  movl %esp, modhost_saved_esp@GOTOFF(%ebx)
  movl 20(%esp), %eax
  movl 24(%esp), %esi
  movl 28(%esp), %ecx
  movl modhost_module_stack_top@GOTOFF(%ebx), %edi
  leal 0(,%ecx,4), %edx
  subl %edx, %edi
  andl $-16, %edi
  movl %edi, %esp
  xorl %edx, %edx
2:
  cmpl %ecx, %edx
  jae 3f
  movl (%esi,%edx,4), %ebp
  movl %ebp, (%esp,%edx,4)
  incl %edx
  jmp 2b
3:
  xorl %ebp, %ebp
  xorl %ebx, %ebx
  xorl %ecx, %ecx
  xorl %edx, %edx
  xorl %esi, %esi
  xorl %edi, %edi
  call *%eax
  call 4f
4:
  popl %ebx
  addl $_GLOBAL_OFFSET_TABLE_+(.-4b), %ebx
  movl %ss:modhost_saved_esp@GOTOFF(%ebx), %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size modhost_switch_and_call, .-modhost_switch_and_call
)");

namespace modhost {

namespace {

constexpr size_t kModuleStackBytes = 1u << 20;

bool make_stack() {
  if (modhost_module_stack_top != 0) return true;
  GuardMap map;
  if (!map_guarded(kModuleStackBytes, Guards::kBoth, MAP_NORESERVE, &map)) return false;
  name_region_for_good("the module stack", map.data, kModuleStackBytes, map.mapping,
                       map.mapping_size);
  // Room above the top for the frames a module reads of its caller.
  modhost_module_stack_top =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(map.data_end() - 256));
  return true;
}

}  // namespace

uint32_t call_on_module_stack(const void *fn, const uint32_t *args, uint32_t count) {
  // The call runs on the module stack only from the outermost level: a
  // nested call (none is made today) would start over its caller's frames.
  if (modhost_saved_esp == 0 && make_stack()) {
    const uint32_t result = modhost_switch_and_call(fn, args, count);
    modhost_saved_esp = 0;
    return result;
  }
  using Call0 = uint32_t (*)();
  using Call1 = uint32_t (*)(uint32_t);
  using Call2 = uint32_t (*)(uint32_t, uint32_t);
  using Call3 = uint32_t (*)(uint32_t, uint32_t, uint32_t);
  switch (count) {
    case 0:
      return reinterpret_cast<Call0>(fn)();
    case 1:
      return reinterpret_cast<Call1>(fn)(args[0]);
    case 2:
      return reinterpret_cast<Call2>(fn)(args[0], args[1]);
    default:
      return reinterpret_cast<Call3>(fn)(args[0], args[1], args[2]);
  }
}

void forget_module_stack_call() { modhost_saved_esp = 0; }

}  // namespace modhost
