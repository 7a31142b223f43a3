// The debug log: level and stream, written only at attach and detach.
#pragma once

#include <cstdio>

namespace vesk {

// Current debug level, 0 (no log) to 9.
int DebugLevel();
// The open log stream, or null.
std::FILE* DebugLogStream();
// Formats one text whole and writes it with a single call, then flushes, so that
// lines of two threads never interleave. Does nothing (returns 0) while no log is
// open. Returns the number of characters written.
int DebugPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Reads "DebugLevel" and "DebugFile" and opens the log; returns the level.
int ReadDebugSettings();
// Flushes and closes the log and sets the level to 0.
void CloseDebugLog();

}  // namespace vesk
