// The case runner's hooks onto this kernel: the transcript goes to the
// serial line, module console text is captured per call, and kmalloc
// refusal, live blocks and kfree come from the kernel heap.
#pragma once

#include "case_runner.h"

namespace case_host {

// Installs the console capture for the runner; the destructor removes it.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  const cases::HostHooks &hooks() const;
};

}  // namespace case_host
