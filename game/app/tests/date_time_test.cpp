/*
 * Checks DateTime as a signed count of seconds from 1970 in UTC: splitting it into calendar
 * fields, formatting it, parsing text back and building a date. Tables cover values before the
 * epoch and past 32 bits; separate tests cover buffer sizes and values too large to convert.
 */
#include "game/app/date_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CalendarCase {
  const char* why;
  int64_t value;
  const char* text;
  // Counted from Sunday as 0, so the epoch, a Thursday, gives 4.
  int weekday;
  // Counted from 0: 29 February is 31 + 28 = 59.
  int dayOfYear;
};

TEST(DateTimeTest, CalendarTable) {
  const CalendarCase cases[] = {
      {"the epoch", 0, "1970-01-01 00:00:00", 4, 0},
      {"one second before the epoch", -1, "1969-12-31 23:59:59", 3, 364},
      {"long before the epoch", -2208988800LL, "1900-01-01 00:00:00", 1, 0},
      {"the last 32-bit second", 2147483647LL, "2038-01-19 03:14:07", 2, 18},
      {"the first second past 32 bits", 2147483648LL, "2038-01-19 03:14:08", 2, 18},
      {"unsigned 32-bit end", 4294967295LL, "2106-02-07 06:28:15", 0, 37},
      {"past unsigned 32 bits", 4294967296LL, "2106-02-07 06:28:16", 0, 37},
      {"leap day", 951782400LL, "2000-02-29 00:00:00", 2, 59},
  };
  for (const CalendarCase& c : cases) {
    const DateTime time(c.value);
    EXPECT_EQ(time.ToString(), c.text) << c.why;
    EXPECT_EQ(time.GetWeekday(), c.weekday) << c.why;
    EXPECT_EQ(time.GetDayOfYear(), c.dayOfYear) << c.why;
    EXPECT_EQ(DateTime::Parse(c.text).GetValue(), c.value) << c.why << ": parse gives the value back";
  }
  const DateTime leap(951782400LL + 13 * 3600 + 14 * 60 + 15);
  EXPECT_EQ(leap.GetYear(), 2000);
  EXPECT_EQ(leap.GetMonth(), 2);
  EXPECT_EQ(leap.GetDay(), 29);
  EXPECT_EQ(leap.GetHour(), 13);
  EXPECT_EQ(leap.GetMinute(), 14);
  EXPECT_EQ(leap.GetSecond(), 15);
}

struct ParseCase {
  const char* why;
  const char* text;
  // Chooses which check a row gets; when it is set, the row's value is not looked at.
  const char* formatted;  // null: the raw value below
  int64_t value;
};

TEST(DateTimeTest, ParseTable) {
  const ParseCase cases[] = {
      {"date and time", "2014-03-05 10:20:30", "2014-03-05 10:20:30", 0},
      {"date alone is midnight UTC", "2014-03-05", "2014-03-05 00:00:00", 0},
      {"a year past 2037 keeps its time of day", "2040-06-01 12:00:01", "2040-06-01 12:00:01", 0},
      {"an unreadable time keeps the date", "2014-03-05 xx", "2014-03-05 00:00:00", 0},
      {"no digits", "hello", nullptr, 0},
      {"empty", "", nullptr, 0},
      {"null", nullptr, nullptr, -1},
  };
  for (const ParseCase& c : cases) {
    const DateTime time = DateTime::Parse(c.text);
    if (c.formatted != nullptr) {
      EXPECT_EQ(time.ToString(), c.formatted) << c.why;
    } else {
      // Text without a date gives 0, the epoch itself, while a null pointer gives -1, the value of
      // DateTime::Invalid.
      EXPECT_EQ(time.GetValue(), c.value) << c.why;
    }
  }
  EXPECT_EQ(DateTime::Invalid.GetValue(), -1);
}

TEST(DateTimeTest, MakeDateIsMidnightUtc) {
  EXPECT_EQ(DateTime::MakeDate(1970, 1, 2).GetValue(), 86400);
  // This is 4294967296 less the 06:28:16 (23296 seconds) of that day, too large for a signed
  // 32-bit count.
  EXPECT_EQ(DateTime::MakeDate(2106, 2, 7).GetValue(), 4294944000LL);
  EXPECT_EQ(DateTime::MakeDate(1969, 12, 31).GetValue(), -86400);
}

TEST(DateTimeTest, FormatIsBounded) {
  const DateTime time(0);
  // The text takes 19 characters and the terminator one more, so 20 bytes is the smallest size
  // that works.
  char exact[20];
  EXPECT_TRUE(time.Format(exact, sizeof(exact)));
  EXPECT_STREQ(exact, "1970-01-01 00:00:00");
  char small[19];
  EXPECT_FALSE(time.Format(small, sizeof(small)));
  // A refused call still leaves an empty string, not a cut date.
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(time.Format(nullptr, 0));

  const DateTime huge(INT64_MAX);
  EXPECT_EQ(huge.GetYear(), 0) << "a value the C library cannot convert";
  EXPECT_EQ(huge.ToString(), "");
  const DateTime farFuture(253402300800LL);  // year 10000 needs one character more
  char twenty[20];
  // 20 characters need 21 bytes, so Format refuses while ToString must still return the whole
  // text.
  EXPECT_FALSE(farFuture.Format(twenty, sizeof(twenty)));
  EXPECT_EQ(farFuture.ToString(), "10000-01-01 00:00:00");
}

TEST(DateTimeTest, NowIsAfter2020) {
  EXPECT_GT(DateTime::Now().GetValue(), 1577836800LL);
}

}  // namespace
