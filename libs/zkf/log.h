#pragma once

// The framework log: Print and PrintError format a message, drop the inline console commands
// ("{push:red}" and the like, which change nothing here) and write the rest in pieces of at most
// 255 characters to the console stream and, when file logging is on, to the log file after a
// local-time stamp. Report writes one "[zkf] " line to the host's log whatever the switches
// say, for failures the framework finds in its own work.

#include <cstdint>
#include <ctime>
#include <string>

namespace zkf {

// Writes the message and a line feed; nothing while the log is switched off.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the message without a line feed; nothing while the log is switched off.
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Process-wide switches, all off at start; any thread.
void SetLogEnabled(bool enabled);
void SetFileLogging(bool enabled);
void SetTimeStampsSuppressed(bool suppressed);
// The file that file logging appends to; empty: none.
void SetLogFilePath(const std::string& path);

// Where the console pieces go; null restores the default, which hands each message's text to
// the host's log as one line.
using ConsoleSink = void (*)(const char* piece, void* context);
void SetConsoleSink(ConsoleSink sink, void* context);

// The largest piece written at once.
inline constexpr size_t kLogPieceSize = 255;

// The local time, broken down.
struct LocalTime {
  int32_t year;         // full year
  int32_t dayOfYear;    // 0 to 365
  int32_t hour, minute, second;
  int32_t milliseconds; // always 0
  int32_t month;        // 0 to 11
  int32_t day;          // 1 to 31
  int32_t weekday;      // 0 Sunday
};
LocalTime GetLocalTime();
// The clock the local time is read from (seconds since the epoch); null: the system's.
using WallClock = time_t (*)();
void SetWallClock(WallClock clock);

}  // namespace zkf
