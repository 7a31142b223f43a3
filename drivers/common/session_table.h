// The ports of a driver with their open sessions, and the one way to reach the
// port of a session: locked, for the rest of the entry that asked.
//
// A port may have one session of each port type open at a time (the library opens
// one per type); the port's own state (its bus, its serial device) is shared by
// them and opened at the first, closed at the last.
//
// `Port` is the driver's own record; it must have a `std::mutex mutex` and a
// `SessionTypes sessions` member, and be default-constructible.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "common/session_codec.h"

namespace vdrv {

// Which port types have a session open on one port: bit t for port type t.
class SessionTypes {
 public:
  bool Has(int portType) const { return (bits_ & Bit(portType)) != 0; }
  bool Any() const { return bits_ != 0; }
  void Open(int portType) { bits_ = static_cast<std::uint16_t>(bits_ | Bit(portType)); }
  void Close(int portType) { bits_ = static_cast<std::uint16_t>(bits_ & ~Bit(portType)); }

 private:
  static std::uint16_t Bit(int portType) { return static_cast<std::uint16_t>(1u << portType); }
  std::uint16_t bits_ = 0;
};

// A port held locked; empty (false) when the session asked for is not open.
template <class Port>
class LockedPort {
 public:
  LockedPort() = default;
  LockedPort(Port& port, std::unique_lock<std::mutex> lock, std::int32_t session)
      : port_(&port), lock_(std::move(lock)), session_(session) {}

  explicit operator bool() const { return port_ != nullptr; }
  Port* operator->() const { return port_; }
  Port& operator*() const { return *port_; }
  int number() const { return PortNumberOf(session_); }
  int type() const { return PortTypeOf(session_); }

 private:
  Port* port_ = nullptr;
  std::unique_lock<std::mutex> lock_;
  std::int32_t session_ = -1;
};

template <class Port>
class SessionTable {
 public:
  // Null outside 0..15.
  Port* At(int portNumber) {
    if (portNumber < 0 || portNumber >= kPortCount) return nullptr;
    return &ports_[static_cast<std::size_t>(portNumber)];
  }

  // The port of an open session, locked; empty for a handle that is not one of an
  // open session (malformed, ended, or never started).
  LockedPort<Port> Find(std::int32_t session) {
    if (!HasSessionShape(session)) return {};
    Port& port = ports_[static_cast<std::size_t>(PortNumberOf(session))];
    std::unique_lock lock(port.mutex);
    if (!port.sessions.Has(PortTypeOf(session))) return {};
    return LockedPort<Port>(port, std::move(lock), session);
  }

  std::array<Port, kPortCount>& ports() { return ports_; }

 private:
  std::array<Port, kPortCount> ports_;
};

}  // namespace vdrv
