// What every exchange with the memory of the current device shares: the entry
// checks, the ROM number read through LkRom, the selection at the head of a new
// command, and the block that carries it on the bus.
//
// Selection rule. When the port selects at overdrive automatically (the
// PortStateBlock's automatic-overdrive flag), the port is at normal speed and the
// family is overdrive-capable, LkAccess selects the device and the block begins with
// the memory command; it goes out with LkBlockStream. Otherwise the block begins
// with 0x55 and the 8 ROM bytes and goes out with LkBlockIO (a reset, then the
// selection, the command and the read slots in one exchange).
//
// The block remembers which of the two it is. Its first byte says nothing: a
// status-memory write after LkAccess begins with the command 0x55, and a continued
// programming pass whose pattern is 0x55 begins with 0x55 too; sending either with
// LkBlockIO would reset the bus in the middle of the device's command.
//
// Every new command on the port ends the device's read stream, so starting one
// clears the port's last-read page: a later LkReadPacket then sends its own reset
// and command instead of clocking a stream that no longer exists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dispatch/state_buffer.h"
#include "dispatch/vesk32.h"
#include "family/family_spec.h"
#include "family/memory_protocol.h"

namespace vesk {

inline constexpr std::uint8_t kReadSlot = 0xFF;       // a byte sent so that the device drives it
inline constexpr std::size_t kMaxExchange = VESK_MAX_BLOCK;  // bytes of one LkBlockIO or LkBlockStream

// The -200 and -1 checks every memory routine makes first: the session's
// PortStateBlock (none for a null buffer or a full one) and LkValidSession = 1 give
// the block, else -200; LkPortSetup must answer 1, else -1. 1 when both pass.
short MemoryEntryChecks(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock* block);

// Reads the current ROM number with LkRom (element 0 = 0). False when LkRom does
// not answer 1.
bool ReadCurrentRom(std::int32_t session, std::uint8_t* stateBuffer, RomNumber* rom);

// GetFamilySpec through the dispatch; its result (1 = filled).
short ReadDeviceMemory(std::int32_t session, std::uint8_t* stateBuffer, DeviceSpec* memory);

// The device check in read or write mode; its result (1 = the device may be read or
// written, and `memory` is filled).
enum class CheckMode : std::uint8_t { Write = 0, Read = 1 };
short CheckDeviceMemory(std::int32_t session, std::uint8_t* stateBuffer, CheckMode mode, DeviceSpec* memory);

// The opening of the two page reads: the entry checks (-200, -1), a buffer to read
// into (-200), the device check in read mode and the current ROM number (-9).
// VESK_OK with the port, the device's FamilySpec and its ROM number filled.
short PageReadEntry(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* buffer,
                    PortStateBlock* port, DeviceSpec* memory, RomNumber* rom);

// How a new command selects the device.
enum class Selection {
  ByRule,    // the selection rule above
  ByRom,     // always 0x55 and the ROM number at the head of the block (LkBlockIO)
  ByAccess,  // always LkAccess; the block begins with the command (LkBlockStream)
};

// One block of a memory exchange. Positions given to At() and Bytes() count from
// the first byte after the selection (the command), or from the start of the block
// for a continuation.
class MemoryExchange {
 public:
  MemoryExchange(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock block);

  // Starts a new command: ends the port's read stream, empties the block and puts
  // the selection in. 1, or -4 when LkAccess does not answer 1.
  short Select(Selection how, const RomNumber& rom, bool overdriveCapable);
  // Starts a read command: Select by the rule, then the command byte and the two
  // address bytes, low first. Select's result.
  short OpenRead(const RomNumber& rom, bool overdriveCapable, std::uint8_t command,
                 const memory_protocol::Address& address);
  // Empties the block for more bytes of the same command, which only clock the
  // device's stream on (LkBlockStream, no reset).
  void Continue();

  void Append(std::uint8_t byte, std::size_t count = 1);
  void Append(const std::uint8_t* bytes, std::size_t count);
  // Number of bytes after the selection.
  std::size_t Size() const { return bytes_.size() - start_; }
  // Bytes the block can still take, the selection counted, before it is longer
  // than an exchange allows.
  std::size_t Room() const { return bytes_.size() < kMaxExchange ? kMaxExchange - bytes_.size() : 0; }
  std::uint8_t At(std::size_t position) const { return bytes_[start_ + position]; }
  const std::uint8_t* Bytes(std::size_t position) const { return bytes_.data() + start_ + position; }
  bool CarriesSelection() const { return carriesSelection_; }

  // Exchanges the whole block: LkBlockIO when it carries the 0x55 selection, else
  // LkBlockStream. The bytes read back replace those sent. The exchange's result.
  short Exchange();
  // Exchanges the bytes after those exchanged since the block was last emptied, up
  // to `position` (counted as for At()), so that a reader can look at the first
  // bytes of an answer before it decides how many more to clock: the first part as
  // Exchange() would, later parts with LkBlockStream. 0 when there is nothing to
  // exchange; else the exchange's result.
  short ExchangeUpTo(std::size_t position);

 private:
  std::int32_t session_;
  std::uint8_t* stateBuffer_;
  PortStateBlock block_;
  std::vector<std::uint8_t> bytes_;
  std::size_t start_ = 0;
  std::size_t exchanged_ = 0;  // bytes of bytes_ exchanged already
  bool carriesSelection_ = false;
};

// The running CRCs of the port fed with a run of bytes; the value afterwards.
std::uint8_t FeedRunningCrc8(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bytes,
                             std::size_t count);
std::uint16_t FeedRunningCrc16(std::int32_t session, std::uint8_t* stateBuffer, const std::uint8_t* bytes,
                               std::size_t count);

}  // namespace vesk
