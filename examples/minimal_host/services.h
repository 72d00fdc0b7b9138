/* The example host's services, by the names a module binds. */
#ifndef MINIMAL_HOST_SERVICES_H
#define MINIMAL_HOST_SERVICES_H

#include <stdint.h>

#include "loader.h"

/* printf, kmalloc, kfree, memcmp, memset, abort, __udivdi3, __umoddi3;
 * ended by a null name. */
extern const mh_service mh_services[];

/* Blocks kmalloc handed out that kfree has not taken back. */
uint32_t mh_live_blocks(void);

#endif
