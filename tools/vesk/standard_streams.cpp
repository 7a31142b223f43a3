/*
 * Answers whether a standard stream is a terminal and switches input or output to binary mode,
 * with a Windows and a POSIX form of each. Outside Windows the binary switches do nothing.
 */
#include "standard_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vesk::tool {

#ifdef _WIN32
namespace {
// A console, not merely a character device: _isatty also says yes to NUL.
bool IsConsole(DWORD which) {
  DWORD mode = 0;
  // The call fails for a file, pipe or NUL handle, and that failure is the answer; mode itself is
  // unused.
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}
}  // namespace
#endif

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return IsConsole(STD_ERROR_HANDLE);
#else
  return isatty(2) != 0;
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
  return IsConsole(STD_OUTPUT_HANDLE);
#else
  return isatty(1) != 0;
#endif
}

bool StandardInputIsTerminal() {
#ifdef _WIN32
  return IsConsole(STD_INPUT_HANDLE);
#else
  return isatty(0) != 0;
#endif
}

void UseBinaryStandardInput() {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
#endif
}

void UseBinaryStandardOutput() {
#ifdef _WIN32
  _setmode(1, _O_BINARY);
#endif
}

}  // namespace vesk::tool
