/*
 * Keeps at most one owned stream per resource: the drop flag and the loaded state may be set in
 * either order, and the later call deletes the stream.
 */
#include "engine/stream/resource.h"

#include "engine/core/memory.h"
#include "engine/stream/stream.h"

namespace kovo {

Resource::~Resource() { DeleteStream(); }

void* Resource::operator new(size_t size) noexcept { return AllocUninitialized(size); }
void Resource::operator delete(void* block) noexcept { Free(block); }

bool Resource::HasChanged() { return stream_ != nullptr && stream_->HasChanged(); }

void Resource::SetLoaded(uint8_t state) {
  loadState_ = state;
  if (state == 1 && dropStream_ != 0) DeleteStream();
}

void Resource::SetDropStreamWhenLoaded(uint8_t drop) {
  dropStream_ = drop;
  if (drop == 1 && loadState_ != 0) DeleteStream();
}

void Resource::AdoptStream(stream::IStream* stream) {
  // Adopting the stream already held must skip the delete, or stream_ would point at freed memory.
  if (stream != stream_) DeleteStream();
  stream_ = stream;
}

void Resource::DeleteStream() {
  delete stream_;
  stream_ = nullptr;
}

}  // namespace kovo
