/*
 * Hosts a serial line on a pseudo terminal: the driver opens the terminal side, and a thread
 * serves the master side. The thread takes what has arrived, reads the terminal's current settings
 * as the frame of that whole run, asks the LineFarEnd for echoes and writes them back after any
 * delay. Send may also be called from another line's thread, as a relay does, so writes share a
 * mutex.
 */
#include "pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vser::emulator {
namespace {

unsigned BaudOf(speed_t speed) {
  switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    // A rate outside the table becomes 0, which matches no valid line rate.
    default: return 0;
  }
}

LineFrame FrameOf(int fd) {
  LineFrame frame;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return frame;  // baud 0: every byte a violation
  frame.baud = BaudOf(cfgetospeed(&t));
  frame.eightDataBits = (t.c_cflag & CSIZE) == CS8;
  frame.parity = (t.c_cflag & PARENB) != 0;
  frame.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  return frame;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The master is non-blocking, so a full buffer shows up here; wait up to 20 ms for room and
      // try again.
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 20);
        continue;
      }
      return false;
    }
    // A write may take only part: of 10 bytes with 6 taken, the next round sends the remaining 4.
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<PtyLine> PtyLine::Open(LineFarEnd& farEnd, std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The terminal side can be opened only once it is granted and unlocked, hence this order.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("no pseudo terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  const char* name = ptsname(master);
  // Held open for the life of the line, so that the terminal does not hang up when the driver
  // closes its end between sessions.
  const int terminal = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (terminal < 0) {
    error = std::string("cannot open the terminal side: ") + std::strerror(errno);
    close(master);
    return nullptr;
  }
  // Raw from the start: a terminal that echoes by itself would answer for the bus.
  termios t{};
  tcgetattr(terminal, &t);
  cfmakeraw(&t);
  tcsetattr(terminal, TCSANOW, &t);
  // Keeps a read or write on the master from blocking the thread past its stop flag.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyLine>(new PtyLine(farEnd, master, terminal, name));
}

PtyLine::PtyLine(LineFarEnd& farEnd, int master, int terminal, std::string path)
    : farEnd_(farEnd), master_(master), terminal_(terminal), devicePath_(std::move(path)) {
  thread_ = std::thread([this] { Serve(); });
}

PtyLine::~PtyLine() {
  stop_ = true;
  // The thread sees the flag after at most one 20 ms poll, unless it is answering or sleeping.
  // Joining first keeps it from using a closed descriptor.
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) close(master_);
  close(terminal_);
}

void PtyLine::HangUp() {
  stop_ = true;
  // Joined before the lock is taken: the thread may be waiting for writeMutex_ in Send, and
  // holding it here would deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(writeMutex_);
  close(master_);
  // Makes later Sends return false and keeps the destructor from closing the descriptor twice.
  master_ = -1;
}

bool PtyLine::Send(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard lock(writeMutex_);
  return master_ >= 0 && WriteAll(master_, bytes, count);
}

void PtyLine::Serve() {
  std::vector<std::uint8_t> bytes(4096);
  std::vector<std::uint8_t> echoes;
  while (!stop_) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
    const ssize_t n = read(master_, bytes.data(), bytes.size());
    if (n <= 0) continue;
    // The terminal side cannot change its settings before it has these echoes.
    const LineFrame frame = FrameOf(master_);
    echoes.clear();
    farEnd_.Answer(bytes.data(), static_cast<std::size_t>(n), frame, echoes);
    if (const unsigned late = farEnd_.LateMilliseconds(); late > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    }
    // A failed write ends the thread; it stays joinable for HangUp or the destructor.
    if (!echoes.empty() && !Send(echoes.data(), echoes.size())) break;
  }
}

}  // namespace vser::emulator
