/*
 * Keeps one heap buffer with three counters: the bytes written so far, the capacity and a position
 * shared by reading and writing. A write asks makeRoom for space, which calls grow and through it
 * reserve, then copies at the position and raises the size when it ends beyond it. Texts go
 * through the same read and write behind a two-byte length. Small text and number helpers follow
 * the stream.
 */
#include "libs/zksociallib_development/dynamic_memory_stream.h"

#include <algorithm>
#include <cstring>

#include "libs/zksociallib_development/sns_platform.h"

namespace sociallib {

CMemoryStream::~CMemoryStream() { delete[] m_bytes; }

void CMemoryStream::grow(int32_t) {}

CDynamicMemoryStream::CDynamicMemoryStream(const void* source, int32_t n) {
  if (n <= 0 || n > kMaxCapacity) return;
  m_bytes = new uint8_t[n]();
  m_capacity = n;
  if (source != nullptr) {
    std::memcpy(m_bytes, source, static_cast<size_t>(n));
    m_size = n;
  }
}

// The base is built with its defaults, so the buffer is null and the sizes are 0 when the
// assignment calls clear.
CDynamicMemoryStream::CDynamicMemoryStream(const CDynamicMemoryStream& other) : CMemoryStream() { *this = other; }

CDynamicMemoryStream& CDynamicMemoryStream::operator=(const CDynamicMemoryStream& other) {
  // Without this check clear would free the bytes that are about to be copied.
  if (this == &other) return *this;
  clear();
  if (other.m_size == 0 || other.m_bytes == nullptr) return *this;
  m_bytes = new uint8_t[other.m_capacity]();
  m_capacity = other.m_capacity;
  std::memcpy(m_bytes, other.m_bytes, static_cast<size_t>(other.m_size));
  m_size = other.m_size;
  return *this;
}

CDynamicMemoryStream::~CDynamicMemoryStream() = default;

void CDynamicMemoryStream::clear() {
  delete[] m_bytes;
  m_bytes = nullptr;
  m_size = 0;
  m_capacity = 0;
  m_position = 0;
}

void CDynamicMemoryStream::seek(int32_t origin, int32_t offset) {
  // Held in 64 bits so the sum cannot overflow: size 10, origin 1 and offset -4 give 6. A target
  // past the written bytes is accepted.
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = int64_t{m_size} + offset; break;
    case 2: target = int64_t{m_position} + offset; break;
    default: return;
  }
  if (target < 0 || target > INT32_MAX) return;
  m_position = static_cast<int32_t>(target);
}

void CDynamicMemoryStream::reserve(int32_t n) {
  if (n <= m_capacity) return;
  // Zero-filled, so a write after a seek past the end leaves zeros in the gap.
  uint8_t* bytes = new uint8_t[n]();
  if (m_size > 0) std::memcpy(bytes, m_bytes, static_cast<size_t>(m_size));
  delete[] m_bytes;
  m_bytes = bytes;
  m_capacity = n;
}

void CDynamicMemoryStream::grow(int32_t needed) {
  if (needed <= 0) return;
  const uint64_t wanted = (uint64_t(needed) + uint64_t(m_capacity)) * 2;
  uint64_t capacity = 1;
  while (capacity < wanted) capacity <<= 1;
  reserve(static_cast<int32_t>(std::min<uint64_t>(capacity, kMaxCapacity)));
}

// Needs n above 0, which write checks first, since grow does nothing otherwise. The growth counts
// n but not a gap left by seek, hence the loop: position 100, n 4 and capacity 0 grow to 8, 32 and
// 128.
bool CDynamicMemoryStream::makeRoom(int32_t n) {
  const int64_t end = int64_t{m_position} + n;
  if (end > kMaxCapacity) return false;
  while (end > m_capacity) grow(n);
  return true;
}

// The source must not lie in this stream's own buffer, because growing frees it.
int32_t CDynamicMemoryStream::write(const void* source, int32_t n) {
  if (n <= 0 || source == nullptr || !makeRoom(n)) return 0;
  std::memcpy(m_bytes + m_position, source, static_cast<size_t>(n));
  m_position += n;
  m_size = std::max(m_size, m_position);
  return n;
}

int32_t CDynamicMemoryStream::read(void* destination, int32_t n) {
  if (n <= 0 || m_position >= m_size) return 0;
  const int32_t count = std::min(n, m_size - m_position);
  std::memcpy(destination, m_bytes + m_position, static_cast<size_t>(count));
  m_position += count;
  return count;
}

int32_t CDynamicMemoryStream::writeString(const std::string& text) {
  size_t length = text.size();
  if (length > static_cast<size_t>(kMaxStringBytes)) {
    // Continuation bytes (10xxxxxx) are never the first byte of a character.
    length = kMaxStringBytes;
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
  }
  // Checked for prefix and text together, so a length is never written without its bytes.
  if (int64_t{m_position} + 2 + static_cast<int64_t>(length) > kMaxCapacity) return 0;
  // Low byte first: a length of 300 is written as 2C 01.
  const uint8_t prefix[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  write(prefix, 2);
  if (length > 0) write(text.data(), static_cast<int32_t>(length));
  return static_cast<int32_t>(2 + length);
}

int32_t CDynamicMemoryStream::readString(std::string& text) {
  if (m_position >= m_size) return 0;
  uint8_t prefix[2] = {0, 0};
  const int32_t prefixBytes = read(prefix, 2);
  const int32_t length = prefix[0] | (prefix[1] << 8);
  if (length == 0) return prefixBytes;
  std::string value(static_cast<size_t>(length), '\0');
  const int32_t copied = read(value.data(), length);
  text = std::move(value);
  return 2 + copied;
}

int32_t snsStrLen(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)); }

const char* snsPassThrough(const char* text) { return text; }

char* snsIntToString(int32_t value, char* buffer, int32_t base) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (base < 2 || base > 36) base = 10;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Base 2 needs up to 32 digits. Digits come out lowest first and are copied back reversed: -255
  // in base 16 gives F, F and then "-FF".
  char reversed[33];
  int count = 0;
  // Runs at least once, so that 0 becomes "0".
  do {
    reversed[count++] = kDigits[magnitude % static_cast<uint32_t>(base)];
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  char* out = buffer;
  if (value < 0) *out++ = '-';
  while (count > 0) *out++ = reversed[--count];
  *out = '\0';
  return buffer;
}

uint64_t snsGetTimeMs() { return GetWallClockMs(); }

}  // namespace sociallib
