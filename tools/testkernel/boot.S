/* Entry from a multiboot loader, and the few pieces that must be assembly:
 * exception and timer entry stubs, the task-gate entries and the switch onto a
 * module call stack. */

#define MB_MAGIC 0x1BADB002
#define MB_FLAGS 0x00000003 /* page-aligned modules, memory information */

  .section .multiboot, "a"
  .align 4
  .long MB_MAGIC
  .long MB_FLAGS
  .long -(MB_MAGIC + MB_FLAGS)

  .section .bss
  /* The kernel's stack, where the records it hands a module live, ends below
   * a page that paging::init unmaps: a service told to fill or compare far
   * past such a record faults there instead of running on over the descriptor
   * tables, the task stacks and the page directory above (the mutation run met
   * a memset of a wild length that ended in a triple fault). */
  .balign 4096
boot_stack:
  .skip 16384
boot_stack_top:
  .globl boot_stack_guard
boot_stack_guard:
  .skip 4096
irq_stack:
  .skip 8192
irq_stack_top:
irq_interrupted_esp:
  .skip 4

  .text
  .globl _start
_start:
  cli
  mov $boot_stack_top, %esp
  push $0
  popf
  push %ebx /* multiboot information */
  push %eax /* loader magic */
  call kernel_main
1:
  cli
  hlt
  jmp 1b

/* Exceptions other than #DF and #PF (which are task gates): push a dummy
 * error code where the CPU pushes none, then the vector, and hand the frame to
 * trap_entry. None of them returns. */
#define TRAP_NOERR(n) \
  .globl trap_stub_##n; trap_stub_##n: push $0; push $n; jmp trap_common
#define TRAP_ERR(n) \
  .globl trap_stub_##n; trap_stub_##n: push $n; jmp trap_common

TRAP_NOERR(0)
TRAP_NOERR(1)
TRAP_NOERR(2)
TRAP_NOERR(3)
TRAP_NOERR(4)
TRAP_NOERR(5)
TRAP_NOERR(6)
TRAP_NOERR(7)
TRAP_NOERR(9)
TRAP_ERR(10)
TRAP_ERR(11)
TRAP_ERR(12)
TRAP_ERR(13)
TRAP_NOERR(16)
TRAP_ERR(17)
TRAP_NOERR(18)
TRAP_NOERR(19)
TRAP_NOERR(20)

trap_common:
  pushal
  cld
  push %esp /* TrapFrame * */
  call trap_entry
1:
  cli
  hlt
  jmp 1b

/* Task-gate entries: the CPU switched to their own TSS and stack, pushed
 * the error code, and saved the faulting state in the kernel's TSS. */
  .globl page_fault_task_entry
page_fault_task_entry:
  call page_fault_task /* the error code is its argument */
1:
  cli
  hlt
  jmp 1b

  .globl double_fault_task_entry
double_fault_task_entry:
  call double_fault_task
1:
  cli
  hlt
  jmp 1b

/* Timer interrupt: the interrupted stack (a module's 4 KiB call stack, say)
 * holds only the CPU's 12-byte frame; everything else runs on the IRQ
 * stack. Interrupt gates keep IF clear, so the entry is never nested. */
  .globl irq0_stub
irq0_stub:
  mov %esp, irq_interrupted_esp
  mov $irq_stack_top, %esp
  pushl irq_interrupted_esp
  pushal
  cld
  pushl 32(%esp) /* the interrupted esp: EIP, CS, EFLAGS */
  call timer_interrupt
  add $4, %esp
  popal
  popl %esp
  iret

/* uint32_t call_on_stack(uint32_t stack_top, void *fn, const uint32_t *args,
 *                        uint32_t count)
 * Calls fn(args[0], ..., args[count-1]) (cdecl) with ESP inside the given
 * stack, 16-byte aligned at the call, and returns its EAX. */
  .globl call_on_stack
call_on_stack:
  push %ebp
  mov %esp, %ebp
  push %esi
  push %edi
  push %ebx
  mov 8(%ebp), %eax
  mov 12(%ebp), %edx
  mov 16(%ebp), %esi
  mov 20(%ebp), %ecx
  lea (,%ecx,4), %edi
  sub %edi, %eax
  and $-16, %eax
  mov %eax, %esp
  xor %edi, %edi
1:
  cmp %ecx, %edi
  je 2f
  mov (%esi,%edi,4), %ebx
  mov %ebx, (%esp,%edi,4)
  inc %edi
  jmp 1b
2:
  call *%edx
  lea -12(%ebp), %esp
  pop %ebx
  pop %edi
  pop %esi
  pop %ebp
  ret
  .section .note.GNU-stack, "", @progbits
