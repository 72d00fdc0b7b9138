// Module calls on a stack of their own. Module code that writes past its
// frames, moves its stack pointer or returns with the host's callee-saved
// registers changed then cannot wreck the host frames it returns to: the
// call switches to the module stack, saves the host's registers, and puts
// them and the host's stack back when the module returns.
#pragma once

#include <stdint.h>
#include <string.h>

#include <type_traits>

namespace modhost {

// Calls fn with count 32-bit stack arguments from args on the module stack
// (made on first use, between two inaccessible pages) and returns what it
// left in %eax. Calls straight when the stack cannot be made.
uint32_t call_on_module_stack(const void *fn, const uint32_t *args, uint32_t count);

// For a jump out of a call on the module stack (forget_skipped_frames): the
// next call starts on it afresh.
void forget_module_stack_call();

template <class T>
uint32_t as_word(T value) {
  static_assert(sizeof(T) == 4, "module calls take 32-bit arguments");
  uint32_t word;
  memcpy(&word, &value, sizeof word);
  return word;
}

// fn(args...) on the module stack, for module functions of 32-bit
// arguments and result.
template <class F, class... A>
auto call_module(F fn, A... args) -> decltype(fn(args...)) {
  using R = decltype(fn(args...));
  const uint32_t words[] = {as_word(args)..., 0};
  const uint32_t result =
      call_on_module_stack(reinterpret_cast<const void *>(fn), words, sizeof...(A));
  if constexpr (std::is_void_v<R>) {
    (void)result;
  } else {
    static_assert(sizeof(R) == 4, "module calls return 32 bits");
    R value;
    memcpy(&value, &result, sizeof value);
    return value;
  }
}

}  // namespace modhost
