// A scripted driver with its own LkExtendedReadPage, whose answer the test sets:
// it shows what the library's memory routines make of a page read that answers
// fewer bytes than they need, or none.
#include <cstring>

#include "driver_export.h"

namespace {
short g_answer = 8;
int g_fill = 0xFF;
}  // namespace

VESK_DRIVER_EXPORT short VESK_API LkExtendedReadPage(int, unsigned char*, short, unsigned char* buffer, short) {
  if (buffer != nullptr) std::memset(buffer, g_fill, 40);
  return g_answer;
}

// The result of the next LkExtendedReadPage calls and the byte they fill the
// buffer with.
VESK_DRIVER_EXPORT void VESK_API OwnReadPageAnswer(short answer, int fill) {
  g_answer = answer;
  g_fill = fill;
}
