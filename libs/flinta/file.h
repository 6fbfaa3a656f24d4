#pragma once

// The one file object through which the player reads movies, fonts and images: a data pointer and
// a table of operations, so that a plain file, a read-ahead block over another file, a zlib
// inflater over another file and a block of memory look alike to the SWF reader.
//
// Positions are absolute byte offsets. seek returns 0 on success and kSeekError when the position
// could not be reached (the file then stands where it could get to).

#include <cstdint>

#include "libs/flinta/memory.h"

namespace flinta {

class membuf;

class File {
 public:
  using ReadFunction = int (*)(void* buffer, int count, void* data);
  using WriteFunction = int (*)(const void* buffer, int count, void* data);
  using SeekFunction = int (*)(int position, void* data);
  using SeekToEndFunction = int (*)(void* data);
  using TellFunction = int (*)(const void* data);
  using AtEndFunction = bool (*)(const void* data);
  using CloseFunction = int (*)(void* data);

  enum Error { kNoError = 0, kOpenError = 1, kSeekError = 4, kCloseError = 5 };

  static void* operator new(size_t size) { return allocObject(size); }
  static void operator delete(void* block) { freeMemory(block); }

  // A file over an adapter's data and operations.
  File(void* data, ReadFunction read, WriteFunction write, SeekFunction seek, SeekToEndFunction seekToEnd,
       TellFunction tell, AtEndFunction atEnd, CloseFunction close);
  // Opens a name with fopen's mode: the host interface maps the movie file name and builds the
  // full path from folder and name. On failure error() is kOpenError and every operation does
  // nothing, and the failure is logged unless the caller has another place to try (quiet).
  File(const char* name, const char* mode, const char* folder = "", bool quiet = false);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file when it is still open.
  ~File();

  int error() const { return error_; }
  bool isOpen() const { return read_ != nullptr; }

  int read(void* buffer, int count);
  int write(const void* buffer, int count);
  int seek(int position);
  int seekToEnd();
  int tell() const;
  bool atEnd() const;
  // Closes the adapter (releasing it) and clears the operations; 0 or an error code.
  int close();

  // Repeats read until count bytes arrived or a read gives nothing; returns the bytes read.
  int readFully(void* buffer, int count);
  // Reads count bytes (the membuf's size when count is -1) into the membuf, which is resized to the
  // bytes that arrived; returns that count, -1 when the buffer could not be sized.
  int readInto(membuf* buffer, int count = -1);

 private:
  void* data_ = nullptr;
  ReadFunction read_ = nullptr;
  WriteFunction write_ = nullptr;
  SeekFunction seek_ = nullptr;
  SeekToEndFunction seekToEnd_ = nullptr;
  TellFunction tell_ = nullptr;
  AtEndFunction atEnd_ = nullptr;
  CloseFunction close_ = nullptr;
  int error_ = kNoError;
};

// A file reading through a 4,096-byte read-ahead block over source (for uncompressed movies). The
// source stays open and owned by the caller; closing the new file frees only the block.
File* createReadAheadFile(File* source);
// A file over size bytes of memory, which must outlive it.
File* createMemoryFile(const void* bytes, int size);
// A file inflating the zlib stream that starts at source's current position (for compressed
// movies). Closing it leaves the source at the first byte zlib did not consume.
File* createInflaterFile(File* source);

}  // namespace flinta
