/*
 * Provides the uptime, UTC time, Base64 and number text helpers. They keep no state except the
 * replaceable uptime source, which GetUptimeMicros consults and ElapsedMillis therefore follows
 * too.
 */
#include "social_framework/utilities.h"

#include <time.h>

#include <atomic>
#include <cstring>
#include <sstream>

namespace socialframework {
namespace {

// The boot-time clock counts the time spent suspended, as the phone's boot-time difference does.
#ifdef CLOCK_BOOTTIME
constexpr clockid_t kUptimeClock = CLOCK_BOOTTIME;
#else
// On Linux this clock stands still during suspend, so elapsed times exclude sleep when this
// fallback is used.
constexpr clockid_t kUptimeClock = CLOCK_MONOTONIC;
#endif

uint64_t DeviceUptimeMicros() {
  timespec now{};
  if (clock_gettime(kUptimeClock, &now) != 0 || now.tv_sec < 0) return 0;
  // Seconds are widened before multiplying, so a 32-bit time_t cannot overflow. 5 s and 250000999
  // ns give 5250000.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

std::atomic<UptimeSource> g_uptimeSource{nullptr};

// The order must match the values Base64Value returns, or decoding would not reverse encoding.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a Base64 character, or -1 outside the alphabet.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

uint64_t GetUptimeMicros() {
  // Loaded once, so the null test and the call use the same pointer even if SetUptimeSource runs
  // between them.
  const UptimeSource source = g_uptimeSource.load();
  return source != nullptr ? source() : DeviceUptimeMicros();
}

uint64_t ElapsedMillis(uint64_t earlierMicros) {
  const uint64_t now = GetUptimeMicros();
  // The unsigned subtraction would wrap to a huge value if the earlier time were ahead. Part
  // milliseconds are dropped: 1999 microseconds give 1.
  return now < earlierMicros ? 0 : (now - earlierMicros) / 1000u;
}

void SetUptimeSource(UptimeSource source) { g_uptimeSource.store(source); }

int64_t ParseUtcTime(const std::string& text) {
  if (text.empty()) return -1;
  tm fields{};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%SZ", &fields);
  // strptime accepts text that merely begins with the pattern, so anything left after the "Z" is
  // rejected here.
  if (end == nullptr || *end != '\0') return -1;
  fields.tm_isdst = 0;
  // timegm reads the fields as UTC, where mktime would apply the device's time zone. "1970-01-02
  // 00:00:00Z" gives 86400.
  return static_cast<int64_t>(timegm(&fields));
}

std::string Base64Encode(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t remaining = static_cast<uint32_t>(length - i);
    // Three bytes form 24 bits, cut into four 6-bit indices; absent bytes count as zero and their
    // characters become "=". The bytes 4D 61 give indices 19, 22 and 4, hence "TWE=".
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (remaining > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (remaining > 2) group |= bytes[i + 2];
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(remaining > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=');
    out.push_back(remaining > 2 ? kBase64Alphabet[group & 63] : '=');
  }
  return out;
}

std::vector<uint8_t> Base64Decode(const char* text, size_t length) {
  std::vector<uint8_t> out;
  out.reserve(length / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (size_t i = 0; i < length; ++i) {
    const int value = Base64Value(text[i]);
    if (value < 0) break;  // "=" and every other character end the data
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, of which 4 are filler; three hold 18, of which 2 are. "TQ" gives
  // 4D and "TWE" gives 4D 61. A single leftover character has only 6 bits and yields nothing.
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}

std::string IntToString(int64_t value) {
  std::ostringstream stream;
  stream << value;
  return stream.str();
}

// Default stream precision keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and
// does not read back exactly.
std::string DoubleToString(double value) {
  std::ostringstream stream;
  stream << value;
  return stream.str();
}

int64_t CurrentTimeSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace socialframework
