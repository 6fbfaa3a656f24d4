#pragma once
// A log sink for tests: keeps every line written while it lives, each with its line feed, so a
// test can look for what the code said and how often.

#include <cstddef>
#include <string>

#include "engine/core/log.h"

namespace kovo::testing {

// Initialises the logger before the sink joins the channels.
struct LogStarted {
  LogStarted() { kovo::log::Init(nullptr); }
};

class LogLines : private LogStarted, public kovo::log::Sink {
 public:
  LogLines() {
    channel_ = kovo::log::GetDefaultChannel();
    if (channel_ != nullptr) channel_->Connect(this);
  }
  ~LogLines() override {
    if (channel_ != nullptr) channel_->Disconnect(this);
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  int Write(const kovo::log::Text& line) override {
    text += line.CStr();  // the formatted line, its line feed included
    return 1;
  }
  // How many times the part was said.
  size_t Count(const std::string& part) const {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  std::string text;

 private:
  kovo::log::Channel* channel_ = nullptr;
};

}  // namespace kovo::testing
