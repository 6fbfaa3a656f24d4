#include "libs/zkwebtools/event_stream.h"

#include <cctype>

namespace zkwebtools {

bool EventStreamParser::Feed(const uint8_t* bytes, size_t count) {
  if (failed_) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    bool ok = true;
    switch (lineEnd_) {
      case kNone:
        if (c == kCR) {
          lineEnd_ = kCR;
        } else if (c == kLF) {
          lineEnd_ = kLF;
        } else {
          line_.push_back(static_cast<char>(c));
          ok = line_.size() <= limits_.maxLineBytes;
        }
        break;
      case kCR:
        if (c == kCR) {
          ok = EndEvent();
        } else if (c == kLF) {
          ok = FinishLine();
          lineEnd_ = kLF;
        } else {
          ok = FinishLine();
          lineEnd_ = kNone;
          line_.push_back(static_cast<char>(c));
        }
        break;
      case kLF:
        if (c == kCR || c == kLF) {
          ok = EndEvent();
        } else {
          ok = FinishLine();
          lineEnd_ = kNone;
          line_.push_back(static_cast<char>(c));
        }
        break;
    }
    if (!ok) {
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool EventStreamParser::FinishLine() {
  if (line_.empty()) return true;
  std::string line;
  line.swap(line_);
  if (line[0] == ':') return true;
  std::string name;
  std::string value;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) {
    name = line;
  } else {
    name = line.substr(0, colon);
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    value = line.substr(start);
  }
  if (name.empty()) return true;
  fieldBytes_ += name.size() + value.size();
  if (fieldBytes_ > limits_.maxEventBytes) return false;
  fieldLines_.emplace_back(std::move(name), std::move(value));
  return true;
}

bool EventStreamParser::EndEvent() {
  if (!FinishLine()) return false;
  lineEnd_ = kNone;
  if (fieldLines_.empty()) return true;
  ServerEvent event;
  for (const auto& [name, value] : fieldLines_) {
    if (name == "event") {
      event.event = value;
      event.eventSet = true;
    } else if (name == "data") {
      if (event.dataSet) {
        event.data.push_back('\n');
        event.data += value;
      } else {
        event.data = value;
        event.dataSet = true;
      }
    } else if (name == "id") {
      event.id = value;
      event.idSet = true;
    } else if (name == "retry") {
      size_t i = 0;
      while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
      uint64_t number = 0;
      bool digits = false;
      while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        number = number * 10 + static_cast<uint64_t>(value[i] - '0');
        if (number > 0xFFFFFFFFu) number = 0xFFFFFFFFu;
        digits = true;
        ++i;
      }
      if (digits) {
        event.retry = static_cast<uint32_t>(number);
        event.retrySet = true;
      }
    }
  }
  fieldLines_.clear();
  fieldBytes_ = 0;
  if (!event.dataSet) return true;
  if (events_.size() >= limits_.maxQueuedEvents) return false;
  events_.push_back(std::move(event));
  return true;
}

void EventStreamParser::Reset() {
  fieldLines_.clear();
  fieldBytes_ = 0;
  line_.clear();
  events_.clear();
  lineEnd_ = kNone;
  failed_ = false;
}

bool EventStreamParser::PopEvent(ServerEvent& out) {
  if (events_.empty()) return false;
  ServerEvent taken = std::move(events_.front());
  events_.pop_front();
  out = std::move(taken);
  return true;
}

namespace {

bool IsTokenByte(unsigned char c) { return c >= 0x21 && c <= 0x7E && c != ':' && c != ';' && c != '\\'; }

}  // namespace

bool SplitHeaderTokens(const std::string& line, std::string* name, std::string* value) {
  size_t i = 0;
  while (i < line.size() && IsTokenByte(static_cast<unsigned char>(line[i]))) ++i;
  if (i == line.size()) return false;
  *name = line.substr(0, i);
  const size_t colon = line.find(':', i);
  value->clear();
  if (colon == std::string::npos) return true;
  size_t start = colon + 1;
  while (start < line.size() && !IsTokenByte(static_cast<unsigned char>(line[start]))) ++start;
  size_t end = start;
  while (end < line.size() && IsTokenByte(static_cast<unsigned char>(line[end]))) ++end;
  *value = line.substr(start, end - start);
  return true;
}

}  // namespace zkwebtools
