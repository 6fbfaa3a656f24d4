// Date: the ten getters of an instant in the local zone, and the constructor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "libs/flinta/as_date.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/movie_test_support.h"

namespace flinta {
namespace {

using testing::callGlobal;
using testing::callMember;

// Sets TZ for one scope and restores it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    // `hadZone_` tells a TZ that was set, even to an empty text, from one that was not set.
    if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
    setenv("TZ", zone, 1);
    // The C library takes up the changed TZ here; the destructor does the same after restoring it.
    tzset();
  }
  ~ZoneScope() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      // Setting an empty TZ instead would not be the same as having none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

class DateTest : public testing::MovieTest {};

TEST_F(DateTest, GettersTellTheLocalCalendar) {
  struct Case {
    const char* why;
    // 64 bits wide because 2147569445 lies 85798 seconds past the largest 32-bit value,
    // 2147483647.
    int64_t seconds;
    const char* zone;
    // date, day, full year, hours, minutes, month, seconds, year
    std::vector<double> fields;
  };
  // The references are node's Date getters of the same instants with TZ set.
  const std::vector<Case> cases = {
      {"after the 32-bit seconds end", 2147569445, "America/New_York", {19, 2, 2038, 22, 4, 0, 5, 138}},
      {"after the 32-bit seconds end, UTC", 2147569445, "UTC", {20, 3, 2038, 3, 4, 0, 5, 138}},
      {"one second before 1970", -1, "UTC", {31, 3, 1969, 23, 59, 11, 59, 69}},
      {"a leap day", 951782400, "UTC", {29, 2, 2000, 0, 0, 1, 0, 100}},
      {"the last second before the spring change", 1710053999, "America/New_York", {10, 0, 2024, 1, 59, 2, 59, 124}},
      {"the first second after it", 1710054000, "America/New_York", {10, 0, 2024, 3, 0, 2, 0, 124}},
      {"a zone east of UTC", 0, "Asia/Tokyo", {1, 4, 1970, 9, 0, 0, 0, 70}},
  };
  // The order has to match `fields`, as both are read with the same index.
  const char* const getters[] = {"getDate",    "getDay",   "getFullYear", "getHours",
                                 "getMinutes", "getMonth", "getSeconds",  "getYear"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " in " + c.zone);
    // Lives for one pass of the loop, so the zone is in force for all the getters of a case and
    // undone before the next.
    ZoneScope zone(c.zone);
    smart_ptr<ASDate> date = new ASDate(player.get(), c.seconds);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(callMember(player.get(), date.get(), getters[i], {}).toNumber(), c.fields[i]) << getters[i];
    }
    EXPECT_EQ(callMember(player.get(), date.get(), "getMilliseconds", {}).toNumber(), 0);
    // getTime does not depend on the zone: it is the instant in milliseconds.
    EXPECT_EQ(callMember(player.get(), date.get(), "getTime", {}).toNumber(), static_cast<double>(c.seconds) * 1000);
  }
}

TEST_F(DateTest, TheConstructorTellsTheCurrentSecondAndRefusesArguments) {
  // Whole seconds, like the Date itself, so a Date made within the same second still compares as
  // equal and not as earlier.
  const double before = static_cast<double>(std::time(nullptr)) * 1000;
  ASValue date = callGlobal(player.get(), "Date", {});
  ASSERT_TRUE(date.toObject() && date.toObject()->is(kClassDate));
  const double time = callMember(player.get(), date.toObject(), "getTime", {}).toNumber();
  EXPECT_GE(time, before);
  EXPECT_EQ(std::fmod(time, 1000.0), 0.0);
  const double full = callMember(player.get(), date.toObject(), "getFullYear", {}).toNumber();
  const double year = callMember(player.get(), date.toObject(), "getYear", {}).toNumber();
  // Holds for whatever year the test runs in.
  EXPECT_EQ(full - year, 1900);
  array<ASValue> names;
  date.toObject()->enumerateMembers(&names);
  EXPECT_EQ(names.size(), 0) << "the getters are not enumerated";
  EXPECT_TRUE(host.lines.empty());

  ASValue withArgs = callGlobal(player.get(), "Date", {ASValue(2020.0), ASValue(1.0), ASValue(2.0)});
  // One line for the whole call, not one for each argument.
  EXPECT_EQ(countLogged("Additional parameters are not supported yet\n"), 1);
  ASSERT_TRUE(withArgs.toObject() && withArgs.toObject()->is(kClassDate));
  // The arguments are ignored: the result is the current time and not a date in 2020.
  EXPECT_GE(callMember(player.get(), withArgs.toObject(), "getTime", {}).toNumber(), before);

  // A getter on something that is not a Date answers nothing.
  ASValue getter;
  ASSERT_TRUE(date.toObject()->getMember(StringI("getDay"), &getter));
  smart_ptr<ASObject> plain = new ASObject(player.get());
  EXPECT_TRUE(testing::callFunction(player.get(), getter, plain.get(), {}).isUndefined());
}

}  // namespace
}  // namespace flinta
