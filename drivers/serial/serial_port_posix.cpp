// The serial device on POSIX systems: termios in raw mode, poll for the timeouts.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapter_latency.h"
#include "device_access.h"
#include "serial_port.h"

namespace vser {
namespace {

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool RateConstant(unsigned baud, speed_t& speed) {
  switch (baud) {
    case 9600: speed = B9600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
  }
}

int MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Round up so that a wait does not end just before the deadline.
  return static_cast<int>(left.count()) + 1;
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, const termios& saved, const std::string& device) : fd_(fd), saved_(saved) {
    latency_.Lower(fd_, device);
  }
  ~PosixSerialPort() override {
    // Give the device back as it was found.
    latency_.Restore(fd_);
    tcflush(fd_, TCIOFLUSH);
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    close(fd_);
  }

  bool SetRate(unsigned baud) override {
    speed_t speed;
    if (!RateConstant(baud, speed)) {
      error_ = "rate " + std::to_string(baud) + " is not supported";
      return false;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return Fail("reading the line settings");
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail("setting the line rate");
    // tcsetattr succeeds when any one change took: check the rate itself.
    termios check{};
    if (tcgetattr(fd_, &check) != 0) return Fail("reading the line settings");
    if (cfgetospeed(&check) != speed || cfgetispeed(&check) != speed) {
      error_ = "the device does not take the rate " + std::to_string(baud);
      return false;
    }
    return true;
  }

  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }

  void DiscardUntilQuiet(std::chrono::milliseconds quiet, Deadline limit) override {
    std::uint8_t junk[256];
    while (std::chrono::steady_clock::now() < limit) {
      pollfd p{fd_, POLLIN, 0};
      const int wait = std::min(static_cast<int>(quiet.count()), MillisecondsUntil(limit));
      if (poll(&p, 1, wait) <= 0 || (p.revents & POLLIN) == 0) return;
      if (read(fd_, junk, sizeof junk) <= 0) return;
    }
  }

  ExchangeResult Exchange(const std::uint8_t* out, std::uint8_t* in, std::size_t count, Deadline deadline) override {
    ExchangeResult r;
    // Write and read in one loop: a long run may not fit the device's buffers
    // before its first echoes are taken out.
    while (r.received < count) {
      pollfd p{fd_, static_cast<short>(POLLIN | (r.written < count ? POLLOUT : 0)), 0};
      const int ready = poll(&p, 1, MillisecondsUntil(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        r.ioFailed = true;
        Fail("waiting for the line");
        break;
      }
      if (ready == 0) break;  // deadline: the echoes that came are all there are
      if ((p.revents & (POLLERR | POLLNVAL)) != 0 || ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0)) {
        r.ioFailed = true;
        error_ = "the device hung up or failed";
        break;
      }
      if ((p.revents & POLLOUT) != 0 && r.written < count) {
        ++r.writeCalls;
        const ssize_t n = write(fd_, out + r.written, count - r.written);
        if (n > 0) r.written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) {
          r.ioFailed = true;
          Fail("writing to the line");
          break;
        }
      }
      if ((p.revents & POLLIN) != 0) {
        ++r.readCalls;
        // Never more than was written: an echo cannot come before its byte.
        const std::size_t room = r.written - r.received;
        if (room == 0) {
          // Bytes nobody sent: a line that talks by itself.
          std::uint8_t junk[64];
          const ssize_t n = read(fd_, junk, sizeof junk);
          if (n > 0) {
            r.ioFailed = true;
            error_ = "the line sent bytes that were not echoes";
            break;
          }
          continue;
        }
        const ssize_t n = read(fd_, in + r.received, room);
        if (n > 0) r.received += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          r.ioFailed = true;
          if (n == 0) error_ = "the device hung up";
          else Fail("reading from the line");
          break;
        }
      }
    }
    return r;
  }

  bool SetControlLine(PullupLine line, bool on) override {
    if (line == PullupLine::None) return false;
    int bits = line == PullupLine::Rts ? TIOCM_RTS : TIOCM_DTR;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) return Fail("switching the pull-up control line");
    return true;
  }

  const std::string& error() const override { return error_; }
  const LatencySetting& latency() const override { return latency_.setting(); }

 private:
  bool Fail(const char* what) {
    error_ = SystemError(what);
    return false;
  }

  int fd_;
  termios saved_;
  AdapterLatency latency_;
  std::string error_;
};

}  // namespace

std::string AccessAdvice(const std::string& device) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return {};
  const group* owner = getgrgid(st.st_gid);
  if (owner == nullptr || st.st_gid == 0) {
    return "; the device is not open to a group: give it one with a udev rule (drivers/serial/README.md)";
  }
  const std::string name = owner->gr_name;
  return "; the device belongs to the group " + name + ": join it with 'sudo usermod -aG " + name +
         " $USER' and log in again, or give the adapter a udev rule (drivers/serial/README.md)";
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& device, std::string& error) {
  if (device.empty()) {
    error = "no serial device configured";
    return nullptr;
  }
  // Non-blocking, so that a FIFO without a writer or a modem line without carrier
  // cannot hold the open; no controlling terminal, never through the device's
  // own process group.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const bool denied = errno == EACCES;
    error = SystemError(("cannot open " + device).c_str());
    if (denied) error += AccessAdvice(device);
    return nullptr;
  }
  auto fail = [&](std::string why) -> std::unique_ptr<SerialPort> {
    error = device + ": " + why;
    close(fd);
    return nullptr;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISCHR(st.st_mode)) {
    if (S_ISFIFO(st.st_mode)) return fail("is a FIFO, not a serial device");
    if (S_ISREG(st.st_mode)) return fail("is a file, not a serial device");
    return fail("is not a serial device");
  }
  if (!isatty(fd)) return fail("is not a terminal (not a serial device)");
  // A lock that every cooperating program takes, and the terminal's own exclusive
  // mode, which keeps out later opens of programs that take no lock.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail("is in use by another program");
    return fail(std::string("cannot be locked: ") + std::strerror(errno));
  }
  if (ioctl(fd, TIOCEXCL) != 0) return fail(std::string("cannot be opened exclusively: ") + std::strerror(errno));
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return fail(std::string("cannot read its settings: ") + std::strerror(errno));
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  raw.c_cflag |= CS8 | CLOCAL | CREAD;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    const std::string why = std::strerror(errno);
    tcsetattr(fd, TCSANOW, &saved);
    return fail("cannot be set to raw mode: " + why);
  }
  return std::make_unique<PosixSerialPort>(fd, saved, device);
}

}  // namespace vser
