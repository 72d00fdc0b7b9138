/* The audio parser module's exports, with the stack convention tavrik.h
 * gives them, looked up in a loaded module. */
#ifndef MINIMAL_HOST_EXPORTS_H
#define MINIMAL_HOST_EXPORTS_H

#include "loader.h"
#include "tavrik.h"

typedef TAVRIK_CALL void tavrik_close_fn(tavrik_info *);
typedef TAVRIK_CALL const char *tavrik_result_str_fn(int32_t);
typedef TAVRIK_CALL const char *tavrik_format_name_fn(uint32_t);
typedef TAVRIK_CALL int16_t *tavrik_to_stereo16_fn(const tavrik_info *, uint32_t *);

typedef struct {
  tavrik_parse_fn open;
  tavrik_close_fn *close;
  tavrik_result_str_fn *result_str;
  tavrik_format_name_fn *format_name;
  tavrik_to_stereo16_fn *to_stereo16;
} tavrik_exports;

/* 0 when the module has all five, else -1. */
int bind_tavrik_exports(const mh_module *m, tavrik_exports *t);

#endif
