#include "result_codes.h"

#include <array>

namespace vesk::tool {
namespace {

struct ResultText {
  int code;
  const char* meaning;
};

// The bus layer's results (sessions, search, selection, page reading and writing,
// EPROM programming, family lookup). -10 is not in the table: a redirected page
// names its replacement, which only the caller knows.
constexpr std::array kResultTexts{
    ResultText{-1, "the port is not ready (port setup failed or the port reported a fault)"},
    ResultText{-2, "the device's family is not in the family table"},
    ResultText{-3, "the port driver does not offer this operation"},
    ResultText{-4,
               "a device read or write failed (no answer, wrong CRC or read-back, page beyond the device, "
               "or tries used up)"},
    ResultText{-5, "the packet is longer than the buffer allows"},
    ResultText{-6, "the data would go beyond the device's memory"},
    ResultText{-7, "no device answered, or the echo or CRC of the exchange was wrong"},
    ResultText{-8, "the block is longer than allowed"},
    ResultText{-9, "the ROM number is unreadable, the family is unknown, or the memory kind does not allow this"},
    ResultText{-10, "the page is redirected to another page"},
    ResultText{-11, "a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)"},
    ResultText{-17, "the ROM bytes were not all exchanged"},
    ResultText{-200, "the session is not valid (the port driver rejected it)"},
    ResultText{-201, "the port driver is not loaded or lacks this operation"},
};

}  // namespace

std::string DescribeResult(int code) {
  for (const ResultText& entry : kResultTexts) {
    if (entry.code == code) return entry.meaning;
  }
  return "unexpected result " + std::to_string(code);
}

std::string FailureText(const std::string& action, int code) {
  return action + " failed (result " + std::to_string(code) + "): " + DescribeResult(code);
}

}  // namespace vesk::tool
