#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/zkwebtools/encoding.h"

// The writer of the configuration cache's record format for tests and fuzz seeds, built from the
// format itself (length word, text, uppercase MD5 hex, zero padding, enciphered) rather than from
// the client's writer.
namespace ostrum::testing {

// The tests' own record key, installed by every test of the cache (a deployment sets its own).
inline constexpr ConfigRecordKey kTestConfigRecordKey = {0x54, 0x65, 0x73, 0x74, 0x52, 0x65, 0x63, 0x6f,
                                                         0x72, 0x64, 0x4b, 0x65, 0x79, 0x2d, 0x30, 0x31};
inline constexpr const char* kTestConfigRecordKeyHex = "546573745265636f72644b65792d3031";
inline void InstallTestConfigRecordKey() { SetConfigRecordKey(kTestConfigRecordKey); }

inline std::vector<unsigned char> WriteConfigRecord(const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::vector<unsigned char> plain(4 + text.size() + 32, 0);
  std::memcpy(plain.data(), &length, 4);  // little-endian hosts only, as the cache is
  std::memcpy(plain.data() + 4, text.data(), text.size());
  zkwebtools::GetMD5Hex(plain.data(), length + 4, reinterpret_cast<char*>(plain.data() + 4 + length));
  std::vector<unsigned char> out(zkwebtools::GetXXTEAPaddedSize(static_cast<uint32_t>(plain.size())), 0);
  zkwebtools::EncryptXXTEA(plain.data(), static_cast<uint32_t>(plain.size()), out.data(),
                           static_cast<uint32_t>(out.size()), kTestConfigRecordKey.data());
  return out;
}

inline void WriteRecordFile(const std::string& path, const std::string& text) {
  const std::vector<unsigned char> bytes = WriteConfigRecord(text);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text of a record file; "(unreadable)" when it does not decipher.
inline std::string ReadRecordFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string text;
  return Ostrum_Brisel::DecryptConfig(bytes, text) == 0 ? text : "(unreadable)";
}

}  // namespace ostrum::testing
