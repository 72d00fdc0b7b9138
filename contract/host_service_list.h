// The host contract's services: one row each, the only place a service is
// named and typed. Every list of services is made from these rows: the types
// host.h declares them by (host_<id>_fn), the names a host binds
// (host_services.h), modhost's plain and traced binding tables and
// its call counters, the ring-0 kernel's binding table and the fuzz build's
// name map (fuzz/CMakeLists.txt reads the rows), and a table for readers.
//
// HOST_SERVICE(id, symbol, returns, parameters, passes, relies_on, checks)
//   id          C++ name of the row (counter field, host function suffix)
//   symbol      the name a module imports
//   returns, parameters   the C prototype: host.h's host_<id>_fn, and the
//               prototype column of docs/host-contract.md
//   passes      what a module hands the service
//   relies_on   what the module may count on
//   checks      what the hosts check of the call (modhost / ring 0)
//
// Each row starts its line with `X(id, symbol,`: the fuzz build's CMake
// reads the symbols from there.
#pragma once

#define HOST_SERVICE_LIST(X)                                                                       \
  X(printf, printf, int, (const char *format, ...), "a format and one argument per conversion",    \
    "the text reaches the console, lines as printed",                                              \
    "every conversion is one of %s %u %02X %04X, else both hosts print one refusal line; modhost " \
    "stops, ring 0 goes on and ends with the same exit status")                                    \
  X(kmalloc, kmalloc, void *, (uint32_t size), "a size in bytes",                                  \
    "a writable block of at least size bytes, or null; contents undefined",                        \
    "modhost and ring 0 fill it with 0xA5 (0x5A on the second run of a case); modhost can fail "   \
    "any call and end it at a guard page, ring 0 puts a red zone after it")                        \
  X(kfree, kfree, void, (void *block), "null or a block kmalloc returned, once",                   \
    "the block is released",                                                                       \
    "double and foreign frees are reported (both), a written red zone (ring 0)")                   \
  X(memcmp, memcmp, int, (const void *a, const void *b, size_t count),                             \
    "two readable ranges of count bytes",                                                          \
    "the C library's answer: sign of the first differing byte", "none")                            \
  X(memset, memset, void *, (void *dest, int value, size_t count),                                 \
    "a writable range of count bytes", "dest returned, filled with (unsigned char)value", "none")  \
  X(abort, abort, void, (const char *message), "a NUL-terminated message",                         \
    "may return; the caller goes on",                                                              \
    "modhost records it and returns or ends init_module; ring 0 prints it and returns or halts")   \
  X(udivdi3, __udivdi3, uint64_t, (uint64_t dividend, uint64_t divisor),                           \
    "two 64-bit operands, divisor not 0 (the compiler's call)",                                    \
    "dividend / divisor",                                                                          \
    "none: the toolchain's own helper")                                                            \
  X(umoddi3, __umoddi3, uint64_t, (uint64_t dividend, uint64_t divisor),                           \
    "two 64-bit operands, divisor not 0 (the compiler's call)",                                    \
    "dividend % divisor",                                                                          \
    "none: the toolchain's own helper")
