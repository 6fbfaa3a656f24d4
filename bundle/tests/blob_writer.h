#pragma once

// The writer of packed blobs for tests, seed writers and tools: the header around a payload, and
// sample text that compresses the way game data does.

#include <cstdint>
#include <string>
#include <vector>

namespace kovo::blobtest {

using Bytes = std::vector<uint8_t>;

inline void AppendVarUint(Bytes& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// A packed blob: marker, codec byte 0x70 + id, sizes and payload.
inline Bytes MakeBlob(uint32_t codecId, uint32_t unpackedSize, const Bytes& payload) {
  Bytes blob = {0x00, static_cast<uint8_t>(0x70 + codecId)};
  AppendVarUint(blob, unpackedSize);
  AppendVarUint(blob, static_cast<uint32_t>(payload.size()));
  blob.insert(blob.end(), payload.begin(), payload.end());
  return blob;
}

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Text of words that compresses the way game data does: repetitive but not trivially so.
inline Bytes SampleText(size_t size) {
  static const char* const kWords[] = {"alpha", "track", "chunk", "nitro", "police", "drift",
                                       "garage", "boost", "lane", "racer", "\n", "ramp"};
  Bytes text;
  uint32_t state = 2463534242u;
  while (text.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const char* word = kWords[state % (sizeof(kWords) / sizeof(kWords[0]))];
    text.insert(text.end(), word, word + std::char_traits<char>::length(word));
    text.push_back(' ');
  }
  text.resize(size);
  return text;
}

}  // namespace kovo::blobtest
