#pragma once

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo {

namespace stream {
class IStream;
}

// Abstract base of every engine object loaded from a file (textures, techniques, fonts, models...):
// it owns the stream the object is read from, its name and its load state, and can drop the stream
// as soon as the object is loaded to release the file.
class Resource {
 public:
  Resource() = default;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  // Deletes the stream, if there still is one.
  virtual ~Resource();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // Takes the stream the resource is read from; false for a null stream.
  virtual bool SetStream(stream::IStream* stream) = 0;
  virtual bool Load() = 0;
  virtual void Unload() = 0;
  // The stream's answer; false without a stream.
  virtual bool HasChanged();

  // Loaded (1) with the drop flag set deletes the stream.
  void SetLoaded(uint8_t state);
  // Set on a loaded resource deletes the stream at once.
  void SetDropStreamWhenLoaded(uint8_t drop);

  uint8_t GetLoadState() const { return loadState_; }
  bool IsLoaded() const { return loadState_ != 0; }
  bool GetDropStreamWhenLoaded() const { return dropStream_ != 0; }
  const String& GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  stream::IStream* GetStream() const { return stream_; }

 protected:
  // Stores the stream, deleting one held before (derived SetStream implementations use this).
  void AdoptStream(stream::IStream* stream);
  void DeleteStream();

  stream::IStream* stream_ = nullptr;
  String name_;
  uint8_t loadState_ = 0;
  uint8_t dropStream_ = 0;
};

}  // namespace kovo
