#pragma once

// Writers of the layer's two formats for tests and fuzz seeds: snsconfig.json texts and
// parameter streams, byte by byte from the tag table (little-endian).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sociallib::testing {

using Keys = std::vector<std::pair<std::string, std::string>>;
using Networks = std::vector<std::pair<std::string, Keys>>;
using Platforms = std::vector<std::pair<std::string, Networks>>;

inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// {"snsConfig": {platform: {network: {key: text}}}}
inline std::string SnsConfigText(const Platforms& platforms) {
  std::string out = "{\"snsConfig\": {";
  for (size_t p = 0; p < platforms.size(); ++p) {
    out += (p ? ", " : "") + JsonText(platforms[p].first) + ": {";
    const Networks& networks = platforms[p].second;
    for (size_t n = 0; n < networks.size(); ++n) {
      out += (n ? ", " : "") + JsonText(networks[n].first) + ": {";
      const Keys& keys = networks[n].second;
      for (size_t k = 0; k < keys.size(); ++k) {
        out += (k ? ", " : "") + JsonText(keys[k].first) + ": " + JsonText(keys[k].second);
      }
      out += "}";
    }
    out += "}";
  }
  return out + "}}\n";
}

// A parameter stream: the count without a tag, then tag and value per parameter.
struct ParamBytes {
  std::string bytes;

  ParamBytes& Raw32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    return *this;
  }
  ParamBytes& RawText(const std::string& text) {
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>((text.size() >> 8) & 0xFF);
    bytes += text;
    return *this;
  }
  ParamBytes& Count(uint32_t count) { return Raw32(count); }
  ParamBytes& Text(const std::string& text) { return Raw32(1).RawText(text); }
  ParamBytes& List(const std::vector<std::string>& list) {
    Raw32(2).Raw32(static_cast<uint32_t>(list.size()));
    for (const std::string& text : list) RawText(text);
    return *this;
  }
  ParamBytes& Int(int32_t value) { return Raw32(3).Raw32(static_cast<uint32_t>(value)); }
  ParamBytes& Bool(bool value) {
    Raw32(6);
    bytes += static_cast<char>(value ? 1 : 0);
    return *this;
  }
};

}  // namespace sociallib::testing
