// The serial device on Windows: the communications API on \\.\COMn.
#include <windows.h>

#include <algorithm>

#include "serial_port.h"

namespace vser {
namespace {

std::string SystemError(const char* what) {
  const DWORD code = GetLastError();
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  std::string message = text;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return std::string(what) + ": " + message;
}

DWORD MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(left.count()) + 1;
}

// Device names without a path become \\.\NAME, the form that reaches COM10 and above.
std::string DevicePath(const std::string& device) {
  if (device.rfind("\\\\.\\", 0) == 0) return device;
  if (device.find_first_of("\\/:") != std::string::npos) return device;
  return "\\\\.\\" + device;
}

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(HANDLE handle, const DCB& savedState, const COMMTIMEOUTS& savedTimeouts)
      : handle_(handle), savedState_(savedState), savedTimeouts_(savedTimeouts) {}
  ~Win32SerialPort() override {
    PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    SetCommState(handle_, &savedState_);
    SetCommTimeouts(handle_, &savedTimeouts_);
    CloseHandle(handle_);
  }

  bool SetRate(unsigned baud) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return Fail("reading the line settings");
    dcb.BaudRate = baud;
    if (!SetCommState(handle_, &dcb)) return Fail("setting the line rate");
    DCB check{};
    check.DCBlength = sizeof check;
    if (!GetCommState(handle_, &check)) return Fail("reading the line settings");
    if (check.BaudRate != baud) {
      error_ = "the device does not take the rate " + std::to_string(baud);
      return false;
    }
    return true;
  }

  void DiscardInput() override { PurgeComm(handle_, PURGE_RXCLEAR); }

  void DiscardUntilQuiet(std::chrono::milliseconds quiet, Deadline limit) override {
    std::uint8_t junk[256];
    while (std::chrono::steady_clock::now() < limit) {
      const auto wait = std::min(quiet, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            limit - std::chrono::steady_clock::now()));
      // The quiet time itself, not a shorter timeout left from a run.
      if (!SetTimeouts(std::chrono::steady_clock::now() + wait, true)) return;
      DWORD done = 0;
      if (!ReadFile(handle_, junk, sizeof junk, &done, nullptr) || done == 0) return;
    }
  }

  ExchangeResult Exchange(const std::uint8_t* out, std::uint8_t* in, std::size_t count, Deadline deadline) override {
    ExchangeResult r;
    // The whole run in one write; the input buffer (SetupComm) holds all its echoes.
    while (r.written < count) {
      if (!SetTimeouts(deadline)) {
        r.ioFailed = true;
        return r;
      }
      DWORD done = 0;
      ++r.writeCalls;
      if (!WriteFile(handle_, out + r.written, static_cast<DWORD>(count - r.written), &done, nullptr)) {
        r.ioFailed = true;
        Fail("writing to the line");
        return r;
      }
      r.written += done;
      if (done == 0 && MillisecondsUntil(deadline) == 0) return r;  // the line takes nothing
    }
    while (r.received < count) {
      if (!SetTimeouts(deadline)) {
        r.ioFailed = true;
        break;
      }
      DWORD done = 0;
      ++r.readCalls;
      if (!ReadFile(handle_, in + r.received, static_cast<DWORD>(count - r.received), &done, nullptr)) {
        r.ioFailed = true;
        Fail("reading from the line");
        break;
      }
      r.received += done;
      if (done == 0 && MillisecondsUntil(deadline) == 0) break;
    }
    return r;
  }

  bool SetControlLine(PullupLine line, bool on) override {
    if (line == PullupLine::None) return false;
    DWORD function = line == PullupLine::Rts ? (on ? SETRTS : CLRRTS) : (on ? SETDTR : CLRDTR);
    if (!EscapeCommFunction(handle_, function)) return Fail("switching the pull-up control line");
    return true;
  }

  const std::string& error() const override { return error_; }
  // The communications API shows no adapter's latency timer: say what to set.
  const LatencySetting& latency() const override {
    static const LatencySetting kUnknown{
        -1, -1,
        "the system does not show the adapter's latency timer: set it to 1 ms in the port's advanced "
        "settings (Device Manager) where the adapter's driver offers it"};
    return kUnknown;
  }

 private:
  // A read returns as soon as any byte is there, or after the timeout; a write ends
  // after it at the latest. The timeout never goes beyond the deadline, and it is
  // set again only when it must shrink for that or has become far too short (or
  // `exact` asks for it): each setting is a system call, and most runs reuse the
  // one before.
  bool SetTimeouts(Deadline deadline, bool exact = false) {
    const DWORD left = std::max<DWORD>(1, MillisecondsUntil(deadline));
    if (!exact && timeout_ != 0 && left >= timeout_ && left <= 4 * timeout_) return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = left;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = left;
    if (!SetCommTimeouts(handle_, &t)) {
      timeout_ = 0;
      return Fail("setting the line timeouts");
    }
    timeout_ = left;
    return true;
  }

  bool Fail(const char* what) {
    error_ = SystemError(what);
    return false;
  }

  HANDLE handle_;
  DCB savedState_;
  COMMTIMEOUTS savedTimeouts_;
  DWORD timeout_ = 0;  // the read and write timeout set now, in ms (0: none set)
  std::string error_;
};

}  // namespace

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& device, std::string& error) {
  if (device.empty()) {
    error = "no serial device configured";
    return nullptr;
  }
  const std::string path = DevicePath(device);
  // No sharing: a communications device opened this way is this process's alone.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
      error = device + ": is in use by another program";
    } else {
      error = SystemError(("cannot open " + device).c_str());
    }
    return nullptr;
  }
  auto fail = [&](std::string why) -> std::unique_ptr<SerialPort> {
    error = device + ": " + why;
    CloseHandle(handle);
    return nullptr;
  };
  if (GetFileType(handle) != FILE_TYPE_CHAR) return fail("is not a serial device");
  DCB saved{};
  saved.DCBlength = sizeof saved;
  COMMTIMEOUTS savedTimeouts{};
  if (!GetCommState(handle, &saved) || !GetCommTimeouts(handle, &savedTimeouts)) {
    return fail("is not a serial device");
  }
  // Room for the echoes of the longest run of slot bytes.
  SetupComm(handle, 16384, 16384);
  DCB raw = saved;
  raw.fBinary = TRUE;
  raw.fParity = FALSE;
  raw.fOutxCtsFlow = FALSE;
  raw.fOutxDsrFlow = FALSE;
  raw.fDtrControl = DTR_CONTROL_DISABLE;
  raw.fDsrSensitivity = FALSE;
  raw.fOutX = FALSE;
  raw.fInX = FALSE;
  raw.fErrorChar = FALSE;
  raw.fNull = FALSE;
  raw.fRtsControl = RTS_CONTROL_DISABLE;
  raw.fAbortOnError = FALSE;
  raw.ByteSize = 8;
  raw.Parity = NOPARITY;
  raw.StopBits = ONESTOPBIT;
  if (!SetCommState(handle, &raw)) {
    const std::string why = SystemError("cannot be set to raw mode");
    SetCommState(handle, &saved);
    return fail(why);
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return std::make_unique<Win32SerialPort>(handle, saved, savedTimeouts);
}

}  // namespace vser
