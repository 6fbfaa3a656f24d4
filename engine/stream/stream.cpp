/*
 * Behaviour shared by streams and factories: allocation on the engine heap, change detection that
 * compares a file's present time with timeStamp_, and reading a stream whole.
 */
#include "engine/stream/stream.h"

#include "engine/core/memory.h"
#include "engine/stream/file_system.h"

namespace kovo::stream {

IStream::~IStream() = default;

void* IStream::operator new(size_t size) noexcept { return AllocUninitialized(size); }
void IStream::operator delete(void* block) noexcept { Free(block); }

bool IStream::FileHasChanged(const String& path) const {
  int32_t time = 0;
  if (!GetFileTime(path, &time)) return true;
  return static_cast<int64_t>(time) != timeStamp_;
}

bool IStream::UpdateFileTimeStamp(const String& path) {
  int32_t time = 0;
  if (!GetFileTime(path, &time)) {
    // Clearing the stamp drops the older time, so it cannot match the file later.
    timeStamp_ = 0;
    return false;
  }
  timeStamp_ = static_cast<int64_t>(time);
  return true;
}

IStreamFactory::~IStreamFactory() = default;

void* IStreamFactory::operator new(size_t size) noexcept { return AllocUninitialized(size); }
void IStreamFactory::operator delete(void* block) noexcept { Free(block); }

std::string ReadWholeText(IStream& stream) {
  std::string text;
  const uint32_t size = stream.GetSize();
  if (size == 0) return text;
  text.resize(size);
  stream.Seek(0);
  const int32_t read = stream.Read(text.data(), size);
  // The string shrinks to what arrived: with a size of 100, a read of 60 leaves 60 characters and
  // a read of -1 leaves none.
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return text;
}

}  // namespace kovo::stream
