/*
 * Turns the stored values of one port into a PortSettings, or into a message that names the value
 * to set. The settings key is open only during one read, and the device is looked up first because
 * a port without one needs no pull-up setting.
 */
#include "port_settings.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "platform/platform.h"

namespace vser {
namespace {

namespace platform = vesk::platform;

// Owns the key handle for one scope. Copying is deleted because two owners would close the same
// handle twice.
class OpenKey {
 public:
  OpenKey() : key_(platform::OpenSettingsKey()) {}
  ~OpenKey() {
    if (key_ != nullptr) platform::CloseSettingsKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  explicit operator bool() const { return key_ != nullptr; }

  // A string value; nothing when missing, not a string, or empty.
  std::optional<std::string> String(const std::string& name) const {
    std::array<std::uint8_t, 256> data{};
    std::uint32_t length = data.size() - 1;
    platform::ValueType type = platform::ValueType::Other;
    if (!platform::ReadSettingsValue(key_, name.c_str(), &type, data.data(), &length)) return std::nullopt;
    if (type != platform::ValueType::String) return std::nullopt;
    // The reported length may count a stored terminating zero, so trailing zeros are stripped: the
    // five bytes of "COM3" and its zero become "COM3".
    std::string text(reinterpret_cast<const char*>(data.data()), length);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
  }

 private:
  platform::SettingsKey* key_;
};

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string DeviceValueName(int port) { return "SerialPort" + std::to_string(port); }
std::string PullupValueName(int port) { return "SerialPullup" + std::to_string(port); }

std::optional<PortSettings> ReadPortSettings(int port, std::string& error) {
  OpenKey key;
  // A key that cannot be opened reads like a missing value; past the check below, the key is known
  // to be open.
  const auto device = key ? key.String(DeviceValueName(port)) : std::nullopt;
  if (!device) {
    error = "port " + std::to_string(port) + " has no serial device: set the string value " + DeviceValueName(port);
    return std::nullopt;
  }
  PortSettings settings;
  settings.device = *device;
  if (const auto pullup = key.String(PullupValueName(port))) {
    const std::string line = Lower(*pullup);
    if (line == "rts") settings.pullup = PullupLine::Rts;
    else if (line == "dtr") settings.pullup = PullupLine::Dtr;
    else if (line != "none") {
      error = PullupValueName(port) + " is \"" + *pullup + "\": use RTS, DTR or none";
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace vser
