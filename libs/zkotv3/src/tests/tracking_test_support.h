#pragma once

// Shared pieces of the tracking library's tests: a temporary folder that is also the documents
// folder, the QA log read back as messages, outside commands, and the record file fixtures made by
// python (never by the library).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stream/background_file_writer.h"
#include "libs/zkotv3/src/messages.h"
#include "host/system_info.h"

namespace zkotv3::testing {

// A fresh folder, made the documents folder while it lives; the QA log goes there.
class TestFolder {
 public:
  TestFolder() {
    char pattern[] = "/tmp/zkotv3_test_XXXXXX";
    path_ = ::mkdtemp(pattern);
    kovo::platform::SetDocumentsPath(path_.c_str());
  }
  ~TestFolder() {
    SetLogEnabled(false);
    kovo::platform::SetDocumentsPath(nullptr);
    // The record files are written behind the library: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  std::string Read(const std::string& name) const {
    std::ifstream file(File(name), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }

 private:
  std::string path_;
};

// The messages of the QA log lines written so far (the "[ZKOTv3] LOG ## At: N # " part removed).
inline std::vector<std::string> LoggedMessages(const TestFolder& folder) {
  std::vector<std::string> messages;
  std::istringstream lines(folder.Read(kLogFileName));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t mark = line.find(" # ");
    messages.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
  }
  return messages;
}

// Logging into the folder, and the messages logged since the last Take.
class LogCapture {
 public:
  explicit LogCapture(const TestFolder& folder) : folder_(folder) { SetLogEnabled(true); }
  ~LogCapture() { SetLogEnabled(false); }
  std::vector<std::string> Take() {
    std::vector<std::string> all = LoggedMessages(folder_);
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
    seen_ = all.size();
    return fresh;
  }

 private:
  const TestFolder& folder_;
  size_t seen_ = 0;
};

// Standard output of a shell command; the exit status in *status when given.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// Splits a log line "[ZKOTv3] LOG ## At: <digits> # <message>": false when it has another shape.
inline bool SplitLogLine(const std::string& line, long long* seconds, std::string* message) {
  static const std::string prefix = "[ZKOTv3] LOG ## At: ";
  if (line.rfind(prefix, 0) != 0) return false;
  size_t end = prefix.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == prefix.size() || line.compare(end, 3, " # ") != 0) return false;
  *seconds = std::stoll(line.substr(prefix.size(), end - prefix.size()));
  *message = line.substr(end + 3);
  return true;
}

// Whether the text has the shape of a lower-case version 4 UUID.
inline bool IsUuidV4(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

inline std::string RecordFilesScript() { return std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/record_files.py"; }

// Writes a record file fixture with python (see record_files.py).
inline void WriteFixture(const std::string& path, const std::string& kind, int argument = 0) {
  int status = -1;
  RunCommand(RecordFilesScript() + " write '" + path + "' " + kind + " " + std::to_string(argument), &status);
  ASSERT_EQ(status, 0) << kind;
}

// The JSON texts of a record file as python reads them; *whole false when python met a damaged record.
inline std::vector<std::string> ReadWithPython(const std::string& path, bool* whole) {
  int status = -1;
  std::istringstream lines(RunCommand(RecordFilesScript() + " read '" + path + "'", &status));
  *whole = status == 0;
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(lines, line)) texts.push_back(line);
  return texts;
}

}  // namespace zkotv3::testing
