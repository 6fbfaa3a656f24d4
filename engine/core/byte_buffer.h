#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"

namespace kovo {

// Where every ByteBuffer block comes from: the C library's realloc and free until kovo::Init switches
// them to the engine allocator. Blocks are always freed through the hook that is current at the time.
using ByteBufferReallocFn = void* (*)(void* block, size_t size);
using ByteBufferFreeFn = void (*)(void* block);
void SetByteBufferHooks(ByteBufferReallocFn reallocHook, ByteBufferFreeFn freeHook);

// A growable run of bytes that either owns its block (capacity > 0) or borrows a caller's bytes
// (capacity 0; never freed by the buffer). Belongs to one owner at a time.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  // Frees an owned block.
  virtual ~ByteBuffer();

  // Forgets the data without freeing it: data null, length 0, capacity 0.
  virtual void Reset();
  // Bytes added to every reservation (room a derived buffer keeps after the data); 0 here.
  virtual uint32_t GetExtraSize() const;

  // Borrows the caller's bytes; an owned block is forgotten, not freed (call FreeData first).
  void SetData(void* data, uint32_t length);
  // Frees an owned block, then Reset.
  void FreeData();

  // Makes the capacity at least size + GetExtraSize(): exactly that with `exact`, else rounded up to a
  // multiple of 16. Borrowed bytes are copied into the first owned block (followed by a zero byte when
  // there is room). False, with the buffer unchanged, when the block cannot be had.
  bool Reserve(uint32_t size, bool exact = false);
  // Reserve(length) and make the length `length`; new bytes are zero.
  bool Resize(uint32_t length);
  // As Resize, but new bytes are left as the block has them: for a writer that fills them all
  // (a decoder), so that they are not written twice.
  bool ResizeUninitialized(uint32_t length);
  // Appends count bytes (an owned block grows as Reserve does).
  bool Append(const void* bytes, uint32_t count);
  // Appends one point (three floats) to a buffer used as an array of them. When the block cannot
  // take it, the capacity is raised to twice the length, or to exactly the new length when that is
  // still short; the room added is zero-filled. False, with the buffer unchanged, when the block
  // cannot be had.
  bool AppendVec3(const math::Vec3& point);
  // Appends one quaternion record (four floats) to a buffer used as an array of them. When the block
  // is full it grows to twice the length (one record at least), and the whole records added after
  // the new one hold the identity (0, 0, 0, 1).
  bool AppendVec4(const math::Quaternion& rotation);
  // Removes count bytes at position (a pointer into the used bytes) by rotating them to the end of the
  // used bytes; the length shrinks. A range reaching past the used bytes is cut at their end; a
  // position outside them does nothing.
  void Erase(uint8_t* position, uint32_t count);

  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetLength() const { return length_; }
  uint32_t GetCapacity() const { return capacity_; }
  bool OwnsData() const { return capacity_ != 0; }
  bool IsEmpty() const { return length_ == 0; }
  // Sets the bytes in use after writing into reserved room: at most the capacity of an owned block;
  // a borrowed buffer can only shrink. False, with nothing changed, otherwise.
  bool SetLength(uint32_t length);

 protected:
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace kovo
