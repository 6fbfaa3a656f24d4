/*
 * Inflates a zlib stream piece by piece and presents the result as a File through callbacks. Two
 * counters drive it: produced_ is how far zlib has got, position_ how far the caller has read, and
 * the bytes between them wait in the ring window. A read drains that gap before inflating more; a
 * seek moves position_ alone where it can and otherwise inflates forward, after a reset if the
 * target lies too far back. The source's own position belongs to this state, so other code must
 * not move it while the inflater is in use.
 */
#include "libs/flinta/zlib_adapter.h"

#include <cstring>

#include "libs/flinta/log.h"

namespace flinta::zlib_adapter {
namespace {

constexpr int kScratchSize = 4096;

int inflaterRead(void* buffer, int count, void* data) { return static_cast<inflater_impl*>(data)->read(buffer, count); }
int inflaterWrite(const void*, int, void*) { return 0; }
int inflaterSeek(int position, void* data) { return static_cast<inflater_impl*>(data)->seek(position); }
int inflaterSeekToEnd(void* data) { return static_cast<inflater_impl*>(data)->seekToEnd(); }
int inflaterTell(const void* data) { return static_cast<const inflater_impl*>(data)->tell(); }
bool inflaterAtEnd(const void* data) { return static_cast<const inflater_impl*>(data)->atEnd(); }
int inflaterClose(void* data) {
  auto* inflater = static_cast<inflater_impl*>(data);
  // Must run before the delete, because the count of unconsumed input lives in the inflater. The
  // destructor calls end() again, which then returns at once.
  inflater->rewind_unused_bytes();
  const bool ended = inflater->end();
  delete inflater;
  return ended ? 0 : File::kCloseError;
}

}  // namespace

inflater_impl::inflater_impl(File* source) : source_(source), startPosition_(source->tell()) {
  window_ = static_cast<uint8_t*>(allocMemory(kWindowSize));
  if (inflateInit(&zstream_) != Z_OK) {
    error_ = true;
    logError("flinta: zlib inflateInit failed\n");
    return;
  }
  // Set only on success, so end() never hands zlib a stream that failed to start.
  zstreamOpen_ = true;
}

inflater_impl::~inflater_impl() {
  end();
  freeMemory(window_, kWindowSize);
}

bool inflater_impl::end() {
  if (!zstreamOpen_) return true;
  zstreamOpen_ = false;
  return inflateEnd(&zstream_) == Z_OK;
}

void inflater_impl::remember(const uint8_t* bytes, int count) {
  if (!window_) return;
  if (count > kWindowSize) {
    bytes += count - kWindowSize;
    count = kWindowSize;
  }
  // produced_ already counts these bytes: they end at ring offset produced_ % kWindowSize.
  int at = static_cast<int>((static_cast<int64_t>(produced_) - count) % kWindowSize);
  // Copies in at most two runs, splitting where the ring wraps. With produced_ at 70000 and count
  // 10000, at is 60000: 5536 bytes fill the ring's end and 4464 go to its start.
  while (count > 0) {
    const int run = count < kWindowSize - at ? count : kWindowSize - at;
    std::memcpy(window_ + at, bytes, static_cast<size_t>(run));
    bytes += run;
    count -= run;
    at = 0;
  }
}

// Relies on produced_ - position_ staying within kWindowSize, otherwise the ring would already
// hold newer bytes. A null out only advances position_.
int inflater_impl::readFromWindow(uint8_t* out, int count) {
  int copied = 0;
  while (copied < count && position_ < produced_) {
    const int at = position_ % kWindowSize;
    int run = produced_ - position_;
    if (run > kWindowSize - at) run = kWindowSize - at;
    if (run > count - copied) run = count - copied;
    if (out) std::memcpy(out + copied, window_ + at, static_cast<size_t>(run));
    copied += run;
    position_ += run;
  }
  return copied;
}

// Advances produced_ but leaves position_ to the caller. Bytes made before a stream end or an
// error still count and are returned.
int inflater_impl::inflate_from_stream(void* buffer, int count) {
  if (error_ || streamEnded_ || count <= 0) return 0;
  zstream_.next_out = static_cast<Bytef*>(buffer);
  zstream_.avail_out = static_cast<uInt>(count);
  while (zstream_.avail_out > 0) {
    if (zstream_.avail_in == 0) {
      const int got = source_->read(input_, kInputSize);
      if (got <= 0) break;
      zstream_.next_in = input_;
      zstream_.avail_in = static_cast<uInt>(got);
    }
    const int result = inflate(&zstream_, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
      streamEnded_ = true;
      break;
    }
    if (result != Z_OK) {
      error_ = true;
      logError("flinta: zlib inflate failed (%d)\n", result);
      break;
    }
  }
  const int made = count - static_cast<int>(zstream_.avail_out);
  // Must precede remember(), which derives the ring offset from the new total.
  produced_ += made;
  remember(static_cast<const uint8_t*>(buffer), made);
  return made;
}

int inflater_impl::read(void* buffer, int count) {
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int copied = readFromWindow(out, count);
  while (copied < count && !error_ && !streamEnded_) {
    // The window is drained here, so position_ equals produced_ and both advance by the same
    // amount. Without a window this path serves small reads too, as bytes inflated ahead would
    // have nowhere to wait.
    if (!window_ || count - copied >= kScratchSize) {
      // Large reads inflate straight into the caller's buffer.
      const int made = inflate_from_stream(out + copied, count - copied);
      position_ += made;
      copied += made;
      if (made == 0) break;
      continue;
    }
    // Small reads (the stream reads a byte or a few at a time) are served from a block inflated
    // ahead into the window, so zlib runs once per block rather than once per byte.
    uint8_t block[kScratchSize];
    // A first read of 10 bytes inflates up to 4096, leaving position_ at 10; the following reads
    // use up the rest without calling zlib.
    if (inflate_from_stream(block, kScratchSize) == 0) break;
    copied += readFromWindow(out + copied, count - copied);
  }
  return copied;
}

int inflater_impl::seek(int target) {
  if (error_) return File::kSeekError;
  if (target < 0) target = 0;
  if (target < position_) {
    // With 100000 bytes produced the window starts at 34464: a seek to 40000 only moves position_,
    // one to 30000 restarts the stream.
    const int windowStart = produced_ > kWindowSize ? produced_ - kWindowSize : 0;
    if (window_ && target >= windowStart) {
      position_ = target;
      return 0;
    }
    reset();
    if (error_) return File::kSeekError;
  }
  if (target <= produced_ && target >= position_) {
    position_ = target;
    return 0;
  }
  // Skips what is already inflated, then inflates and discards up to the target; the discarded
  // bytes still enter the window.
  position_ = produced_;
  uint8_t scratch[kScratchSize];
  while (position_ < target) {
    const int step = target - position_ < kScratchSize ? target - position_ : kScratchSize;
    const int made = inflate_from_stream(scratch, step);
    if (made <= 0) break;
    position_ += made;
  }
  return position_ == target ? 0 : File::kSeekError;
}

int inflater_impl::seekToEnd() {
  if (error_) return File::kSeekError;
  position_ = produced_;
  uint8_t scratch[kScratchSize];
  for (;;) {
    const int made = inflate_from_stream(scratch, kScratchSize);
    if (made <= 0) break;
    position_ += made;
  }
  return 0;
}

void inflater_impl::reset() {
  streamEnded_ = false;
  error_ = false;
  if (!zstreamOpen_ || inflateReset(&zstream_) != Z_OK) {
    error_ = true;
    return;
  }
  // Input still buffered comes from a later part of the source and would be decoded as the
  // stream's start. The window needs no clearing, since reads stop at produced_, which returns to
  // 0.
  zstream_.next_in = nullptr;
  zstream_.avail_in = 0;
  zstream_.next_out = nullptr;
  zstream_.avail_out = 0;
  source_->seek(startPosition_);
  produced_ = 0;
  position_ = 0;
}

void inflater_impl::rewind_unused_bytes() {
  if (zstream_.avail_in == 0) return;
  // If zlib used 1000 bytes of a 4096-byte block, the source moves back 3096, to just after the
  // last byte consumed.
  source_->seek(source_->tell() - static_cast<int>(zstream_.avail_in));
  zstream_.avail_in = 0;
}

}  // namespace flinta::zlib_adapter

namespace flinta {

// The inflater is freed by inflaterClose, while the source is only borrowed and must outlive it.
File* createInflaterFile(File* source) {
  auto* inflater = new zlib_adapter::inflater_impl(source);
  return new File(inflater, zlib_adapter::inflaterRead, zlib_adapter::inflaterWrite, zlib_adapter::inflaterSeek,
                  zlib_adapter::inflaterSeekToEnd, zlib_adapter::inflaterTell, zlib_adapter::inflaterAtEnd,
                  zlib_adapter::inflaterClose);
}

}  // namespace flinta
