#pragma once

// Small shared functions of the social framework: the device's uptime, UTC time texts, Base64 and
// number texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace socialframework {

// Microseconds since the device booted, counting suspend and unaffected by changes of the clock;
// 0 when the clock cannot be read.
uint64_t GetUptimeMicros();
// Milliseconds of uptime since an earlier GetUptimeMicros value; 0 when that value is later.
uint64_t ElapsedMillis(uint64_t earlierMicros);
// Replaces the uptime source (tests); null restores the device's.
using UptimeSource = uint64_t (*)();
void SetUptimeSource(UptimeSource source);

// Seconds since 1970 of a "%Y-%m-%d %H:%M:%SZ" text read as UTC; -1 for an empty text or one that
// does not match the pattern in full.
int64_t ParseUtcTime(const std::string& text);

// RFC 4648 Base64 with "=" padding.
std::string Base64Encode(const uint8_t* bytes, size_t length);
// Decodes groups of four characters up to the first "=" or character outside the alphabet; a final
// group of two or three characters gives one or two bytes.
std::vector<uint8_t> Base64Decode(const char* text, size_t length);

// The decimal texts of a default-formatted output string stream.
std::string IntToString(int64_t value);
std::string DoubleToString(double value);

// The calendar clock in whole seconds.
int64_t CurrentTimeSeconds();
// The integer ordering used to sort queued items.
inline bool IntLess(int32_t a, int32_t b) { return a < b; }

}  // namespace socialframework
