/* The regparm kernel's own functions, declared with its convention spelt
 * out so that both sides of the test agree on it. */
#ifndef REGPARM_KERNEL_H
#define REGPARM_KERNEL_H

#include "host.h"
#include "tavrik.h"

#define KERNEL_ABI __attribute__((regparm(3)))

KERNEL_ABI int32_t kernel_calls_open(tavrik_parse_fn open, const uint8_t *buffer, uint32_t size,
                                     tavrik_info *info);
KERNEL_ABI uint64_t kernel_calls_divide(host_udivdi3_fn *divide, uint64_t a, uint64_t b);

#endif
