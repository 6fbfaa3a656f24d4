// The system log of the host: one line of text to standard error, and a hook through which
// tests (and the engine's log sink) can see every line.
#pragma once

#include <functional>

namespace kovo::host {

// Writes the text as one line (a line feed is added unless it ends with one).
void LogLine(const char* text);
// printf-style form of LogLine.
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Working detail: logged as LogFormat only while debug lines are shown (off by default; the
// game's --log-level turns them on together with the engine's).
void SetDebugShown(bool shown);
bool IsDebugShown();
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every logged line is also handed to the hook; an empty hook removes it. Returns the old one.
using LogHook = std::function<void(const char* line)>;
LogHook SetLogHook(LogHook hook);

}  // namespace kovo::host
