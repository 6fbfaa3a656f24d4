/*
 * Checks the helpers beneath the framework: time and Base64 texts, parameter maps, file paths, the
 * server clock with its expiry rules, and the locked queue. The pure conversions run over tables
 * whose first column labels a failure. File tests work in a fresh temporary folder, and clock
 * tests replace the uptime source with a variable they move by hand. The clock and the queue are
 * shared objects, so a test has to leave them as the next one expects.
 */
#include "social_framework/utilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "social_framework/expiry.h"
#include "social_framework/file_system.h"
#include "social_framework/framework.h"
#include "social_framework/param_map.h"
#include "social_framework/server_clock.h"

namespace socialframework {
namespace {

// The expected instants come from python3's calendar.timegm over the same texts.
TEST(ParseUtcTime, ReadsTheTextAsUtcInEveryZone) {
  struct Case {
    const char* why;
    const char* text;
    int64_t expected;
  };
  // The two autumn texts are 3600 seconds apart, yet both read 02:30 on a Berlin clock, so a
  // parser that went through local time could not tell them apart. Text that does not match the
  // whole format, or has a field out of range, gives -1.
  const Case cases[] = {
      {"the epoch", "1970-01-01 00:00:00Z", 0},
      {"a second before the European spring change", "2013-03-31 00:59:59Z", 1364691599},
      {"the European spring change", "2013-03-31 01:00:00Z", 1364691600},
      {"before the European autumn change", "2013-10-27 00:30:00Z", 1382833800},
      {"after the European autumn change", "2013-10-27 01:30:00Z", 1382837400},
      {"a leap day", "2012-02-29 12:00:00Z", 1330516800},
      {"summer", "2013-07-01 12:00:00Z", 1372680000},
      {"winter", "2013-01-15 08:00:00Z", 1358236800},
      {"the last 32-bit second", "2038-01-19 03:14:07Z", 2147483647},
      {"empty", "", -1},
      {"no zone letter", "2013-07-01 12:00:00", -1},
      {"words", "yesterday", -1},
      {"trailing text", "2013-07-01 12:00:00Z and more", -1},
      {"a month out of range", "2013-13-01 12:00:00Z", -1},
  };
  const char* saved = getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer getenv returned; afterwards
  // that pointer is only compared with null.
  const std::string savedZone = saved != nullptr ? saved : "";
  // The last two zones have offsets or summer shifts of half an hour, which catches corrections
  // made in whole hours.
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
    setenv("TZ", zone, 1);
    // Makes the C library read the changed variable; without it the previous zone could stay in
    // force.
    tzset();
    for (const Case& c : cases) EXPECT_EQ(ParseUtcTime(c.text), c.expected) << zone << ": " << c.why;
  }
  if (saved != nullptr) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    // An unset variable is not the same as an empty one: unset means the system's zone, so it must
    // be removed and not set to "".
    unsetenv("TZ");
  }
  tzset();
}

// The encoded texts come from python3's base64 module.
TEST(Base64, EncodesAndDecodesAsRfc4648) {
  struct Case {
    const char* why;
    // A std::string and not a C string, because one case holds a zero byte and needs its explicit
    // length.
    std::string bytes;
    const char* text;
  };
  // Worked example: "M" is 0x4D, bits 01001101. Filled up to twelve bits that is 010011 010000, or
  // 19 and 16, which are T and Q; two pads complete the group of four.
  const Case cases[] = {
      {"one byte: two characters and two pads", "M", "TQ=="},
      {"two bytes: one pad", "Ma", "TWE="},
      {"three bytes: no pad", "Man", "TWFu"},
      {"a high byte", "\xff", "/w=="},
      {"zero bytes inside", std::string("\0\1\2\3", 4), "AAECAw=="},
      {"text", "hello world", "aGVsbG8gd29ybGQ="},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(Base64Encode(bytes, c.bytes.size()), c.text) << c.why;
    const std::vector<uint8_t> decoded = Base64Decode(c.text, std::char_traits<char>::length(c.text));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.why;
  }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
  struct Case {
    const char* why;
    const char* text;
    std::string expected;
  };
  // Each character carries six bits and only whole bytes come out: two trailing characters hold 12
  // bits and give one byte, three hold 18 and give two, and one holds 6 and gives none. Whatever
  // follows the stopping character is dropped without an error.
  const Case cases[] = {
      {"a space ends the data", "TWFu TWFu", "Man"},
      {"a pad ends the data", "TQ==TWFu", "M"},
      {"two trailing characters give one byte", "TWFuTQ", "ManM"},
      {"three trailing characters give two bytes", "TWFuTWE", "ManMa"},
      {"one trailing character gives nothing", "TWFuT", "Man"},
      {"a line break at once", "\nTWFu", ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> decoded = Base64Decode(c.text, std::char_traits<char>::length(c.text));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.expected) << c.why;
  }
}

TEST(NumberTexts, AreTheDefaultStreamTexts) {
  EXPECT_EQ(IntToString(0), "0");
  EXPECT_EQ(IntToString(-42), "-42");
  // One above the largest 32-bit signed value, so the parameter has to be wider than that.
  EXPECT_EQ(IntToString(2147483648LL), "2147483648");
  EXPECT_EQ(DoubleToString(1.5), "1.5");
  // Digits past the sixth are lost, so a double does not survive a round trip through this text.
  EXPECT_EQ(DoubleToString(3.14159265), "3.14159") << "six significant digits";
  EXPECT_EQ(DoubleToString(1e20), "1e+20");
  EXPECT_EQ(DoubleToString(100), "100");
}

TEST(ParamMap, MergesMissingKeysAndMakesEncodedCopies) {
  ParamMap map;
  map.Get("name") = "a b&c";
  map.Get("score") = "10";
  ParamMap other;
  other.Get("score") = "99";
  other.Get("extra") = "x/y";
  map.MergeMissing(other);
  EXPECT_EQ(map.GetCount(), 3);
  EXPECT_EQ(map.Get("score"), "10") << "existing keys keep their values";
  EXPECT_EQ(map.Get("extra"), "x/y");
  EXPECT_FALSE(map.Has("missing"));
  // Reading through Get changes the map, so Has must be asked first when absence matters; the map
  // now has four keys.
  EXPECT_EQ(map.Get("missing"), "") << "Get creates the key empty";
  EXPECT_TRUE(map.Has("missing"));

  const ParamMap::Map& encoded = map.GetUrlEncoded();
  EXPECT_EQ(encoded.at("name"), "a%20b%26c");
  EXPECT_EQ(encoded.at("extra"), "x%2Fy");
  // Takes the copy built last, which is the encoded one. The shared pointer keeps it alive when
  // GetPlain builds another, so the later check goes through held and not through the reference
  // encoded.
  std::shared_ptr<const ParamMap::Map> held = map.GetSharedCopy();
  map.Get("name") = "plain";
  const ParamMap::Map& plain = map.GetPlain();
  EXPECT_EQ(plain.at("name"), "plain") << "rebuilt from the current keys";
  EXPECT_EQ(held->at("name"), "a%20b%26c") << "a holder keeps the copy it took";
  // The count starts at 1 and both calls return the new value. The map is a local variable, so the
  // test stops at 1.
  EXPECT_EQ(map.AddRef(), 2);
  EXPECT_EQ(map.Release(), 1);
}

class FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/social-fs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
  }
  // Runs even when SetUp failed; root is then empty and the command removes nothing.
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
  // A failed ASSERT here leaves only this helper, and the calling test goes on.
  void Write(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string root;
};

TEST_F(FileSystem, NormalisesPaths) {
  EXPECT_EQ(NormalizePath("a\\b"), "a/b");
  EXPECT_EQ(NormalizePath("a///b"), "a/b");
  // The doubled separator at the start collapses like the others, so a network share path becomes
  // an ordinary absolute one.
  EXPECT_EQ(NormalizePath("\\\\server\\\\share//x"), "/server/share/x");
  EXPECT_EQ(NormalizePath(""), "");
}

TEST_F(FileSystem, MakesListsAndMeasures) {
  const std::string deep = root + "/one\\two//three";
  EXPECT_TRUE(MakeDirectories(deep));
  EXPECT_TRUE(IsDirectory(root + "/one/two/three/"));
  // The result tells whether something was created, so false here is not a failure.
  EXPECT_FALSE(MakeDirectories(deep)) << "all folders exist";
  Write(root + "/one/file.bin", "12345");
  EXPECT_TRUE(PathExists(root + "/one/file.bin"));
  EXPECT_TRUE(IsFile(root + "/one/file.bin"));
  EXPECT_FALSE(IsFile(root + "/one"));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(IsDirectory(""));

  std::vector<std::string> files;
  std::vector<std::string> folders;
  // The lists hold bare names of direct children, without the folder's path.
  EXPECT_EQ(ListFiles(root + "/one", files).code, 0);
  EXPECT_EQ(ListDirectories(root + "/one", folders).code, 0);
  EXPECT_EQ(files, std::vector<std::string>{"file.bin"});
  EXPECT_EQ(folders, std::vector<std::string>{"two"}) << "no \".\" or \"..\"";
  EXPECT_EQ(ListFiles(root + "/absent", files).code, CacheResult::kFolderUnreadable);

  uint64_t size = 0;
  EXPECT_EQ(GetFileSize(root + "/one/file.bin", size).code, 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(GetFileSize(root + "/absent.bin", size).code, CacheResult::kFileUnreadable);
  EXPECT_TRUE(RemoveFile(root + "/one/file.bin"));
  EXPECT_FALSE(RemoveFile(root + "/one/file.bin"));
}

// The separators are collapsed before the one trailing separator is dropped, so a doubled
// separator after a file's name still names the file.
TEST_F(FileSystem, DropsOneTrailingSeparatorAfterNormalising) {
  Write(root + "/file.bin", "1");
  EXPECT_TRUE(IsFile(root + "/file.bin//"));
  EXPECT_TRUE(PathExists(root + "/file.bin\\\\"));
  EXPECT_TRUE(IsDirectory(root + "\\\\"));
  EXPECT_FALSE(IsDirectory(root + "/file.bin//"));
}

TEST_F(FileSystem, CachesFolderIsTheEnginesWithASlash) {
  setenv("KOVO_CACHES_DIR", root.c_str(), 1);
  const std::string folder = CachesFolderPath();
  EXPECT_EQ(folder.back(), '/');
  // The folder ends in a slash and CachePath adds its own, so the joined path holds two in a row;
  // NormalizePath would reduce them to one.
  EXPECT_EQ(CachePath("sf_cache").substr(folder.size()), "/sf_cache");
}

// The uptime the clock reads, in the test's hand.
uint64_t g_uptime = 0;
uint64_t TestUptime() { return g_uptime; }

// Puts the shared clock on a hand-moved uptime in microseconds, starting at 50 seconds. Reset
// afterwards keeps a sync made here from reaching later tests.
class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_uptime = 50000000;
    SetUptimeSource(&TestUptime);
  }
  void TearDown() override {
    Framework::GetServerClock().Reset();
    SetUptimeSource(nullptr);
  }
};

TEST_F(Clock, AdvancesWithTheUptimeAfterASync) {
  ServerClock& clock = Framework::GetServerClock();
  clock.SyncTo(1000);
  EXPECT_EQ(clock.Now(), 1000u);
  g_uptime += 2500000;
  // 1000 s plus 2.5 s is cut down to whole seconds, not rounded. GetServerMillis below still gives
  // the synced value, without the elapsed time.
  EXPECT_EQ(clock.Now(), 1002u) << "2500 ms later";
  EXPECT_EQ(clock.GetServerMillis(), 1000000u);
  EXPECT_EQ(clock.GetState(), 2);
  // The uptime is now 47500000, below the 50000000 at the sync. Plain unsigned subtraction would
  // wrap to a huge advance.
  g_uptime -= 5000000;
  EXPECT_EQ(clock.Now(), 1000u) << "an uptime before the sync counts as none";
}

TEST_F(Clock, PeriodExpiryAndAlwaysExpired) {
  struct Case {
    uint32_t now;
    int32_t expired;
  };
  // With a load at 1000 and a period of 3600, an age of exactly 3600 is still valid and 3601 is
  // not. A clock standing before the load time counts as expired.
  const Case cases[] = {{4600, 0}, {4601, 1}, {999, 1}, {1000, 0}};
  PeriodExpiry expiry(3600);
  const uint32_t loadTime = 1000;
  for (const Case& c : cases) {
    Framework::GetServerClock().SyncTo(c.now);
    EXPECT_EQ(expiry.IsExpired(loadTime), c.expired) << "now " << c.now;
  }
  AlwaysExpired always;
  Framework::GetServerClock().SyncTo(loadTime);
  EXPECT_EQ(always.IsExpired(loadTime), 1);
}

TEST_F(Clock, ALocatorWithoutADateKeepsTheDeviceTimeUnloaded) {
  ServerClock& clock = Framework::GetServerClock();
  const uint32_t before = clock.GetServerSeconds();
  clock.SyncFromLocator();  // no client here: no locator
  EXPECT_EQ(clock.GetServerSeconds(), before);
  EXPECT_EQ(clock.GetLoadState(), Loadable::UNLOADED);
  // A missing locator is not counted as an error: the state stays UNLOADED and the time is
  // untouched.
  EXPECT_EQ(clock.GetLoadStatus().errorCount, 0);
}

}  // namespace
}  // namespace socialframework

#include "social_framework/locked_queue.h"

namespace socialframework {
namespace {

TEST(LockedQueue, TakesEverythingStableSortedWhenAsked) {
  LockedQueue& queue = LockedQueue::Get();
  int a = 0;
  int b = 0;
  int c = 0;
  // The first field is the sort key. Two items share the key 3, so their addresses show whether
  // the sort is stable.
  queue.Push({3, &a, false, nullptr});
  queue.Push({1, &b, false, nullptr});
  queue.Push({3, &c, false, nullptr});
  std::vector<QueuedItem> taken;
  queue.TakeAll(taken, &IntLess);
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].object, &b);
  EXPECT_EQ(taken[1].object, &a) << "equal values keep their order";
  EXPECT_EQ(taken[2].object, &c);
  EXPECT_EQ(queue.GetCount(), 0u);
  queue.Push({5, &a, false, nullptr});
  // Without a comparison nothing is sorted. This also empties the shared queue before the local
  // integers it points to go away.
  queue.TakeAll(taken);
  EXPECT_EQ(taken.size(), 4u) << "appended after what the caller held";
}

}  // namespace
}  // namespace socialframework
