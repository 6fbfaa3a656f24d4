/*
 * Splits slash-separated text into interned parts plus a rooted flag, cuts sub-paths out of a path
 * and joins the parts back into text.
 */
#include "libs/orlet/path.h"

#include <string>

#include "engine/stream/stream.h"

namespace orlet {

namespace {

// Getters return references, so the empty result needs an object that outlives the call.
const kovo::String kNullPart;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void Path::Parse(const char* text, uint32_t length) {
  // Clearing comes first, so empty or null text leaves an empty, unrooted path.
  Clear();
  if (text == nullptr || length == 0 || text[0] == '\0') return;

  bool onlyWhiteSpace = true;
  uint32_t segmentStart = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c != '/') {
      if (!IsWhiteSpace(c)) onlyWhiteSpace = false;
      continue;
    }
    // "/a//b/" is rooted with the parts a and b, while "a/b" is not rooted.
    if (onlyWhiteSpace) rooted_ = true;
    if (i > segmentStart) parts_.emplace_back(text + segmentStart, text + i);
    segmentStart = i + 1;
  }
  // The last segment has no slash after it to close it.
  if (length > segmentStart) parts_.emplace_back(text + segmentStart, text + length);
}

void Path::Clear() {
  parts_.clear();
  rooted_ = false;
}

Path Path::SubPath(const Path& source, uint32_t first, int32_t count) {
  Path result;
  // Signed 64-bit arithmetic lets a first past the end go negative instead of wrapping.
  const int64_t available = static_cast<int64_t>(source.parts_.size()) - first;
  int64_t wanted = count;
  // For a/b/c/d with first 1 and count -1, three parts are available and two are wanted: b/c.
  if (count <= 0) wanted = available + count;
  if (wanted <= 0 || first >= source.parts_.size()) return result;
  if (wanted > available) wanted = available;
  result.parts_.assign(source.parts_.begin() + first, source.parts_.begin() + first + wanted);
  result.rooted_ = source.rooted_ && first == 0;
  return result;
}

const kovo::String& Path::GetPart(uint32_t index) const {
  return index < parts_.size() ? parts_[index] : kNullPart;
}

const kovo::String& Path::GetLast() const {
  return parts_.empty() ? kNullPart : parts_.back();
}

kovo::String Path::ToString() const {
  // A rooted path can have no parts, as when "/" is parsed.
  if (parts_.empty()) return kovo::String(rooted_ ? "/" : "");
  std::string text;
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (i > 0 || rooted_) text += '/';
    text.append(parts_[i].View());
  }
  return kovo::String(std::string_view(text));
}

bool ReadPath(kovo::stream::IStream& stream, Path& path) {
  std::string text;
  if (!kovo::stream::ReadStdString(stream, text)) {
    // On failure the caller gets an empty path, not the earlier one.
    path.Clear();
    return false;
  }
  path.Parse(text.data(), static_cast<uint32_t>(text.size()));
  return true;
}

}  // namespace orlet
