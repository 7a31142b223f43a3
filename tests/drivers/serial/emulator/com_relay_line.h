// The serial line of the tests on Windows under Wine: the far end of a relay
// (line_relay.h), reached on a COM port of its own, served by a thread of this
// process with a LineFarEnd. The driver opens the relay's other COM port.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "line_answerer.h"

namespace vser::emulator {

class ComRelayLine {
 public:
  // `farPort` is the relay's far side (where the messages arrive), `driverPort`
  // the one to name as the driver's device. Null (and the reason in `error`) when
  // the far side cannot be opened.
  static std::unique_ptr<ComRelayLine> Open(LineFarEnd& farEnd, const std::string& farPort,
                                            const std::string& driverPort, std::string& error);
  ~ComRelayLine();
  ComRelayLine(const ComRelayLine&) = delete;
  ComRelayLine& operator=(const ComRelayLine&) = delete;

  const std::string& devicePath() const { return driverPort_; }

 private:
  ComRelayLine(LineFarEnd& farEnd, void* handle, std::string driverPort);
  void Serve();
  bool ReadExactly(std::uint8_t* bytes, std::size_t count);

  LineFarEnd& farEnd_;
  void* handle_;
  std::string driverPort_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vser::emulator
