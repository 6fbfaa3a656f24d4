/*
 * Formats log messages, strips console commands and writes the rest out. Print and PrintError go
 * through FormatAndWrite to WriteMessage, which holds LogMutex for the whole message so that
 * threads do not interleave; Report goes straight to the host's log, past switches, mutex and
 * sink. The switches and the clock are atomics, while path and sink are guarded by the mutex. A
 * console sink runs with that mutex held, so a sink that logs or calls SetConsoleSink would ask
 * for it again.
 */
#include "libs/zkf/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/zkf/mutex.h"
#include "host/host_log.h"

namespace zkf {

namespace {

constexpr size_t kStackBufferSize = 1022;
constexpr size_t kCommandKept = 32;

std::atomic<bool> g_enabled{false};
std::atomic<bool> g_fileLogging{false};
std::atomic<bool> g_noStamps{false};
std::atomic<WallClock> g_wallClock{nullptr};

// Guards the log file's path and writes, and the console sink.
Mutex& LogMutex() {
  static Mutex mutex;
  return mutex;
}
std::string g_filePath;
ConsoleSink g_sink = nullptr;
void* g_sinkContext = nullptr;

class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Lock() { mutex_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

// The braced commands of the console, recognised by their beginning.
constexpr const char* kCommands[] = {"push:", "set:", "pop", "clear", "bgpush:", "bgset:", "bgpop", "bgclear"};

// Compares beginnings, so "set:blue" and also "popular" count as commands. The length test comes
// first because the text runs on past the closing brace.
bool IsCommand(const char* text, size_t length) {
  if (length > kCommandKept) length = kCommandKept;
  for (const char* command : kCommands) {
    size_t size = std::strlen(command);
    if (length >= size && std::memcmp(text, command, size) == 0) return true;
  }
  return false;
}

// One message's output: the console's text and the open log file.
struct Output {
  FILE* file = nullptr;
  std::string console;

  // Copying gives the slice the terminating null that fputs and the sink need. A run of 600
  // characters goes out as 255, 255 and 90.
  void Piece(const char* text, size_t length) {
    while (length > 0) {
      size_t size = length < kLogPieceSize ? length : kLogPieceSize;
      std::string piece(text, size);
      if (file != nullptr) std::fputs(piece.c_str(), file);
      if (g_sink != nullptr) g_sink(piece.c_str(), g_sinkContext);
      else console += piece;
      text += size;
      length -= size;
    }
  }
};

void WriteMessage(const char* text) {
  Lock lock(LogMutex());
  Output output;
  if (g_fileLogging.load() && !g_filePath.empty()) {
    output.file = std::fopen(g_filePath.c_str(), "a");  // not there: skipped silently
    if (output.file != nullptr && !g_noStamps.load()) {
      LocalTime now = GetLocalTime();
      std::fprintf(output.file, "[%02d/%02d/%02d@%02d:%02d:%02d] ", now.year % 100, now.month + 1,
                   now.day, now.hour, now.minute, now.second);
    }
  }
  // plain marks the start of text not yet written. "a{pop}b{x}c" writes "a", skips the command,
  // and writes "b{x}c" at the end.
  const char* plain = text;
  const char* cursor = text;
  while (*cursor != '\0') {
    if (*cursor != '{') {
      ++cursor;
      continue;
    }
    const char* close = std::strchr(cursor + 1, '}');
    if (close == nullptr) break;  // unterminated: plain text to the end
    if (!IsCommand(cursor + 1, static_cast<size_t>(close - cursor - 1))) {
      // The first '}' closes the text, so in "{a{pop}" the inner command is not seen and stays.
      cursor = close + 1;  // other braced text stays in the output
      continue;
    }
    output.Piece(plain, static_cast<size_t>(cursor - plain));
    cursor = close + 1;
    plain = cursor;
  }
  output.Piece(plain, std::strlen(plain));
  if (output.file != nullptr) std::fclose(output.file);
  if (g_sink == nullptr && !output.console.empty()) kovo::host::LogLine(output.console.c_str());
}

void FormatAndWrite(bool lineFeed, const char* format, va_list args) {
  char buffer[kStackBufferSize];
  va_list again;
  // The first vsnprintf uses args up, so the second pass needs its own copy.
  va_copy(again, args);
  int needed = std::vsnprintf(buffer, sizeof(buffer), format, args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  std::vector<char> heap;
  char* text = buffer;
  // needed excludes the terminator; the two extra bytes hold the line feed and the null. A Print
  // of 5 characters takes 7 bytes, with the line feed at index 5 and the null at 6.
  if (static_cast<size_t>(needed) + 1 >= sizeof(buffer) || lineFeed) {
    heap.resize(static_cast<size_t>(needed) + 2);
    std::vsnprintf(heap.data(), heap.size(), format, again);
    text = heap.data();
  }
  va_end(again);
  if (lineFeed) {
    text[needed] = '\n';
    text[needed + 1] = '\0';
  }
  WriteMessage(text);
}

}  // namespace

void Print(const char* format, ...) {
  if (!g_enabled.load()) return;
  va_list args;
  va_start(args, format);
  FormatAndWrite(true, format, args);
  va_end(args);
}

void PrintError(const char* format, ...) {
  if (!g_enabled.load()) return;
  va_list args;
  va_start(args, format);
  FormatAndWrite(false, format, args);
  va_end(args);
}

void Report(const char* format, ...) {
  // Longer messages are cut to 511 characters.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string line = "[zkf] ";
  line += buffer;
  kovo::host::LogLine(line.c_str());
}

void SetLogEnabled(bool enabled) { g_enabled = enabled; }
void SetFileLogging(bool enabled) { g_fileLogging = enabled; }
void SetTimeStampsSuppressed(bool suppressed) { g_noStamps = suppressed; }

void SetLogFilePath(const std::string& path) {
  Lock lock(LogMutex());
  g_filePath = path;
}

void SetConsoleSink(ConsoleSink sink, void* context) {
  // Changing both under the mutex keeps a sink from being called with another's context, and after
  // the return no other thread is still inside the old sink.
  Lock lock(LogMutex());
  g_sink = sink;
  g_sinkContext = context;
}

void SetWallClock(WallClock clock) { g_wallClock = clock; }

LocalTime GetLocalTime() {
  WallClock clock = g_wallClock.load();
  time_t now = clock != nullptr ? clock() : std::time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  LocalTime local{};
  // tm_year counts from 1900; tm_mon is passed on as 0 to 11, which is why the file stamp adds 1.
  local.year = parts.tm_year + 1900;
  local.dayOfYear = parts.tm_yday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.milliseconds = 0;
  local.month = parts.tm_mon;
  local.day = parts.tm_mday;
  local.weekday = parts.tm_wday;
  return local;
}

}  // namespace zkf
