// The serial line of the tests on POSIX: a pseudo terminal whose terminal side is
// the "serial device" the driver opens, and whose master side a thread of this
// process serves with a LineFarEnd (a LineAnswerer, or a relay to another program). On Linux the master sees the terminal side's
// settings, so the line frame of every byte the driver sends is known.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "line_answerer.h"

namespace vser::emulator {

class PtyLine {
 public:
  // Null (and the reason in `error`) when no pseudo terminal can be had.
  static std::unique_ptr<PtyLine> Open(LineFarEnd& farEnd, std::string& error);
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // The terminal side, such as /dev/pts/7.
  const std::string& devicePath() const { return devicePath_; }
  // Ends the line as a pulled cable does: the terminal side sees a hang-up.
  void HangUp();
  // Sends bytes to the terminal side besides the far end's echoes (a relay's).
  bool Send(const std::uint8_t* bytes, std::size_t count);

 private:
  PtyLine(LineFarEnd& farEnd, int master, int terminal, std::string path);
  void Serve();

  LineFarEnd& farEnd_;
  std::mutex writeMutex_;
  int master_;
  int terminal_;  // held open so that the line stays up while no driver has it
  std::string devicePath_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vser::emulator
