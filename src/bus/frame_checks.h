// The checks of a read frame that came back from the device: address echoes and
// CRC runs over the block read back, on the port's running CRCs (which are left
// as the check ended, as callers of the running CRCs expect). The page reads check
// each frame of memory_protocol.h with these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bus/memory_selection.h"
#include "family/memory_protocol.h"

namespace vesk {

class FrameChecks {
 public:
  FrameChecks(std::int32_t session, std::uint8_t* stateBuffer, PortStateBlock port, const MemoryExchange& block)
      : session_(session), stateBuffer_(stateBuffer), port_(port), block_(block) {}

  // The two bytes after the command came back as the address sent.
  bool AddressEchoes(const memory_protocol::Address& address) const;
  // A run of the block, from a CRC of 0: CRC-8 ends at 0 when the run ends with its
  // own CRC byte; CRC-16 ends at the residue when it ends with the one's complement
  // of its CRC-16.
  bool Crc8Holds(std::size_t from, std::size_t count) const;
  bool Crc16Holds(std::size_t from, std::size_t count) const;
  bool CrcHolds(memory_protocol::Check check, std::size_t from, std::size_t count) const;

 private:
  std::int32_t session_;
  std::uint8_t* stateBuffer_;
  PortStateBlock port_;
  const MemoryExchange& block_;
};

}  // namespace vesk
