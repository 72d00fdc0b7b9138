/*
 * Looks up five functions by name in a loaded module and casts each to its own type; one null
 * among them makes the result -1.
 */
#include "exports.h"

int bind_tavrik_exports(const mh_module *m, tavrik_exports *t) {
  t->open = (tavrik_parse_fn)mh_export(m, "tavrik_open");
  t->close = (tavrik_close_fn *)mh_export(m, "tavrik_close");
  t->result_str = (tavrik_result_str_fn *)mh_export(m, "tavrik_result_str");
  t->format_name = (tavrik_format_name_fn *)mh_export(m, "tavrik_format_name");
  t->to_stereo16 = (tavrik_to_stereo16_fn *)mh_export(m, "tavrik_to_stereo16");
  return t->open && t->close && t->result_str && t->format_name && t->to_stereo16 ? 0 : -1;
}
