#pragma once

// Opening the files of the documents, caches and data folders, which must be plain files: a
// device, FIFO or socket put in a file's place is refused without blocking (opened non-blocking,
// then checked), and a file larger than its format can hold is refused before a byte is read.

#include <cstdint>
#include <string>

namespace kovo::host {

enum class FileRefusal { kNone, kMissing, kNotRegular, kTooLarge, kUnreadable };

struct RegularFileError {
  FileRefusal refusal = FileRefusal::kNone;
  int error = 0;
  // What the path is when it is no plain file ("a FIFO", "a device", "a socket", "a folder").
  const char* kind = "";
  int64_t size = -1;
  // The largest size allowed, for kTooLarge.
  int64_t limit = -1;
};

// Opens path read-only when it is a regular file of at most maxBytes (negative: any size); -1 with
// the reason in error (when given) otherwise. The descriptor keeps O_NONBLOCK, which has no effect
// on a regular file's reads. size and modified get the file's size and modification time in
// seconds (when given), from the one fstat the check makes. Without followLinks a symbolic link at
// path is refused ("a link") and never followed: for copies from a folder that must not reach
// files elsewhere through its links.
int OpenRegularFile(const char* path, int64_t maxBytes, RegularFileError* error, int64_t* size = nullptr,
                    bool followLinks = true, int64_t* modified = nullptr);

// Reads a whole regular file of at most maxBytes into text; false with the reason otherwise (text
// is then empty). A file that grows past maxBytes while it is read is refused too.
bool ReadRegularFile(const char* path, int64_t maxBytes, std::string* text, RegularFileError* error);

// Why a file was refused, to follow its name in a line: "is a FIFO, not a file", "is larger than
// its format allows (209715200 bytes, at most 131328)", "cannot be read (Permission denied)";
// empty for kNone.
std::string DescribeRefusal(const RegularFileError& error);

// True when path (its links followed) names something that is no plain file: a FIFO, device,
// socket or folder, told in error (when given). False for a plain file and for nothing there.
bool IsNoPlainFile(const char* path, RegularFileError* error);

// True the first time this process meets this refusal of this path (a file read again and again,
// refused each time, is said once); false for kNone and kMissing. Any thread.
bool IsFirstRefusal(const std::string& path, const RegularFileError& error);

}  // namespace kovo::host
