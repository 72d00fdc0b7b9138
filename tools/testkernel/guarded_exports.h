// The exports of a loaded audio parser module, behind wrappers that make
// every call on a guarded 4 KiB call stack.
#pragma once

#include "case_runner.h"
#include "module_loader.h"

namespace guarded_exports {

// True when the module exports all five functions; calls() then reaches them.
bool bind(const module_loader::Module &module);
const cases::TavrikCalls &calls();

}  // namespace guarded_exports
