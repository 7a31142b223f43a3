// The platform layer: the only door of the library to the operating system.
// Two implementations: win32/ (the Windows APIs) and posix/ (dlopen and a settings
// file in the registry-export format). Nothing else in the library includes
// <windows.h> or POSIX headers.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vesk::platform {

// ---- dynamic libraries ---------------------------------------------------------
using LibraryHandle = void*;

// Loads a library by file name. A plain name (no directory part) is searched the
// platform's safe way: never in the current directory. An empty name fails without
// calling the loader. Returns null on failure.
LibraryHandle LoadLibraryByName(const char* name);
// Looks up an exported entry point by its exact name; null when missing.
void* LookupEntry(LibraryHandle library, const char* name);
void ReleaseLibrary(LibraryHandle library);

// ---- settings: the current user's key "Software\Corvane\Vantor Drivers" ------------
struct SettingsKey;  // opaque

enum class ValueType { String, Other };

// Opens the key for reading; null when it cannot be opened (no key, no settings file,
// no such section, or a malformed file).
SettingsKey* OpenSettingsKey();
// Reads a value. `length` holds the room of `data` on entry and the number of bytes
// stored on success (for strings the stored bytes include the terminating zero when the
// value was stored with one). Fails (returns false) when the value is missing or does
// not fit; `data` is then not to be used.
bool ReadSettingsValue(SettingsKey* key, const char* name, ValueType* type, std::uint8_t* data,
                       std::uint32_t* length);
void CloseSettingsKey(SettingsKey* key);

// ---- time, process, streams -----------------------------------------------------
std::uint32_t TickCount();  // milliseconds since start, wraps at 2^32
void SleepMilliseconds(std::uint32_t milliseconds);

struct LocalTime {
  int year, month, day, hour, minute, second;  // month 1..12
};
LocalTime CurrentLocalTime();
std::uint32_t ProcessId();
void WriteStandardError(const char* text);

// ---- the debug log file -----------------------------------------------------------
// Default path of the log when no "DebugFile" is set. Windows: "c:\vantorlog.txt";
// POSIX: a per-user path (see posix/log_file.cpp).
const char* DefaultLogPath();
// Opens a log file for appending, creating it when missing, shared with other
// readers. POSIX: created readable by the user alone; the default log path is never
// opened through a symbolic link (a configured one may be a link).
std::FILE* OpenLogForAppend(const char* path);

}  // namespace vesk::platform

// Provided by the library's composition root (library/process_lifecycle.cpp) and
// called by the platform's attach/detach (DllMain on Windows, constructor and
// destructor on POSIX).
namespace vesk {
void OnProcessAttach();
// processExiting: the process is ending (nothing may be released then).
void OnProcessDetach(bool processExiting);
}  // namespace vesk
