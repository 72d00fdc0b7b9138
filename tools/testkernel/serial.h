// The kernel console: COM1 at 115200 8N1, written by polling.
#pragma once

namespace serial {

void init();
void put(char c);
void write(const char *text, unsigned len);
// A line feed unless the line is empty: the kernel's reports start a line of
// their own after module text that did not end one.
void end_line();

}  // namespace serial
