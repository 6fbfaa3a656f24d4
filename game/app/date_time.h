#pragma once

// A point in time: signed 64-bit seconds since 1970-01-01 00:00:00 UTC, read into calendar fields
// in UTC and written in the text form "%d-%02d-%02d %02d:%02d:%02d" that the profile save and the
// online data use. Every conversion is 64-bit, so dates before 1970 and after 2038 hold.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

class DateTime {
 public:
  // "Not set".
  static const DateTime Invalid;

  DateTime() = default;
  explicit DateTime(int64_t seconds) : value_(seconds) {}

  static DateTime Now();
  // 00:00:00 UTC of the date (month 1 to 12); out-of-range fields carry over as the C library does.
  static DateTime MakeDate(int year, int month, int day);
  // "yyyy-mm-dd" optionally followed by a blank and "hh:mm:ss": Invalid for null, 0 when no date
  // can be read, the date alone when the time of day cannot be read.
  static DateTime Parse(const char* text);

  int64_t GetValue() const { return value_; }
  void SetValue(int64_t seconds) { value_ = seconds; }

  // Calendar fields in UTC; 0 when the value cannot be converted.
  int GetYear() const;
  int GetMonth() const;      // 1 to 12
  int GetDay() const;        // 1 to 31
  int GetHour() const;       // 0 to 23
  int GetMinute() const;     // 0 to 59
  int GetSecond() const;     // 0 to 60
  int GetWeekday() const;    // 0 Sunday to 6 Saturday
  int GetDayOfYear() const;  // 0 to 365

  // Writes the text form into buffer (size bytes, terminator included); false, with an empty text,
  // when the value cannot be converted or the text does not fit. 20 bytes hold years 1000 to 9999.
  bool Format(char* buffer, size_t size) const;
  // The text form; empty when the value cannot be converted.
  std::string ToString() const;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  int64_t value_ = 0;
};
