// The greeting program: writes one fixed line to standard output through
// KERNEL32 and exits with code 0. No runtime is linked, so `_start` is the
// first code of ours that runs, and the three imports below are the only ones.
#include <stdint.h>

extern "C" {

// The few Win32 types and constants this program needs, declared here so that
// no platform header is pulled in.
typedef void *Handle;
typedef int Bool;
typedef uint32_t Dword;

// Standard output for GetStdHandle: (DWORD)-11.
constexpr Dword kStdOutputHandle = static_cast<Dword>(-11);

__declspec(dllimport) Handle __stdcall GetStdHandle(Dword std_handle);
__declspec(dllimport) Bool
    __stdcall WriteFile(Handle file, const void *buffer, Dword bytes_to_write, Dword *bytes_written,
                        void *overlapped);
__declspec(dllimport) __attribute__((noreturn)) void __stdcall ExitProcess(unsigned exit_code);

void _start();

}  // extern "C"

namespace {

// The line, without the terminating zero a string literal would add.
constexpr char kGreeting[] = {'v', 'o', 'r', 'l', ' ', 'p', 'e', '3', '2', '\r', '\n'};

}  // namespace

// Nothing is examined: a bad handle or a failed or short write still ends
// with exit code 0.
void _start() {
  Handle out = GetStdHandle(kStdOutputHandle);
  Dword written;
  WriteFile(out, kGreeting, sizeof kGreeting, &written, nullptr);
  ExitProcess(0);
}
