#include "promo/popup_assets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace PopUpsLib {
namespace {

TEST(PopUpAssetNameTest, OnlyPlainNamesAreAccepted) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"promo1", true},        {"Summer_sale-2.v2", true},   {std::string(128, 'a'), true},
      {"../x", false},         {"..", false},                {"a/b", false},
      {"", false},             {".h", false},                {std::string(300, 'a'), false},
      {std::string(129, 'a'), false}, {"a\\b", false},       {"a b", false},
      {std::string("a\0b", 3), false}, {"/abs", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeAssetName(c.name), c.safe) << c.name.substr(0, 20);
}

TEST(PopUpAssetNameTest, HashIsDjb2OverSignedBytes) {
  EXPECT_EQ(HashString(""), 0);
  EXPECT_EQ(HashString("a"), static_cast<int32_t>(5381u * 33u + 97u));
  // A byte above 127 counts as negative.
  EXPECT_EQ(HashString("\xff"), static_cast<int32_t>(5381u * 33u - 1u));
}

class TimeLogTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/popup_time_log_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  TimeLog MakeLog() {
    return TimeLog(folder_, [this](const std::string& name) {
      deleted_.push_back(name);
      return name != shown_;
    });
  }
  void WriteLog(const std::string& text) { std::ofstream(folder_ + "time_log", std::ios::binary) << text; }
  std::string ReadLog() {
    std::ifstream file(folder_ + "time_log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::string shown_;
  std::vector<std::string> deleted_;
};

TEST_F(TimeLogTest, LoadSkipsTimeZeroAndOverlongNames) {
  WriteLog("1700000000,promo1\n0,skipped\n1700000001," + std::string(1000, 'n') + "\n1700000002,promo2\n");
  TimeLog log = MakeLog();
  log.Load();
  EXPECT_EQ(log.GetEntry(0).name, "promo1");
  EXPECT_EQ(log.GetEntry(0).time, 1700000000);
  EXPECT_EQ(log.GetEntry(0).nameHash, HashString("promo1"));
  EXPECT_EQ(log.GetEntry(1).name, "promo2");
  EXPECT_FALSE(log.GetEntry(2).IsUsed());
}

TEST_F(TimeLogTest, LoadStopsAtALineWithoutBothFieldsAndSkipsUnsafeNames) {
  WriteLog("5,../up\n10,a\nno comma here\n20,b\n");
  TimeLog log = MakeLog();
  log.Load();
  EXPECT_EQ(log.GetEntry(0).name, "a");
  EXPECT_FALSE(log.GetEntry(1).IsUsed());
  TimeLog missing(folder_ + "none/", [](const std::string&) { return true; });
  missing.Load();
  EXPECT_FALSE(missing.GetEntry(0).IsUsed()) << "a missing log starts empty";
}

TEST_F(TimeLogTest, ExpiryKeepsExactlyThreeDaysAndDeletesOneSecondMore) {
  const int64_t now = 1'700'000'000;
  WriteLog(std::to_string(now - 259200) + ",kept\n" + std::to_string(now - 259201) + ",old\n");
  TimeLog log = MakeLog();
  log.Load();
  log.Expire(now);
  EXPECT_EQ(deleted_, std::vector<std::string>{"old"});
  EXPECT_EQ(log.GetEntry(0).name, "kept");
  EXPECT_FALSE(log.GetEntry(1).IsUsed());
}

TEST_F(TimeLogTest, TouchRefreshesAndTheSixteenthEvictsTheOldest) {
  TimeLog log = MakeLog();
  log.Load();
  const int64_t start = 1'000'000;
  for (int i = 0; i < TimeLog::kEntryCount; ++i) ASSERT_TRUE(log.Touch("a" + std::to_string(i), start + i));
  EXPECT_TRUE(deleted_.empty()) << "free entries are used before any eviction";
  ASSERT_TRUE(log.Touch("a0", start + 100));  // refreshed: a1 is now the oldest
  EXPECT_TRUE(deleted_.empty());
  ASSERT_TRUE(log.Touch("new", start + 101));
  EXPECT_EQ(deleted_, std::vector<std::string>{"a1"});
  EXPECT_NE(ReadLog().find(std::to_string(start + 101) + ",new\n"), std::string::npos) << ReadLog();
  EXPECT_EQ(ReadLog().find(",a1\n"), std::string::npos);

  TimeLog reloaded = MakeLog();
  reloaded.Load();
  int used = 0;
  for (int i = 0; i < TimeLog::kEntryCount; ++i) used += reloaded.GetEntry(i).IsUsed() ? 1 : 0;
  EXPECT_EQ(used, TimeLog::kEntryCount);
}

TEST_F(TimeLogTest, NothingOlderThanNowRecordsNothing) {
  TimeLog log = MakeLog();
  for (int i = 0; i < TimeLog::kEntryCount; ++i) log.Touch("a" + std::to_string(i), 500);
  EXPECT_FALSE(log.Touch("late", 500));
  EXPECT_TRUE(deleted_.empty());
}

}  // namespace
}  // namespace PopUpsLib
