// The stand-in host: loads i386 ELF relocatable module objects into this
// (32-bit) process the way the host kernel does, and provides the kernel
// services they import. One header per layer; this one brings them all, for
// the tests and tools that use the whole host.
#pragma once

#include "file_io.h"
#include "loaded_module.h"
#include "modhost_services.h"
#include "object_report.h"
