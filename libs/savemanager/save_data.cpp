/*
 * Manages the malloc buffer behind a save and the image that CloudSave gathers in it piece by
 * piece. Clear frees the buffer for both the destructor and assignment.
 */
#include "libs/savemanager/save_data.h"

#include <cstdlib>
#include <cstring>

namespace savemanager {

SaveData::SaveData(const SaveData& other) { *this = other; }

SaveData& SaveData::operator=(const SaveData& other) {
  if (this == &other) return *this;
  Clear();
  if (other.size > 0) {
    // When memory runs out the copy stays empty, with size 0, and nothing reports it.
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(other.size)));
    if (data != nullptr) {
      std::memcpy(data, other.data, static_cast<size_t>(other.size));
      size = other.size;
    }
  }
  return *this;
}

SaveData::~SaveData() { Clear(); }

bool SaveData::Append(const void* bytes, int32_t count) {
  if (count <= 0) return count == 0;
  const int64_t grown = static_cast<int64_t>(size) + count;
  if (grown > INT32_MAX) return false;
  // The result is held apart because a failed realloc leaves the old block valid, and data must
  // still point to it.
  auto* block = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(grown)));
  if (block == nullptr) return false;
  std::memcpy(block + size, bytes, static_cast<size_t>(count));
  data = block;
  size = static_cast<int32_t>(grown);
  return true;
}

void SaveData::Clear() {
  std::free(data);
  data = nullptr;
  size = 0;
}

bool CloudSave::AppendData(const void* bytes, int32_t count) {
  if (!image.Append(bytes, count)) return false;
  imageLength += count;
  ++pieceCount;
  return true;
}

}  // namespace savemanager
