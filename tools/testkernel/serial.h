// The kernel console: COM1 at 115200 8N1, written by polling.
#pragma once

namespace serial {

void init();
void put(char c);
void write(const char *text, unsigned len);

}  // namespace serial
