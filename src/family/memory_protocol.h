// What a device of each memory kind sends when its memory is read: the read
// frames of the packet read (LkReadPacket's stream), of the checked page read of a
// data page and of a status page (LkExtendedReadPage). One table, read by the
// library's page reads and by every other reader of device memory (vesk dump), so
// that a change of a kind's protocol reaches them all or fails to compile.
//
// | kind  | packet read                     | data page read                          | status page read           |
// |-------|---------------------------------|-----------------------------------------|----------------------------|
// | 1, 7  | 0xF0 TA1 TA2; 32 bytes a page   | -                                       | -                          |
// | 2     | 0xF0 TA1 TA2, CRC-8; 32 a page  | 0xC3 TA1 TA2, CRC-8; 32 bytes, CRC-8    | 0xAA; CRC-8; 8 bytes, CRC-8 |
// | 3, 4  | 0xA5 TA1 TA2; redirection byte, | 0xA5 TA1 TA2, redirection byte, CRC-16; | 0xAA; 8 bytes, CRC-16      |
// |       | CRC-16, 32 bytes, CRC-16 a page | 32 bytes, CRC-16                        |                            |
// | 5     | 0xF0 TA1; 32 bytes              | -                                       | -                          |
// | 6     | 0xF0 TA1 TA2; 32 bytes a page   | 0xA5 TA1 TA2; 40 bytes, CRC-16          | -                          |
// | 8     | 0xF0 TA1 TA2; 32 bytes a page   | 0xA5 TA1 TA2; 32 bytes, CRC-16          | -                          |
// | 9     | -                               | 0xAA (p × 8) 0; 8 bytes, CRC-16         | -                          |
// | 10    | 0xF0 TA1 TA2; 32 bytes a page   | as 6, then 2 bytes (10 at overdrive)    | -                          |
//
// TA1 TA2: the address, low byte first (data page p at p × 32, status page s at
// s × 8). A CRC-8 block ends with the device's CRC-8 of the bytes before it; a
// CRC-16 block with the one's complement of their CRC-16, low byte first. Each CRC
// covers what the device sent since the CRC before it, the first from the command
// on. A redirection byte holds the one's complement of the page that replaces the
// page, 0xFF when there is none. Every other kind (0, above 10) has no read frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/vesk32.h"
#include "family/memory_kind.h"

namespace vesk::memory_protocol {

inline constexpr std::size_t kPageBytes = VESK_PAGE_SIZE;
inline constexpr std::size_t kStatusPageBytes = VESK_STATUS_PAGE_SIZE;
inline constexpr std::uint8_t kNotRedirected = 0xFF;

enum class Check : std::uint8_t { None, Crc8, Crc16 };

constexpr std::size_t CrcBytes(Check check) {
  return check == Check::Crc16 ? 2 : check == Check::Crc8 ? 1 : 0;
}

// How a page read forms its two address bytes.
enum class AddressForm : std::uint8_t {
  DataPage,       // p × 32
  StatusPage,     // s × 8
  EightBytePage,  // (p × 8) & 0xFF, then 0
};

// The shape of one page read's answer.
enum class PageShape : std::uint8_t {
  None,              // the kind does not read this area page by page
  SplitCrc8,         // command, address, CRC-8; data, CRC-8; the address must echo
  RedirectionCrc16,  // command, address, redirection byte, CRC-16; data, CRC-16; the address must echo
  EchoedCrc16,       // command, address, data, CRC-16; the address must echo
  Crc16,             // command, address, data, CRC-16; the echo is not compared
};

struct PageFrame {
  PageShape shape = PageShape::None;
  std::uint8_t command = 0;
  AddressForm address = AddressForm::DataPage;
  std::uint8_t dataBytes = 0;       // delivered to the caller: 8, 32 or 40
  std::uint8_t trailNormal = 0;     // bytes the device clocks out after the CRC at normal speed
  std::uint8_t trailOverdrive = 0;  // and at overdrive speed
  bool runsOn = false;              // clocked on, the device sends the next page's frame

  constexpr bool readable() const { return shape != PageShape::None; }
  constexpr Check check() const {
    return shape == PageShape::SplitCrc8 ? Check::Crc8 : shape == PageShape::None ? Check::None : Check::Crc16;
  }
  constexpr bool splitHeader() const { return shape == PageShape::SplitCrc8 || shape == PageShape::RedirectionCrc16; }
  constexpr bool redirectionByte() const { return shape == PageShape::RedirectionCrc16; }
  constexpr bool addressEchoed() const { return shape != PageShape::Crc16 && shape != PageShape::None; }
  // Bytes between the address and the data: the redirection byte and the header's CRC.
  constexpr std::size_t headerSlots() const {
    return splitHeader() ? (redirectionByte() ? 1 : 0) + CrcBytes(check()) : 0;
  }
  // The data and the CRC that closes them.
  constexpr std::size_t dataSlots() const { return dataBytes + CrcBytes(check()); }
};

struct PacketFrame {
  std::uint8_t command = 0;       // 0: the kind holds no packets
  std::uint8_t addressBytes = 2;  // 1: the address's low byte only
  bool headerCrc8 = false;        // the device follows the address with their CRC-8
  bool redirectionBytes = false;  // each page: redirection byte, CRC-16, 32 data bytes, CRC-16
  bool addressEchoed = false;     // the first page's address echo is compared
  // Redirection bytes in status page 0 (byte 1 + page), looked up before each
  // packet; the device's stream is then never continued by a later read.
  bool redirectionInStatus = false;

  constexpr bool readable() const { return command != 0; }
  // The master may stop clocking at any byte of a page: no CRC of the device's own
  // closes it.
  constexpr bool stopsAnywhere() const { return readable() && !redirectionBytes; }
  // Bytes the device sends for one page, and where its 32 data bytes begin.
  constexpr std::size_t pageSlots() const { return redirectionBytes ? kRedirectionSlots + kPageBytes + 2 : kPageBytes; }
  constexpr std::size_t dataOffset() const { return redirectionBytes ? kRedirectionSlots : 0; }
  // The redirection byte and its CRC-16.
  static constexpr std::size_t kRedirectionSlots = 3;
};

struct ReadFrames {
  PacketFrame packet;
  PageFrame dataPage;
  PageFrame statusPage;
};

namespace frames {
inline constexpr PacketFrame kPlainPacket{0xF0, 2, false, false, true, false};
inline constexpr PacketFrame kOneAddressBytePacket{0xF0, 1, false, false, false, false};
inline constexpr PacketFrame kCrc8Packet{0xF0, 2, true, false, true, true};
inline constexpr PacketFrame kRedirectedPacket{0xA5, 2, false, true, true, false};

inline constexpr PageFrame kCrc8DataPage{PageShape::SplitCrc8, 0xC3, AddressForm::DataPage, 32, 0, 0, true};
inline constexpr PageFrame kCrc8StatusPage{PageShape::SplitCrc8, 0xAA, AddressForm::StatusPage, 8, 0, 0, false};
inline constexpr PageFrame kRedirectedDataPage{PageShape::RedirectionCrc16, 0xA5, AddressForm::DataPage, 32, 0, 0, true};
inline constexpr PageFrame kEchoedStatusPage{PageShape::EchoedCrc16, 0xAA, AddressForm::StatusPage, 8, 0, 0, false};
inline constexpr PageFrame kExtraBytesPage{PageShape::Crc16, 0xA5, AddressForm::DataPage, 40, 0, 0, true};
inline constexpr PageFrame kCrc16Page{PageShape::Crc16, 0xA5, AddressForm::DataPage, 32, 0, 0, true};
inline constexpr PageFrame kEightBytePage{PageShape::Crc16, 0xAA, AddressForm::EightBytePage, 8, 0, 0, false};
// The device sends bytes after the CRC before it releases the line, so its pages
// are read one command at a time.
inline constexpr PageFrame kExtraBytesTrailedPage{PageShape::Crc16, 0xA5, AddressForm::DataPage, 40, 2, 10, false};
}  // namespace frames

constexpr ReadFrames ReadFramesOf(std::uint8_t kind) {
  using namespace memory_kind;
  switch (kind) {
    case kScratchpadNvram:
    case kEepromWholePages: return {frames::kPlainPacket, {}, {}};
    case kEpromCrc8: return {frames::kCrc8Packet, frames::kCrc8DataPage, frames::kCrc8StatusPage};
    case kEpromRedirectionByte:
    case kEpromReadAsKind3: return {frames::kRedirectedPacket, frames::kRedirectedDataPage, frames::kEchoedStatusPage};
    case kOnePageEeprom: return {frames::kOneAddressBytePacket, {}, {}};
    case kNvramExtraBytes: return {frames::kPlainPacket, frames::kExtraBytesPage, {}};
    case kReadable256Pages: return {frames::kPlainPacket, frames::kCrc16Page, {}};
    case kEightBytePages: return {{}, frames::kEightBytePage, {}};
    case kNvramErasedScratchpad: return {frames::kPlainPacket, frames::kExtraBytesTrailedPage, {}};
    default: return {};
  }
}

// The two address bytes of a read, low byte first.
struct Address {
  std::uint8_t low;
  std::uint8_t high;
};

constexpr Address AddressOf(AddressForm form, unsigned page) {
  switch (form) {
    case AddressForm::StatusPage:
      return {static_cast<std::uint8_t>((page * kStatusPageBytes) & 0xFF), static_cast<std::uint8_t>((page >> 5) & 0xFF)};
    case AddressForm::EightBytePage: return {static_cast<std::uint8_t>((page * 8) & 0xFF), 0};
    case AddressForm::DataPage: break;
  }
  return {static_cast<std::uint8_t>((page * kPageBytes) & 0xFF), static_cast<std::uint8_t>((page >> 3) & 0xFF)};
}

static_assert(ReadFramesOf(memory_kind::kEpromCrc8).dataPage.headerSlots() == 1);
static_assert(ReadFramesOf(memory_kind::kEpromRedirectionByte).dataPage.headerSlots() == 3);
static_assert(frames::kRedirectedPacket.pageSlots() == 37);
static_assert(!ReadFramesOf(memory_kind::kNone).packet.readable() && !ReadFramesOf(memory_kind::kNone).dataPage.readable());

}  // namespace vesk::memory_protocol
