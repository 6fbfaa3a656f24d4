/*
 * Reads JSON members leniently, falling back to zero, false, empty or null when the kind does not
 * fit, and converts text to and from Base64, MD5 hex, UTC seconds and JSON. Member yields a value
 * even for a missing key, so its result can go straight into a Read function. A caller cannot tell
 * a fallback 0 from a 0 that was sent. Nothing is kept between calls except constant null values,
 * so the functions may be called in any order.
 */
#include "game/online/clan_json.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "game/online/online_settings.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online::clan {

namespace {

// A character's position here is its six-bit value; SextetOf computes the same order by ranges, so
// the two must change together.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int32_t TruncateToInt(double number) {
  if (!std::isfinite(number)) return 0;
  if (number < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      number >= static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0) {
    return 0;
  }
  return static_cast<int32_t>(number);
}

}  // namespace

// Each numeric kind is fetched in its widest form and range-checked before narrowing, so
// 3000000000 gives 0 instead of wrapping, and -3.9 gives -3.
int32_t ReadInt(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue: {
      const Json::Int64 number = value.asInt64();
      return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()
                 ? static_cast<int32_t>(number)
                 : 0;
    }
    case Json::uintValue: {
      const Json::UInt64 number = value.asUInt64();
      return number <= static_cast<Json::UInt64>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(number)
                                                                                     : 0;
    }
    case Json::realValue:
      return TruncateToInt(value.asDouble());
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

float ReadFloat(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return static_cast<float>(value.asDouble());
    case Json::booleanValue:
      return value.asBool() ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

// Text counts by length alone, so "false" and "0" both read true, as does an empty array; null
// reads false.
bool ReadBool(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64() != 0;
    case Json::uintValue:
      return value.asUInt64() != 0;
    case Json::realValue:
      return value.asDouble() != 0.0;
    case Json::booleanValue:
      return value.asBool();
    case Json::stringValue:
      return !value.asString().empty();
    case Json::arrayValue:
    case Json::objectValue:
      return true;
    default:
      return false;
  }
}

std::string ReadText(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// The fallback is a static null, so that reference stays valid after the call, while a found
// member lives only as long as the object holds it. find never inserts a missing key.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found != nullptr ? *found : null;
}

// The key is bounded by its size, so one with an embedded zero byte is matched whole.
const Json::Value& Member(const Json::Value& object, const std::string& key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* found = object.find(key.data(), key.data() + key.size());
  return found != nullptr ? *found : null;
}

std::string Base64Encode(const std::string& bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // The uint8_t casts keep bytes from 0x80 up from sign-extending over their neighbours' bits.
    const uint32_t block = (static_cast<uint8_t>(bytes[at]) << 16) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
                           static_cast<uint8_t>(bytes[at + 2]);
    out.push_back(kAlphabet[(block >> 18) & 63]);
    out.push_back(kAlphabet[(block >> 12) & 63]);
    out.push_back(kAlphabet[(block >> 6) & 63]);
    out.push_back(kAlphabet[block & 63]);
  }
  const size_t rest = bytes.size() - at;
  if (rest > 0) {
    // Absent bytes count as zero bits and show up as padding: "A" gives QQ== and "AB" gives QUI=.
    uint32_t block = static_cast<uint8_t>(bytes[at]) << 16;
    if (rest == 2) block |= static_cast<uint8_t>(bytes[at + 1]) << 8;
    out.push_back(kAlphabet[(block >> 18) & 63]);
    out.push_back(kAlphabet[(block >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(block >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Gathers six bits per character and emits a byte once eight are held. For QQ== the second Q makes
// 12 bits: one byte (65, "A") goes out and the remaining 4 bits are dropped.
std::string Base64Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int sextet = SextetOf(c);
    if (sextet < 0) break;
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bits already emitted still sit above the wanted byte, so the mask is needed to cut them
      // off.
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::string MD5Hex(const std::string& text) {
  // Room for the digits only, with no terminating zero, hence the explicit length when the string
  // is built.
  char hex[32];
  if (zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex) ==
      0) {
    return std::string();
  }
  return std::string(hex, sizeof hex);
}

int64_t ParseUtcDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char zone = 0;
  int used = 0;
  // %n stores the number of characters read without adding to the count of 7; comparing it with
  // the size rejects anything after the Z.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c%n", &year, &month, &day, &hour, &minute, &second, &zone,
                  &used) != 7 ||
      zone != 'Z' || static_cast<size_t>(used) != text.size()) {
    return -1;
  }
  // Second 60 admits a leap second, which timegm normalises: 23:59:60 becomes midnight of the next
  // day.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return -1;
  std::tm parts{};
  // tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return static_cast<int64_t>(timegm(&parts));
}

bool ParseBounded(const std::string& text, Json::Value& out) {
  // Tested before parsing, so an oversized text costs no parse; a text of exactly the limit
  // passes.
  if (text.size() > GetOnlineSettings().clanReplyLimit) return false;
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &out, kMaxClanNesting);
}

std::string Base64Json(const Json::Value& value) { return Base64Encode(zkwebtools::CompactJson(value)); }

}  // namespace kovo::online::clan
