#include "result_codes.h"

#include <array>

#include "vesk32.h"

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
    ResultText{VESK_BUS_PORT_FAULT, "the port is not ready (port setup failed or the port reported a fault)"},
    ResultText{VESK_BUS_UNKNOWN_FAMILY, "the device's family is not in the family table"},
    ResultText{VESK_BUS_ENTRY_MISSING, "the port driver does not offer this operation"},
    ResultText{VESK_BUS_DEVICE_FAILED,
               "a device read or write failed (no answer, wrong CRC or read-back, page beyond the device, "
               "or tries used up)"},
    ResultText{VESK_BUS_PACKET_TOO_LONG, "the packet is longer than the buffer allows"},
    ResultText{VESK_BUS_BEYOND_MEMORY, "the data would go beyond the device's memory"},
    ResultText{VESK_BUS_CHECK_FAILED, "no device answered, or the echo or CRC of the exchange was wrong"},
    ResultText{VESK_BUS_BLOCK_TOO_LONG, "the block is longer than allowed"},
    ResultText{VESK_BUS_NOT_ALLOWED, "the ROM number is unreadable, the family is unknown, or the memory kind does not allow this"},
    ResultText{VESK_BUS_REDIRECTED, "the page is redirected to another page"},
    ResultText{VESK_BUS_ALREADY_ZERO, "a bit that must be 1 is already 0 (EPROM bits only go from 1 to 0)"},
    ResultText{VESK_BUS_ROM_NOT_EXCHANGED, "the ROM bytes were not all exchanged"},
    ResultText{VESK_NO_SESSION, "the session is not valid (the port driver rejected it)"},
    ResultText{VESK_BUS_NOT_LOADED, "the port driver is not loaded or lacks this operation"},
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
