#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"

namespace kovo::stream {

// A whole package file mapped read-only once and shared, through shared_ptr, by the package and
// every stream of its entries: opening an entry costs no system call, and a stream stays readable
// after its package is gone. The descriptor is closed as soon as the file is mapped.
class PackageMapping {
 public:
  // The mapping of the file (name used as given), or null when it cannot be opened or mapped. An
  // empty file gives a mapping of no bytes.
  static std::shared_ptr<const PackageMapping> Map(const String& path);

  ~PackageMapping();
  PackageMapping(const PackageMapping&) = delete;
  PackageMapping& operator=(const PackageMapping&) = delete;

  const uint8_t* GetData() const { return data_; }
  uint64_t GetSize() const { return size_; }
  // The bytes [offset, offset + length), or null when they do not all lie inside the file.
  const uint8_t* Window(uint64_t offset, uint64_t length) const {
    if (offset > size_ || length > size_ - offset) return nullptr;
    return data_ + offset;
  }

 private:
  PackageMapping(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  const uint8_t* data_;
  uint64_t size_;
};

}  // namespace kovo::stream
