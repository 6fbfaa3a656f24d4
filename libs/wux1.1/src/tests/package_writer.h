#pragma once

// Writers of the audio packages for tests: the hashed package, the zip-style package with stored
// members (local headers) and the zip-style directory block ("ZET_" trailer). Header-only so that
// other libraries' tests can build fixtures too.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux_archive.h"

namespace wux::testing {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
inline void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

struct Member {
  std::string name;
  std::string data;
  uint16_t method = 0;  // 0 stored; other methods keep the data as given
};

// Local headers only, as a writer streaming to a seekable file makes them, then a central
// directory signature that ends the scan.
inline Bytes WriteZip(const std::vector<Member>& members) {
  Bytes out;
  for (const Member& m : members) {
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, m.method);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);  // CRC-32: not checked by the reader
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, 0);
    PutText(out, m.name);
    PutText(out, m.data);
  }
  Put32(out, 0x02014B50);
  return out;
}

// Member data followed by a directory block and its "ZET_" trailer.
inline Bytes WriteZipDirectory(const std::vector<Member>& members) {
  Bytes out;
  std::vector<uint32_t> offsets;
  for (const Member& m : members) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    PutText(out, m.data);
  }
  const size_t blockStart = out.size();
  Put32(out, static_cast<uint32_t>(members.size()));
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    Put32(out, static_cast<uint32_t>(m.name.size()));
    PutText(out, m.name);
    Put32(out, offsets[i]);
    Put16(out, 0);
    Put16(out, m.method);
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put16(out, 0);
  }
  PutText(out, "ZET_");
  Put32(out, static_cast<uint32_t>(out.size() + 4 - blockStart));
  return out;
}

struct HashedOptions {
  std::string magic = "Wuxarch1";
  uint32_t seed1 = 0x1234567;
  uint32_t seed2 = 0x89ABCDE;
  uint8_t nameTableVersion = 1;
};

// Header, member data, both entry tables (base names and full paths), both name-offset tables and
// the names block.
inline Bytes WriteHashed(const std::vector<Member>& members, const HashedOptions& options = {}) {
  Bytes out(HashedArchive::kHeaderSize, 0);
  std::copy(options.magic.begin(), options.magic.end(), out.begin());
  out[12] = options.nameTableVersion;
  std::vector<uint32_t> dataOffsets;
  for (const Member& m : members) {
    dataOffsets.push_back(static_cast<uint32_t>(out.size()));
    PutText(out, m.data);
  }
  std::string names;
  std::vector<uint32_t> nameOffsets;
  for (const Member& m : members) {
    nameOffsets.push_back(static_cast<uint32_t>(names.size()));
    names += m.name;
    names += '\0';
  }
  struct Row {
    uint32_t h1, h2, size, offset, nameOffset;
  };
  auto table = [&](bool fullPaths) {
    std::vector<Row> rows;
    for (size_t i = 0; i < members.size(); ++i) {
      std::string key = members[i].name;
      if (!fullPaths) key = key.substr(key.find_last_of("/\\") == std::string::npos ? 0 : key.find_last_of("/\\") + 1);
      Row r{};
      HashName(key.c_str(), options.seed1, options.seed2, &r.h1, &r.h2);
      r.size = static_cast<uint32_t>(members[i].data.size());
      r.offset = dataOffsets[i];
      r.nameOffset = nameOffsets[i];
      rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.h1 != b.h1 ? a.h1 < b.h1 : a.h2 < b.h2; });
    return rows;
  };
  uint32_t tableAt[2];
  uint32_t offsetsAt[2];
  for (int full = 0; full < 2; ++full) {
    const auto rows = table(full == 1);
    tableAt[full] = static_cast<uint32_t>(out.size());
    for (const Row& r : rows) {
      Put32(out, r.h1);
      Put32(out, r.h2);
      Put32(out, r.size);
      Put32(out, r.offset);
    }
    offsetsAt[full] = static_cast<uint32_t>(out.size());
    for (const Row& r : rows) Put32(out, r.nameOffset);
  }
  const uint32_t namesAt = static_cast<uint32_t>(out.size());
  PutText(out, names);
  Set32(out, 16, static_cast<uint32_t>(members.size()));
  Set32(out, 20, static_cast<uint32_t>(names.size()));
  Set32(out, 24, tableAt[0]);
  Set32(out, 28, tableAt[1]);
  Set32(out, 32, offsetsAt[0]);
  Set32(out, 36, offsetsAt[1]);
  Set32(out, 40, namesAt);
  Set32(out, 44, options.seed1);
  Set32(out, 48, options.seed2);
  return out;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
inline bool WriteFile(const std::string& path, const std::string& text) {
  return WriteFile(path, Bytes(text.begin(), text.end()));
}

}  // namespace wux::testing
