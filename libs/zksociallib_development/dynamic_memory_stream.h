#pragma once

// The growable byte buffer of the social-network layer: request parameters, raw images and raw
// byte results. Integers and text lengths are little-endian; a text is a 16-bit length and its
// bytes. Reads never pass the bytes written; a write that would take the buffer past
// kMaxCapacity writes nothing and returns 0.

#include <cstdint>
#include <string>

namespace sociallib {

// The plain byte-buffer base: it owns the bytes and cannot grow.
class CMemoryStream {
 public:
  CMemoryStream() = default;
  virtual ~CMemoryStream();
  virtual void grow(int32_t needed);

 protected:
  CMemoryStream(const CMemoryStream&) = default;
  CMemoryStream& operator=(const CMemoryStream&) = default;

  uint8_t* m_bytes = nullptr;
  int32_t m_size = 0;      // bytes written so far (high-water mark)
  int32_t m_capacity = 0;  // size of m_bytes
  int32_t m_position = 0;  // read and write position
};

class CDynamicMemoryStream : public CMemoryStream {
 public:
  static constexpr int64_t kMaxCapacity = int64_t{1} << 30;
  static constexpr int32_t kMaxStringBytes = 65535;

  CDynamicMemoryStream() = default;
  // n bytes of capacity; the source's n bytes when one is given (size n), else size 0.
  CDynamicMemoryStream(const void* source, int32_t n);
  // The other's capacity and written bytes, position 0; empty when the other holds nothing.
  CDynamicMemoryStream(const CDynamicMemoryStream& other);
  CDynamicMemoryStream& operator=(const CDynamicMemoryStream& other);
  ~CDynamicMemoryStream() override;

  void clear();
  const uint8_t* data() const { return m_bytes; }
  int32_t size() const { return m_size; }
  int32_t capacity() const { return m_capacity; }
  int32_t position() const { return m_position; }

  // Origin 0 from the start, 1 from the end of the written bytes, 2 from the position; other
  // origins and positions below 0 change nothing.
  void seek(int32_t origin, int32_t offset);
  // n, or 0 when n is 0 or the bytes would pass kMaxCapacity.
  int32_t write(const void* source, int32_t n);
  // The count copied: at most n, never past the written bytes.
  int32_t read(void* destination, int32_t n);
  // 2 + the bytes written. A text longer than 65,535 bytes is cut there, on a UTF-8 character
  // boundary, and its length says what was written. 0 when nothing fits under the cap.
  int32_t writeString(const std::string& text);
  // The bytes consumed; the text is left unchanged when none could be read or the length is 0.
  int32_t readString(std::string& text);
  void reserve(int32_t n);
  // Capacity for `needed` more bytes: the smallest power of two at least 2 x (needed + capacity),
  // computed in 64 bits and held under kMaxCapacity.
  void grow(int32_t needed) override;

 private:
  // Grows until n bytes fit at the position; false (nothing changed) past the cap.
  bool makeRoom(int32_t n);
};

// A null-tolerant text length.
int32_t snsStrLen(const char* text);
const char* snsPassThrough(const char* text);
// The value in the base (2 to 36) with digits 0-9A-Z, a leading "-" when negative, zero-ended;
// the caller's buffer holds at least 34 bytes. Returns the buffer.
char* snsIntToString(int32_t value, char* buffer, int32_t base);
// Milliseconds of the calendar clock, in whole seconds.
uint64_t snsGetTimeMs();

}  // namespace sociallib
