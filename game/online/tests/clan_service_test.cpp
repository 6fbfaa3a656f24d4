/*
 * Runs the clan manager end to end against a loopback server and checks what the server received.
 * SetUp prepares the token, data centre and request source before building the manager; the test
 * then scripts the server's answers, starts the manager and pumps the task thread until the
 * listener has written enough lines. Last, the server's log is compared with the parameters
 * expected for each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/online/task_thread.h"
#include "game/online/tests/clan_test_support.h"
#include "game/online/tests/online_manager_fixture.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online::testing {
namespace {

// The clan manager over the real game portal, against the loopback clan server.
class ClanServiceTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    client.SetAccessToken("tok");
    CacheDataCenter("eu-west");
    GamePortalRequest::SetSource(&Make());
    clans = std::make_unique<ClanManager>(new GameClanFactory(&world), &player);
    clans->AddListener(new LineListener(lines));
  }
  // The manager goes first, while the request source and the base fixture it works with still
  // exist.
  void TearDown() override {
    clans.reset();
    GamePortalRequest::SetSource(nullptr);
    OnlineManagerTest::TearDown();
  }
  // Gives up after 3000 frames of 2 ms, which is at least 6 seconds. The count is of all lines
  // since the last clear, not of new ones.
  bool UntilEvents(size_t count) {
    for (int frame = 0; frame < 3000 && lines.size() < count; ++frame) {
      TaskThread::Get().Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lines.size() >= count;
  }

  RecordingClanWorld world;
  FakeClanPlayer player;
  std::vector<std::string> lines;
  std::unique_ptr<ClanManager> clans;
};

TEST_F(ClanServiceTest, TheServerDecodesEveryCallAsWrittenOut) {
  OnlineLayerService& service = OnlineLayerService::Get();
  service.SetClanAnswers(
      R"({"CAPA":[{"result":{"server_enabled":true,"version":"v","revision":"r","client_refresh_interval":30}}],)"
      R"("QueryPendingInvites2Clan":[{"result":[]}],"QuerySentJoinClan":[{"status":404,"body":"nf"}],)"
      R"("QueryWeeklyObjetives":[{"text":"closed"}],)"
      R"("CreateClan":[{"result":false,"message":"Create Clan - Clan name in use"}]})");
  clans->Start();
  ASSERT_TRUE(UntilEvents(3));
  // Sorted because the check must not depend on which answer arrives first. Four calls give three
  // lines: the CAPA answer writes none.
  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Joined(sorted), "InviteList 0; ServerError; ServerError") << "404 and a bare text fail";
  EXPECT_TRUE(clans->IsServerEnabled());
  // The server answered 30 and the manager reports 60, so the value is not taken over as sent.
  EXPECT_FLOAT_EQ(clans->GetRefreshInterval(), 60.0f);

  lines.clear();
  auto* params = static_cast<GameClanInitParams*>(clans->NewInitParams());
  params->name = "Kings+/";
  params->description = "Fast?";
  params->score = 250;
  // In order these become _panelId, _frameId, _paleteId and _paleteId2, as the expected CreateClan
  // text shows.
  params->picture = {3, 1, 7, 2};
  ASSERT_TRUE(clans->CreateClan(*params));
  // Deleted by the caller before the answer arrives: the call must not need the parameters once
  // CreateClan has returned.
  delete params;
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(Joined(lines), "ClanNameInUse");

  const char* expected[][2] = {
      {"CAPA", "null"},
      {"QueryPendingInvites2Clan", R"({"limit":20,"offset":0})"},
      {"QuerySentJoinClan", R"({"limit":20,"offset":0})"},
      {"QueryWeeklyObjetives", R"({"group_id":"","language":"en"})"},
      {"CreateClan",
       R"({"clan":{"avatar":{"_frameId":1,"_paleteId":7,"_paleteId2":2,"_panelId":3},"category":"gang_gang_gold",)"
       R"("custom_fields":{"_elite_count":0,"_elite_limit":5,"_picture":{"_frameId":1,"_paleteId":7,)"
       R"("_paleteId2":2,"_panelId":3},"_score":0},"description":"RmFzdD8=","member_limit":25,)"
       R"("membership":"owner_approved","name":"S2luZ3MrLw==","type":"clan"},"language":"en"})"},
  };
  const Json::Value log = service.ClanLog();
  // Five distinct methods are expected and each one must be found below, so an equal count proves
  // that each call was made exactly once.
  ASSERT_EQ(log.size(), std::size(expected));
  for (const auto& [method, params] : expected) {
    SCOPED_TRACE(method);
    const Json::Value* call = nullptr;
    for (const Json::Value& entry : log) {
      if (entry["method"].asString() == method) call = &entry;
    }
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(zkwebtools::CompactJson((*call)["params"]), std::string(params) + "\n");
    EXPECT_EQ((*call)["version"].asString(), "0.1.1");
    EXPECT_EQ((*call)["dataCenter"].asString(), "eu-west");
    EXPECT_EQ((*call)["token"].asString(), "tok");
  }
}

}  // namespace
}  // namespace kovo::online::testing
