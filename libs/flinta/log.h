#pragma once

// The player's log: printf-style lines (ending in a line feed) formatted into one shared 500-byte
// buffer, of which at most 499 characters are kept, and handed to the host interface. Without a
// host interface nothing is formatted.

namespace flinta {

inline constexpr int kLogBufferSize = 500;

void logMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A script's trace line: the text followed by a line feed, at message level.
void trace(const char* text);

}  // namespace flinta
