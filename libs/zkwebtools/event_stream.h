#pragma once

// The server-sent event parser: bytes in, completed events out. Its state carries over between
// pieces, so an event may be split anywhere, even inside a CR LF pair.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {

class EventStreamParser {
 public:
  struct Limits {
    uint32_t maxLineBytes = 64u << 10;
    uint32_t maxEventBytes = 1u << 20;
    uint32_t maxQueuedEvents = 4096;
  };

  EventStreamParser() = default;
  explicit EventStreamParser(const Limits& limits) : limits_(limits) {}

  // Feeds the bytes in order; false once a bound was passed (the stream is then malformed and the
  // parser takes nothing more until Reset).
  bool Feed(const uint8_t* bytes, size_t count);
  void Reset();
  void SetLimits(const Limits& limits) { limits_ = limits; }

  bool HasEvent() const { return !events_.empty(); }
  // Moves the oldest event into out; false when none waits.
  bool PopEvent(ServerEvent& out);
  size_t GetEventCount() const { return events_.size(); }

 private:
  enum LineEnd : uint8_t { kNone = 0, kCR = 0x0D, kLF = 0x0A };
  bool FinishLine();
  bool EndEvent();

  Limits limits_;
  std::vector<std::pair<std::string, std::string>> fieldLines_;
  size_t fieldBytes_ = 0;
  std::string line_;
  std::deque<ServerEvent> events_;
  LineEnd lineEnd_ = kNone;
  bool failed_ = false;
};

// Splits a header line into a name and a value by tokens, as the event-stream receiver reads its
// "Content-Type" and "Transfer-Encoding": a token byte is 0x21-0x7E other than ":", ";" and "\".
// False when the line holds only token bytes (nothing is set then).
bool SplitHeaderTokens(const std::string& line, std::string* name, std::string* value);

}  // namespace zkwebtools
