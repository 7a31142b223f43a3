// The debug log: settings, stream and the line writer.
#include "dispatch/debug_log.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "dispatch/settings.h"
#include "dispatch/vesk32.h"
#include "platform/platform.h"

namespace vesk {
namespace {

// Written only at attach and detach; read by every logging call.
int g_debugLevel = 0;
std::FILE* g_logStream = nullptr;

int LevelFromSettings(platform::SettingsKey* key) {
  SettingText value;
  if (!ReadStringSetting(key, "DebugLevel", &value)) return 0;
  const std::int32_t level = ParseDecimal(value.text);
  if (level < 0 || level > 9) {
    std::string message = "ERROR, bad debug level found ";
    message += value.text;
    message += ", should be a number!\n";
    platform::WriteStandardError(message.c_str());
    return 0;
  }
  return level;
}

}  // namespace

int DebugLevel() { return g_debugLevel; }
std::FILE* DebugLogStream() { return g_logStream; }

int DebugPrint(const char* format, ...) {
  std::FILE* stream = g_logStream;
  if (stream == nullptr) return 0;
  char line[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return 0;
  if (static_cast<std::size_t>(length) >= sizeof line) length = sizeof line - 1;
  // One write of the whole text, so that lines of two threads never interleave.
  const std::size_t written = std::fwrite(line, 1, static_cast<std::size_t>(length), stream);
  std::fflush(stream);
  return static_cast<int>(written);
}

int ReadDebugSettings() {
  if (g_debugLevel != 0) return g_debugLevel;
  int level = 0;
  SettingText path;
  std::snprintf(path.text, sizeof path.text, "%s", platform::DefaultLogPath());
  if (platform::SettingsKey* key = platform::OpenSettingsKey()) {
    level = LevelFromSettings(key);
    if (level != 0) {
      SettingText file;
      if (ReadStringSetting(key, "DebugFile", &file)) path = file;
    }
    platform::CloseSettingsKey(key);
  }
  if (level == 0) return 0;
  g_logStream = platform::OpenLogForAppend(path.text);
  if (g_logStream == nullptr) {
    platform::WriteStandardError("ERROR, Could not open debug file!\n");
    return 0;
  }
  g_debugLevel = level;
  return level;
}

void CloseDebugLog() {
  if (g_debugLevel == 0) return;
  if (g_logStream != nullptr) {
    std::fflush(g_logStream);
    std::fclose(g_logStream);
    g_logStream = nullptr;
  }
  g_debugLevel = 0;
}

}  // namespace vesk

// The log stream's handle is the C stream (FILE*) the library writes to; an
// application may read its position or flush it, but must not close it.
extern "C" VESK_EXPORT short VESK_API LkGetDebugFileHandle(void** handle) {
  if (handle != nullptr) *handle = vesk::DebugLogStream();
  return 0;
}
