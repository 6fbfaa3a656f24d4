/*
 * Converts between a count of UTC seconds and calendar fields or text, leaving the calendar rules
 * to the C library. Reading goes through ToFields, which reports failure so that the getters can
 * give 0 and Format an empty text. Parse builds on MakeDate and adds the time of day as plain
 * seconds.
 */
#include "game/app/date_time.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

// -1 is also a real instant, so the fields of Invalid read as 1969-12-31 23:59:59; compare with
// Invalid to detect it.
const DateTime DateTime::Invalid(-1);

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;
constexpr size_t kTextCapacity = 64;

// The UTC calendar fields of the value; false when the C library cannot convert it.
bool ToFields(int64_t value, std::tm& fields) {
  const time_t time = static_cast<time_t>(value);
  static_assert(sizeof(time_t) >= sizeof(int64_t), "calendar conversions need a 64-bit time_t");
  if (gmtime_r(&time, &fields) == nullptr) return false;
  // tm_year counts from 1900, and the callers add that back in int arithmetic, which this limit
  // keeps from overflowing.
  return fields.tm_year <= INT_MAX - 1900;  // the year must fit an int
}

template <class Field>
int FieldOf(int64_t value, Field field) {
  std::tm fields{};
  return ToFields(value, fields) ? field(fields) : 0;
}

}  // namespace

DateTime DateTime::Now() {
  return DateTime(static_cast<int64_t>(std::time(nullptr)));
}

DateTime DateTime::MakeDate(int year, int month, int day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  // timegm reads the fields as UTC and normalises them: month 13 of 2023 becomes January 2024.
  return DateTime(static_cast<int64_t>(timegm(&fields)));
}

DateTime DateTime::Parse(const char* text) {
  if (text == nullptr) return Invalid;
  int year = 0;
  int month = 0;
  int day = 0;
  if (std::sscanf(text, "%4d-%2d-%2d", &year, &month, &day) != 3) return DateTime(0);
  const DateTime date = MakeDate(year, month, day);

  const char* blank = std::strchr(text, ' ');
  int hour = 0;
  int minute = 0;
  int second = 0;
  // The scan starts at the blank itself, since %2d skips leading white space. A partial time such
  // as "10:30" is ignored as a whole.
  if (blank == nullptr || std::sscanf(blank, "%2d:%2d:%2d", &hour, &minute, &second) != 3) return date;
  // "1970-01-02 01:02:03" gives 86400 + 3600 + 120 + 3 = 90123.
  return DateTime(date.value_ + hour * kSecondsPerHour + minute * kSecondsPerMinute + second);
}

int DateTime::GetYear() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_year + 1900; }); }
int DateTime::GetMonth() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_mon + 1; }); }
int DateTime::GetDay() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_mday; }); }
int DateTime::GetHour() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_hour; }); }
int DateTime::GetMinute() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_min; }); }
int DateTime::GetSecond() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_sec; }); }
int DateTime::GetWeekday() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_wday; }); }
int DateTime::GetDayOfYear() const { return FieldOf(value_, [](const std::tm& f) { return f.tm_yday; }); }

bool DateTime::Format(char* buffer, size_t size) const {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  std::tm fields{};
  if (!ToFields(value_, fields)) return false;
  const int length = std::snprintf(buffer, size, "%d-%02d-%02d %02d:%02d:%02d", fields.tm_year + 1900,
                                   fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  // snprintf returns the full length without the terminator, so a length equal to size has already
  // lost its last character.
  if (length < 0 || static_cast<size_t>(length) >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

std::string DateTime::ToString() const {
  // The longest text has 26 characters, an 11-character negative year and 15 more, so only a
  // failed conversion leaves the result empty.
  char text[kTextCapacity];
  return Format(text, sizeof(text)) ? std::string(text) : std::string();
}
