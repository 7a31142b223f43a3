// The serial line driver module loaded by the test itself, without the library:
// its entries called directly, its settings those of a settings file of the
// test's own (POSIX).
#pragma once

#include <string>

#include "platform/platform.h"
#include "vser32.h"

namespace vser::testing {

class DirectDriver {
 public:
  // Loads the driver and points $VESK32_REGISTRY at an empty settings file of the
  // running test; a failure to load fails the test.
  DirectDriver();
  ~DirectDriver();
  DirectDriver(const DirectDriver&) = delete;
  DirectDriver& operator=(const DirectDriver&) = delete;

  explicit operator bool() const { return module_ != nullptr; }

  void SetSetting(const std::string& name, const std::string& value);

  int StartSession(int port, int type = 7);
  short EndSession(int session);
  short TouchReset(int session);
  short TouchByte(int session, int byte);
  short BlockStream(int session, unsigned char* block, short length);
  short VantorCom(int session, short operation, short speed);
  short VantorLevel(int session, short operation, short level, short prime);
  std::string LastError(int port);
  VserCounters Counters(int port);

 private:
  void* Entry(const char* name) const;

  vesk::platform::LibraryHandle module_ = nullptr;
};

}  // namespace vser::testing
