#pragma once

// Whole-text files of the options library, the documents folder and the replaceable assertion
// handler.

#include <string>

namespace gameoptions {

class FileManager {
 public:
  // The whole file up to its end or its first zero byte; the empty text when it does not open.
  static std::string ReadFile(const std::string& path);
  // Replaces the file atomically with the text: the old content or the whole new one. False,
  // with the reason in `reason` when given, when the file could not be committed.
  static bool SaveFile(const std::string& path, const std::string& text, std::string* reason = nullptr);
  // True when the file opens for reading.
  static bool FileExists(const std::string& path);
};

// The user's documents folder (the home folder's "Documents", or $HOME when it has none).
std::string GetGOCheatsPath();
// The same folder, or "." when the system names none.
std::string DocumentsFolder();

// An assertion handler sets `result`, is given the failed expression and message (each may be
// null), the source file and line, and returns an integer.
using AssertHandler = int (*)(int& result, const char* expression, const char* message, const char* file, int line);

// Prints "<file>(<line>): Assert Failure: '<expression>' <message>" with the null parts left out
// and sets the result to 1; answers 1.
int DefaultAssertHandler(int& result, const char* expression, const char* message, const char* file, int line);
void SetAssertHandler(AssertHandler handler);
AssertHandler GetAssertHandler();

}  // namespace gameoptions
