#pragma once

// The zlib inflater behind createInflaterFile: produces a compressed movie's bytes on demand and
// keeps the last 64 KiB it produced, so that a loader seeking back inside a tag costs no restart.
// Seeks to earlier positions restart inflation from the stream's start.

#include <zlib.h>

#include <cstdint>

#include "libs/flinta/file.h"

namespace flinta::zlib_adapter {

class inflater_impl {
 public:
  static constexpr int kInputSize = 4096;
  static constexpr int kWindowSize = 65536;

  static void* operator new(size_t size) { return allocObject(size); }
  static void operator delete(void* block) { freeMemory(block); }

  // Starts at the source's current position; a failed zlib start sets the error flag.
  explicit inflater_impl(File* source);
  inflater_impl(const inflater_impl&) = delete;
  inflater_impl& operator=(const inflater_impl&) = delete;
  ~inflater_impl();

  // Up to count bytes at the current position; 0 after an error or at the end.
  int read(void* buffer, int count);
  // 0 when position was reached, File::kSeekError when the stream ended before it or an error
  // stopped it (the position then stays where inflation got to).
  int seek(int position);
  int seekToEnd();
  int tell() const { return position_; }
  bool atEnd() const { return streamEnded_ && position_ == produced_; }
  bool hasError() const { return error_; }

  // Inflates up to count new bytes into buffer, adding them to what has been produced.
  int inflate_from_stream(void* buffer, int count);
  // Restarts from the start of the compressed stream.
  void reset();
  // Gives the compressed bytes read ahead but not consumed back to the source.
  void rewind_unused_bytes();
  // Ends the zlib stream; false when zlib reports a failure.
  bool end();

 private:
  void remember(const uint8_t* bytes, int count);
  int readFromWindow(uint8_t* out, int count);

  File* source_;
  z_stream zstream_{};
  bool zstreamOpen_ = false;
  int startPosition_;
  int produced_ = 0;   // bytes inflated so far
  int position_ = 0;   // logical position: produced_ or, after a short seek back, inside the window
  bool streamEnded_ = false;
  bool error_ = false;
  uint8_t* window_ = nullptr;  // ring of the last kWindowSize produced bytes
  uint8_t input_[kInputSize];
};

}  // namespace flinta::zlib_adapter
