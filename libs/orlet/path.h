#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStream;
}

namespace orlet {

// A slash-separated name path ("a/b/c") addressing entities, movies and record-table keys. Parts
// are interned strings, so paths match regardless of ASCII letter case.
class Path {
 public:
  Path() = default;
  Path(const char* text, uint32_t length) { Parse(text, length); }
  explicit Path(const kovo::String& text) { Parse(text.c_str(), text.Length()); }

  // Replaces the path by the parse of length bytes of text. Empty segments make no part; a slash
  // met while only white space was seen before it makes the path rooted.
  void Parse(const char* text, uint32_t length);
  void Clear();

  // Parts [first, first + count) of source: count 0 means up to the end, a negative count up to
  // the end less -count parts. Rooted only when source is rooted and first is 0.
  static Path SubPath(const Path& source, uint32_t first, int32_t count);

  uint32_t GetCount() const { return static_cast<uint32_t>(parts_.size()); }
  bool IsEmpty() const { return parts_.empty(); }
  // The part at index (the null string past the end); the last part (null when empty).
  const kovo::String& GetPart(uint32_t index) const;
  const kovo::String& GetLast() const;
  bool IsRooted() const { return rooted_; }

  // The parts joined by "/", with a leading "/" when rooted.
  kovo::String ToString() const;

 private:
  std::vector<kovo::String> parts_;
  bool rooted_ = false;
};

// Reads a stored path (16-bit length and bytes) and parses it; false when the stream ends early.
bool ReadPath(kovo::stream::IStream& stream, Path& path);

}  // namespace orlet
