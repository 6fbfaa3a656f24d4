#pragma once

// A small RIFF/WAVE writer for test fixtures: files built from a list of chunks, the chunks of an
// existing file split out for variants, and PCM files from samples.

#include <cstdint>
#include <string>
#include <vector>

namespace wux::testing {

struct WavChunk {
  std::string id;    // four characters
  std::string body;  // the payload as stored; an odd size gets its pad byte on writing
  int64_t declaredSize = -1;  // the size field written; -1 writes the body's size
};

inline void PutLe16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline uint32_t GetLe32(const std::string& s, size_t at) {
  return uint32_t{static_cast<uint8_t>(s[at])} | uint32_t{static_cast<uint8_t>(s[at + 1])} << 8 |
         uint32_t{static_cast<uint8_t>(s[at + 2])} << 16 | uint32_t{static_cast<uint8_t>(s[at + 3])} << 24;
}

// The "fmt " body: the 16 fixed bytes and an optional extension after them.
inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                           const std::string& extension = {}) {
  std::string out;
  PutLe16(out, tag);
  PutLe16(out, channels);
  PutLe32(out, rate);
  PutLe32(out, rate * blockAlign);
  PutLe16(out, blockAlign);
  PutLe16(out, bits);
  return out + extension;
}

// "RIFF" + size + "WAVE" and the chunks; riffSize -1 writes the true size.
inline std::string WriteWav(const std::vector<WavChunk>& chunks, int64_t riffSize = -1) {
  std::string body = "WAVE";
  for (const WavChunk& c : chunks) {
    body += c.id.substr(0, 4);
    PutLe32(body, static_cast<uint32_t>(c.declaredSize >= 0 ? c.declaredSize : static_cast<int64_t>(c.body.size())));
    body += c.body;
    if (c.body.size() % 2) body.push_back('\0');
  }
  std::string out = "RIFF";
  PutLe32(out, static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(body.size())));
  return out + body;
}

// The chunks of a well-formed file, in order (empty when it is no RIFF/WAVE file).
inline std::vector<WavChunk> ReadWavChunks(const std::string& file) {
  std::vector<WavChunk> chunks;
  if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return chunks;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint32_t size = GetLe32(file, at + 4);
    if (at + 8 + size > file.size()) break;
    chunks.push_back({file.substr(at, 4), file.substr(at + 8, size)});
    at += 8 + size + (size % 2);
  }
  return chunks;
}

// A 16-bit PCM file of the interleaved samples.
inline std::string WritePcm16Wav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  std::string data;
  for (int16_t s : samples) PutLe16(data, static_cast<uint16_t>(s));
  return WriteWav({{"fmt ", FmtBody(1, channels, rate, static_cast<uint16_t>(channels * 2), 16)}, {"data", data}});
}

}  // namespace wux::testing
