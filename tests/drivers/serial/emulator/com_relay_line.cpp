/*
 * Plays the far end of a relayed serial line on a Windows COM port. One thread reads a fixed-size
 * header, decodes from it the line frame and the byte count, reads that many bytes, and hands both
 * to the LineFarEnd, whose echoes it writes back unframed. The frame has to travel in the message
 * because this port's own settings say nothing of the driver's.
 */
#include "com_relay_line.h"

#include <windows.h>

#include <chrono>
#include <vector>

#include "relay_frame.h"

namespace vser::emulator {

std::unique_ptr<ComRelayLine> ComRelayLine::Open(LineFarEnd& farEnd, const std::string& farPort,
                                                 const std::string& driverPort, std::string& error) {
  // The device prefix is what lets CreateFile open ports from COM10 upwards.
  const std::string path = "\\\\.\\" + farPort;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open " + farPort + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reads the current state first, so fields not set below keep the port's values.
  GetCommState(handle, &dcb);
  dcb.BaudRate = 115200;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  // Reads return as soon as bytes are there, or after 50 ms, so that the thread
  // sees its stop flag.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = 50;
  // Bounds a blocked write, so that the thread can get back to its stop flag.
  timeouts.WriteTotalTimeoutConstant = 2000;
  if (!SetCommState(handle, &dcb) || !SetCommTimeouts(handle, &timeouts)) {
    error = farPort + " is not a serial port";
    CloseHandle(handle);
    return nullptr;
  }
  // Bytes left from before would be taken for a header, so they go before the thread starts.
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return std::unique_ptr<ComRelayLine>(new ComRelayLine(farEnd, handle, driverPort));
}

ComRelayLine::ComRelayLine(LineFarEnd& farEnd, void* handle, std::string driverPort)
    : farEnd_(farEnd), handle_(handle), driverPort_(std::move(driverPort)) {
  thread_ = std::thread([this] { Serve(); });
}

ComRelayLine::~ComRelayLine() {
  // The handle may be closed only after the join, as the thread uses it until then.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  CloseHandle(static_cast<HANDLE>(handle_));
}

bool ComRelayLine::ReadExactly(std::uint8_t* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    // A read that times out succeeds with 0 bytes, so the flag is tested before each try. With 10
    // bytes wanted and 4 received, the next read asks for 6 at offset 4.
    if (stop_) return false;
    DWORD done = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), bytes + got, static_cast<DWORD>(count - got), &done, nullptr)) {
      return false;
    }
    got += done;
  }
  return true;
}

void ComRelayLine::Serve() {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> echoes;
  relay::Header header{};
  while (!stop_) {
    if (!ReadExactly(header.data(), header.size())) continue;
    LineFrame frame;
    std::size_t count = 0;
    if (!relay::DecodeHeader(header, frame, count)) {
      // Out of step with the relay: drop what is there and wait for the next message.
      PurgeComm(static_cast<HANDLE>(handle_), PURGE_RXCLEAR);
      continue;
    }
    bytes.resize(count);
    // A message cut short by a stop or a read error is dropped whole, with no echo.
    if (!ReadExactly(bytes.data(), count)) continue;
    echoes.clear();
    farEnd_.Answer(bytes.data(), count, frame, echoes);
    if (const unsigned late = farEnd_.LateMilliseconds(); late > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    }
    DWORD written = 0;
    if (!echoes.empty()) {
      WriteFile(static_cast<HANDLE>(handle_), echoes.data(), static_cast<DWORD>(echoes.size()), &written, nullptr);
    }
  }
}

}  // namespace vser::emulator
