/*
 * Checks where the data center's name comes from and what depends on it. A name is taken from the
 * cache file, from a lookup at the service or from a server command, and passes the same kind of
 * name check on each way in. While it is unknown, GetDataCenter returns null and a lookup runs as
 * the fixture pumps updates; the client's start waits for the result. Tests share the fixture's
 * manager, fake client, service log and cache file, so loops over cases reset these between
 * rounds.
 */
#include "game/online/data_center.h"

#include <gtest/gtest.h>

#include "game/online/tests/online_manager_fixture.h"

namespace kovo::online {
namespace {

using testing::ExpectKilledWritesLeaveOldOrNew;
using testing::FileExists;
using testing::OnlineLayerService;
using testing::OnlineManagerTest;
using testing::ReadWholeFile;
using testing::TestOnlineManager;
using testing::WriteWholeFile;

// Adds the comparison's result, 0 or 1, for each log entry whose path contains the text anywhere.
int DataCenterRequests(const Json::Value& log) {
  int count = 0;
  for (const Json::Value& entry : log) count += entry["path"].asString().find("/datacenters") != std::string::npos;
  return count;
}

TEST(DataCenterNameTest, OnlyPlainNamesAreAccepted) {
  struct Case {
    std::string name;
    const char* expected;
  };
  // Dots are allowed between other characters but not at either end or doubled. Length is accepted
  // up to 63 and refused at 64. The name with a zero byte is built with an explicit length of 3,
  // since the literal alone would end at "a".
  const Case cases[] = {{"eu-west", "eu-west"},       {"EU-West-2", "EU-West-2"},   {"", ""},
                        {"eu_west.2", "eu_west.2"},   {"a.b", "a.b"},               {"a/b", ""},
                        {"a..b", ""},                 {".ab", ""},                  {"ab.", ""},
                        {"a:80", ""},                 {"a@b", ""},                  {"a b", ""},
                        {"gameportal.evil.example/x", ""}, {std::string(63, 'a'), nullptr},
                        {std::string(64, 'a'), ""},        {std::string("a\0b", 3), ""},
                        {"caf\xc3\xa9", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null expectation means the name comes back unchanged, which spares writing out the 63
    // letters; a refused name comes back as an empty string.
    EXPECT_EQ(CheckDataCenterName(c.name), c.expected != nullptr ? std::string(c.expected) : c.name);
  }
}

TEST_F(OnlineManagerTest, TheCacheFileGivesTheNameOrALookup) {
  struct Case {
    const char* why;
    std::string content;
    const char* expected;  // null: unknown, a lookup starts
  };
  // The length 16 counts 7 bytes of name, the zero byte and 8 of junk, so the junk really reaches
  // the file. The name ends at the zero byte, and the slashes and dots after it do not get it
  // refused.
  const Case cases[] = {
      {"a name", "eu-west", "eu-west"},
      {"a name, a zero byte and junk", std::string("eu-west\0junk/../", 16), "eu-west"},
      {"empty", "", nullptr},
      {"100 KB", std::string(100 * 1024, 'a'), nullptr},
      {"a path", "a/b", nullptr},
      {"dots", "a..b", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineLayerService::Get().Clear();
    // The file is written before the manager is made, so it is in place whenever the manager first
    // reads it.
    CacheDataCenter(c.content);
    TestOnlineManager& online = Make();
    const char* name = online.GetDataCenter();
    if (c.expected != nullptr) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.expected);
    } else {
      EXPECT_EQ(name, nullptr);
      // The call that returned null is what starts the lookup; nothing else here asks for one.
      ASSERT_TRUE(UpdateUntil([&] { return DataCenterRequests(OnlineLayerService::Get().Log()) == 1; }));
    }
    // Drops the name held in memory, so the next case depends on its own file.
    manager.reset();
  }
}

TEST_F(OnlineManagerTest, LookupAnswersDecideTheNameTheFileAndTheStart) {
  struct Case {
    const char* why;
    std::string answer;  // the scripted answer list
    uint32_t limitMs;
    const char* expected;  // null: the start fails
  };
  // An answer counts with status 200, a readable list and a preferred entry whose name passes the
  // check. Entries of the wrong type are passed over without an error. In the last case the answer
  // takes 1.5 s against a limit of 300 ms, so it comes too late.
  const Case cases[] = {
      {"two preferred, the last wins",
       R"([{"status":200,"body":"[{\"name\":\"a\",\"preferred\":true},{\"name\":\"b\",\"preferred\":true}]"}])", 15000,
       "b"},
      {"a name as the list gives it", R"([{"status":200,"body":"[{\"name\":\"EU_West.2\",\"preferred\":true}]"}])",
       15000, "EU_West.2"},
      {"none preferred", R"([{"status":200,"body":"[{\"name\":\"a\",\"preferred\":false}]"}])", 15000, nullptr},
      {"status 500", R"([{"status":500,"body":"[{\"name\":\"a\",\"preferred\":true}]"}])", 15000, nullptr},
      {"not JSON", R"([{"status":200,"body":"<html>"}])", 15000, nullptr},
      {"an empty array", R"([{"status":200,"body":"[]"}])", 15000, nullptr},
      {"wrong types read as missing", R"([{"status":200,"body":"[{\"name\":5,\"preferred\":\"yes\"},7]"}])", 15000,
       nullptr},
      {"a hostile name", R"([{"status":200,"body":"[{\"name\":\"evil.example/x?\",\"preferred\":true}]"}])", 15000,
       nullptr},
      {"later than the limit", R"([{"status":200,"delay":1.5,"body":"[{\"name\":\"a\",\"preferred\":true}]"}])", 300,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineLayerService& service = OnlineLayerService::Get();
    service.Clear();
    service.SetDataCenterAnswers(c.answer);
    GetOnlineSettings().dataCenterLookupLimitMs = c.limitMs;
    // A case that succeeded leaves its name in this file. The next manager would take it from
    // there and make no lookup.
    std::remove(folder.File("datacenter").c_str());
    // The wait below looks for a failure status, and one recorded by an earlier case would end it
    // at once.
    promotion.calls.clear();
    auto starts = [&] {
      std::vector<std::string> found;
      for (const std::string& call : client.Calls()) {
        if (call.rfind("initialize", 0) == 0) found.push_back(call);
      }
      return found;
    };
    TestOnlineManager& online = Make();
    online.Init(Params());
    EXPECT_TRUE(starts().empty()) << "Init does not wait for the lookup";
    // Waits for either outcome, so a failing case ends on its reported failure instead of running
    // out the wait.
    ASSERT_TRUE(UpdateUntil([&] {
      return !starts().empty() ||
             std::count(promotion.calls.begin(), promotion.calls.end(), "status auth FAILED") > 0;
    }));
    const Json::Value log = service.Log();
    ASSERT_EQ(DataCenterRequests(log), 1);
    // The colons of the client id are percent-encoded to keep it a single path segment; the
    // initialize call below carries the same id with plain colons.
    EXPECT_EQ(log[0]["path"].asString(), "/config/2519%3A86042%3A1.0.2a%3Aios%3Aappstore/datacenters");
    EXPECT_EQ(log[0]["query"].asString(), "country=de");
    if (c.expected == nullptr) {
      // A failed lookup leaves no trace: the client is not started and no name is cached.
      EXPECT_TRUE(starts().empty());
      EXPECT_FALSE(FileExists(folder.File("datacenter")));
    } else {
      EXPECT_EQ(starts()[0], std::string("initialize 2519:86042:1.0.2a:ios:appstore ") + c.expected + " de");
      EXPECT_EQ(ReadWholeFile(folder.File("datacenter")), c.expected) << "the name's bytes, no line end";
      EXPECT_STREQ(online.GetDataCenter(), c.expected);
    }
    // The starts are gathered from this record, so the next case needs it empty before its Init.
    client.ClearCalls();
    manager.reset();
  }
}

TEST_F(OnlineManagerTest, TenCallersWhileTheNameIsUnknownMakeOneLookup) {
  OnlineLayerService& service = OnlineLayerService::Get();
  // The delay of 0.3 s keeps the lookup open while the ten calls below are made; they return null
  // at once and join the one already running.
  service.SetDataCenterAnswers(R"([{"status":200,"delay":0.3,"body":"[{\"name\":\"us-east\",\"preferred\":true}]"}])");
  TestOnlineManager& online = Make();
  for (int caller = 0; caller < 10; ++caller) EXPECT_EQ(online.GetDataCenter(), nullptr);
  // Init is not called in this test, so the first call on the client serves as the sign that the
  // name has arrived.
  ASSERT_TRUE(UpdateUntil([&] { return !client.Calls().empty(); }));
  EXPECT_EQ(DataCenterRequests(service.Log()), 1);
  EXPECT_STREQ(online.GetDataCenter(), "us-east");
}

TEST_F(OnlineManagerTest, AServerCommandsNameIsChecked) {
  TestOnlineManager& online = Make();
  // A name that fails the check is dropped before anything is written, so a path cannot end up in
  // the cache.
  online.SetDataCenter("../../etc");
  EXPECT_FALSE(FileExists(folder.File("datacenter")));
  // File and name are read straight after the call with no update between, so SetDataCenter has to
  // do both before it returns.
  online.SetDataCenter("AP-South_2.b");
  EXPECT_EQ(ReadWholeFile(folder.File("datacenter")), "AP-South_2.b") << "kept as the server names it";
  EXPECT_STREQ(online.GetDataCenter(), "AP-South_2.b");
}

TEST(DataCenterFileTest, AWriteKilledMidwayLeavesTheOldNameOrTheNew) {
  testing::TempFolder folder;
  const std::string path = folder.File("datacenter");
  // The callback is the write that gets killed, replacing eu-west with us-east. A reader may find
  // either name whole, but not a mixture or a cut one.
  ExpectKilledWritesLeaveOldOrNew(path, "eu-west", "us-east", [&] { WriteDataCenterFile(path, "us-east"); });
  // Expects the new name, so the last write must have run to its end.
  EXPECT_EQ(ReadDataCenterFile(path), "us-east");
}

}  // namespace
}  // namespace kovo::online
