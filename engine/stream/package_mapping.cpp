/*
 * Maps a package file in one piece and ties the mapping's lifetime to a shared_ptr. Map opens,
 * measures and maps the file, then wraps the result; the destructor unmaps it when the last owner
 * lets go. A failure to open, measure or map gives null, whereas running out of memory for the
 * control block aborts.
 */
#include "engine/stream/package_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace kovo::stream {
namespace {

// The shared state lives in engine memory like every other engine block.
template <class T>
struct EngineAllocator {
  using value_type = T;
  // shared_ptr rebinds the allocator to its own control block type, which needs the converting
  // constructor below.
  EngineAllocator() = default;
  template <class U>
  EngineAllocator(const EngineAllocator<U>&) {}
  T* allocate(size_t count) {
    void* block = AllocUninitialized(count * sizeof(T));
    if (block == nullptr) std::abort();  // the control block cannot report failure without exceptions
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { Free(block); }
  template <class U>
  bool operator==(const EngineAllocator<U>&) const { return true; }
};

}  // namespace

std::shared_ptr<const PackageMapping> PackageMapping::Map(const String& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || info.st_size < 0) {
    ::close(descriptor);
    return nullptr;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  void* address = nullptr;
  // mmap refuses a length of zero, so an empty file keeps a null address and still gets a mapping
  // object.
  if (size != 0) {
    address = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
    if (address == MAP_FAILED) {
      log::Print("PackageMapping: cannot map %s: %s\n", path.c_str(), std::strerror(errno));
      ::close(descriptor);
      return nullptr;
    }
  }
  ::close(descriptor);
  // The constructor is private, so make_shared cannot build the object. Until it exists nothing
  // else owns the mapping, hence the munmap by hand on failure.
  PackageMapping* mapping = new (std::nothrow) PackageMapping(static_cast<const uint8_t*>(address), size);
  if (mapping == nullptr) {
    if (address != nullptr) ::munmap(address, size);
    return nullptr;
  }
  return std::shared_ptr<const PackageMapping>(mapping, std::default_delete<const PackageMapping>(),
                                               EngineAllocator<PackageMapping>());
}

PackageMapping::~PackageMapping() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace kovo::stream
