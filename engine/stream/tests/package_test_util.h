#pragma once

// Helpers of the package tests: a temporary folder per test, files written into it, packages
// made by the zip tool, and whole-stream reads.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A folder that lives as long as the object; removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kovo-streams-b-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
  }
  ~TempFolder() {
    if (!path_.empty()) Run("rm -rf '" + path_ + "'");
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file, creating its folders.
  void Write(const std::string& name, const Bytes& bytes) const {
    const std::string full = *this / name;
    const size_t slash = full.rfind('/');
    Run("mkdir -p '" + full.substr(0, slash) + "'");
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) const { Write(name, ToBytes(text)); }

  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs a shell command in this folder; true when it exits with 0.
  bool Shell(const std::string& command) const { return Run("cd '" + path_ + "' && " + command); }

  static bool Run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

 private:
  std::string path_;
};

// The whole content of a stream from position 0, or nothing (ok false) when it does not open.
inline Bytes ReadAll(IStream* stream, bool* ok = nullptr) {
  Bytes bytes;
  if (ok != nullptr) *ok = false;
  if (stream == nullptr) return bytes;
  stream->Open();
  if (!stream->IsOpen()) return bytes;
  bytes.resize(stream->GetSize());
  const int32_t got = bytes.empty() ? 0 : stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (ok != nullptr) *ok = got == static_cast<int32_t>(bytes.size());
  stream->Close();
  return bytes;
}

// Reads and deletes the stream.
inline Bytes TakeAll(IStream* stream, bool* ok = nullptr) {
  Bytes bytes = ReadAll(stream, ok);
  delete stream;
  return bytes;
}

// The CRC-32 column of "unzip -v" for every entry, by name.
inline std::map<std::string, uint32_t> UnzipCrcs(const TempFolder& folder, const std::string& package) {
  std::map<std::string, uint32_t> crcs;
  const std::string listing = folder / "unzip-v.txt";
  const std::string command = "cd '" + folder.Path() + "' && unzip -v '" + package + "' > '" + listing + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return crcs;
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string length, method, size, ratio, date, time, crc, name;
    if (!(fields >> length >> method >> size >> ratio >> date >> time >> crc)) continue;
    std::getline(fields, name);
    if (crc.size() != 8 || name.size() < 2) continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(crc.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') continue;
    crcs[name.substr(2)] = static_cast<uint32_t>(value);
  }
  return crcs;
}

// Deterministic bytes: compressible text for even seeds, noise for odd ones.
inline Bytes MakeContent(uint32_t seed, size_t size) {
  Bytes bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = (seed % 2 == 0) ? static_cast<uint8_t>("abcdefgh ijklmnop\n"[(state >> 16) % 18])
                               : static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

// A packed blob holding text as one LZ4 literal run (text of at most 14 bytes).
inline Bytes PackedLz4(const std::string& text) {
  Bytes blob = {0x00, 0x72, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() + 1),
                static_cast<uint8_t>(text.size() << 4)};
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

}  // namespace kovo::stream::testing
