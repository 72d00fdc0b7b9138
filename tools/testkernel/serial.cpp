#include "serial.h"

#include "cpu.h"

namespace serial {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint8_t kLineStatusTxEmpty = 0x20;
bool g_line_open = false;  // something was written since the last line feed

}  // namespace

void init() {
  cpu::outb(kCom1 + 1, 0x00);  // no UART interrupts
  cpu::outb(kCom1 + 3, 0x80);  // divisor latch on
  cpu::outb(kCom1 + 0, 0x01);  // 115200 baud
  cpu::outb(kCom1 + 1, 0x00);
  cpu::outb(kCom1 + 3, 0x03);  // 8 bits, no parity, one stop bit
  cpu::outb(kCom1 + 2, 0xC7);  // FIFO on and cleared
}

void put(char c) {
  while (!(cpu::inb(kCom1 + 5) & kLineStatusTxEmpty)) {
  }
  cpu::outb(kCom1, static_cast<uint8_t>(c));
  g_line_open = c != '\n';
}

void end_line() {
  if (g_line_open) put('\n');
}

void write(const char *text, unsigned len) {
  for (unsigned i = 0; i < len; ++i) put(text[i]);
}

}  // namespace serial
