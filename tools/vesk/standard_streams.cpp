#include "standard_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vesk::tool {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(2) != 0;
#else
  return isatty(2) != 0;
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
  return _isatty(1) != 0;
#else
  return isatty(1) != 0;
#endif
}

bool StandardInputIsTerminal() {
#ifdef _WIN32
  return _isatty(0) != 0;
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
