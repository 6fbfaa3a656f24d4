/*
 * Checks the game's own clan records, made through GameClanFactory: the clan picture on its way
 * through JSON and the player's profile, the score of a run, and the rewards of weekly events.
 * RunWorld stands in for the game, giving run results and writing grants, tracking and messages
 * down as text. HeldClanCalls keeps online requests waiting until a test answers them by name, so
 * tests with a ClanManager must answer in the order it asks: CAPA, then QueryClan, then
 * QueryWeeklyObjetives. Grants follow the answer to a published score, and a ledger in the world
 * keeps them from being given twice.
 */
#include "game/online/game_clan_records.h"

#include <gtest/gtest.h>

#include <map>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/online_settings.h"
#include "game/online/tests/clan_test_support.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

using testing::ClanJson;
using testing::EventJson;
using testing::FakeClanPlayer;
using testing::HeldClanCalls;
using testing::Joined;
using testing::NoticeBody;

// The run's side as a test sets it; grants and tracking are recorded by the stand-in's base.
class RunWorld : public RecordingClanWorld {
 public:
  // An unknown name reads 0, so an objective that is no statistic adds nothing to the score.
  float GetRunStatistic(const std::string& name) override {
    auto found = stats.find(name);
    return found != stats.end() ? found->second : 0.0f;
  }
  uint32_t GetRunCoins() override { return coins; }
  // Leaves the caller's string untouched when no mission was completed. The parameter hides the
  // field of the same name, hence this->.
  bool GetCompletedMissionEntryPoint(std::string& entryPoint) override {
    if (!missionCompleted) return false;
    entryPoint = this->entryPoint;
    return true;
  }
  std::map<std::string, float> stats;
  uint32_t coins = 0;
  bool missionCompleted = false;
  std::string entryPoint;
};

// The reward is a tenth of the threshold, as text: 100 gives "10", which shows up later as cash=10
// @100. The two numbers can thus be told apart in the recorded grants.
Json::Value Bracket(int32_t amount, const std::string& name) {
  Json::Value bracket(Json::objectValue);
  bracket["requiredAmount"] = amount;
  bracket["name"] = name;
  bracket["value"] = std::to_string(amount / 10);
  return bracket;
}

Json::Value BracketedEvent(const std::string& objective = "a") {
  Json::Value event = EventJson("e1", objective);
  event["_RewardBracket1"] = Bracket(100, "cash");
  event["_RewardBracket2"] = Bracket(200, "coins");
  event["_RewardBracket3"] = Bracket(300, "nitro");
  return event;
}

// The factory keeps a pointer to the world, so it is declared after it: built later and destroyed
// first.
class GameClanRecordsTest : public ::testing::Test {
 protected:
  HeldClanCalls calls;
  RunWorld world;
  GameClanFactory factory{&world};
};

TEST_F(GameClanRecordsTest, PictureAndRequestHooks) {
  Json::Value json = ClanJson("g1", "anon:me", {});
  // Sets just two of the four picture numbers; the other two are left out to see what they read
  // as.
  json["_picture"]["_panelId"] = 3;
  json["_picture"]["_paleteId2"] = 2;
  Clan* clan = factory.CreateClan();
  ASSERT_TRUE(ParseOrClear(*clan, json));
  auto* gameClan = static_cast<GameClan*>(clan);
  EXPECT_EQ(gameClan->picture, (ClanPicture{3, 0, 0, 2})) << "missing members read 0";

  // The factory hands out base pointers; the casts hold because this factory makes the game's
  // types. The caller deletes what it gets.
  auto* init = static_cast<GameClanInitParams*>(factory.CreateInitParams());
  init->name = "K";
  init->score = 250;
  init->picture = {3, 1, 7, 2};
  Json::Value sent;
  const std::string text = init->ToJsonText("en");
  ASSERT_TRUE(clan::ParseBounded(text, sent));
  // The compact text has its keys in alphabetical order and ends in a line break, which is cut off
  // below where the picture sits inside a larger object.
  const std::string picture = "{\"_frameId\":1,\"_paleteId\":7,\"_paleteId2\":2,\"_panelId\":3}\n";
  EXPECT_EQ(zkwebtools::CompactJson(sent["clan"]["avatar"]), picture);
  EXPECT_EQ(zkwebtools::CompactJson(sent["clan"]["custom_fields"]),
            "{\"_elite_count\":0,\"_elite_limit\":5,\"_picture\":" + picture.substr(0, picture.size() - 1) +
                ",\"_score\":0}\n")
      << "the menus' score of 250 is not sent";
  delete init;

  // The parameters start out with the clan's present picture, so a change that does not touch the
  // picture sends the old one again.
  ClanModifyParams* modify = factory.CreateModifyParams(*clan);
  auto* gameModify = static_cast<GameClanModifyParams*>(modify);
  EXPECT_EQ(gameModify->picture, gameClan->picture);
  gameModify->picture = {9, 9, 9, 9};
  ASSERT_TRUE(clan::ParseBounded(modify->ToJsonText(), sent));
  EXPECT_TRUE(sent.isMember("avatar"));
  EXPECT_FALSE(sent["custom_fields"].isMember("_score"));
  EXPECT_TRUE(sent["custom_fields"].isMember("_picture"));
  // Copies the changed picture into the local clan, which is why the profile saved below has 9 in
  // all four numbers.
  modify->ApplyTo(*clan);
  EXPECT_EQ(gameClan->picture, (ClanPicture{9, 9, 9, 9}));
  delete modify;

  FakeClanPlayer player;
  ClanProfile* profile = factory.CreateProfile(*clan, *clan->owner);
  // Saving does two things: it writes the summary under _clan in the player's profile and tells
  // the world the clan's id and name.
  ASSERT_TRUE(profile->SaveToUser(player));
  delete profile;
  EXPECT_EQ(player.saves.back(),
            "{\"_clan\":{\"frame_id\":9,\"id\":\"g1\",\"name\":\"Clan g1\",\"palete_id\":9,\"palete_id2\":9,"
            "\"panel_id\":9,\"rank\":2,\"score\":0.0}}\n");
  EXPECT_EQ(Joined(world.calls), "cached clan g1 Clan g1");
  ClanProfile* loaded = factory.CreateProfileForUser(player);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<GameClanProfile*>(loaded)->picture, (ClanPicture{9, 9, 9, 9}));
  EXPECT_EQ(Joined(world.calls), "cached clan g1 Clan g1; cached clan g1 Clan g1") << "the stored summary is cached";
  delete loaded;
  ClanProfile* empty = factory.CreateProfile("x", 1, 2.0f);
  // A profile made from bare values has no picture and marks that with -1, unlike a clan's missing
  // members, which read 0.
  EXPECT_EQ(static_cast<GameClanProfile*>(empty)->picture, (ClanPicture{-1, -1, -1, -1}));
  delete empty;
  EXPECT_EQ(factory.GetProfileJsonFields(), "_clan,id,name,rank,score,panel_id,frame_id,palete_id,palete_id2");
  EXPECT_EQ(GetClanNameBase64(*clan), clan::Base64Encode("Clan g1"));
  delete clan;
}

TEST_F(GameClanRecordsTest, EventsNeedAllThreeBrackets) {
  Json::Value event = BracketedEvent();
  ClanEvent* loaded = factory.CreateEvent(nullptr, nullptr);
  ASSERT_TRUE(ParseOrClear(*loaded, event));
  // The index counts from 0, so 2 is the third bracket, with its threshold of 300.
  EXPECT_EQ(static_cast<GameClanEvent*>(loaded)->GetEventReward(2).requiredAmount, 300);
  delete loaded;
  // Brackets 1 and 3 are still good, yet the event as a whole is refused.
  event["_RewardBracket2"] = "x";
  ClanEvent* broken = factory.CreateEvent(nullptr, nullptr);
  EXPECT_FALSE(ParseOrClear(*broken, event));
  delete broken;
}

TEST_F(GameClanRecordsTest, TheScoreOfARun) {
  struct Case {
    const char* why;
    std::string objective;
    bool completed;
    std::string entryPoint;
    float score;
  };
  // The expected score is the member's 10 plus what the run adds. Objectives are split at "|": a
  // gives 1200, totalScore gives 300 and brings in the 45 coins, 1555 in all. The other rows leave
  // the coins out. A completed mission counts 1, and for the tournament objective the entry point
  // must match too: lower case does, a trailing " 2" does not.
  const Case cases[] = {
      {"statistics, totalScore coins", "a|totalScore", false, "", 1200 + 300 + 45 + 10},
      {"missions_completed after a completed mission", "missions_completed", true, "Anything", 1 + 10},
      {"after a failed mission", "missions_completed", false, "", 10},
      {"the entry point in lower case", "tournament_missions_completed", true, "world tournament", 1 + 10},
      {"the same name with a blank and a digit", "tournament_missions_completed", true, "World Tournament 2", 10},
      {"a name that is no statistic", "nothing", false, "", 10},
  };
  world.stats = {{"a", 1200.0f}, {"totalScore", 300.0f}};
  world.coins = 45;
  Clan clan(&factory);
  ClanMember member;
  member.score = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    world.missionCompleted = c.completed;
    world.entryPoint = c.entryPoint;
    // A new event per case carries nothing over. The member is shared, and its score stays 10
    // because reading the current score does not write to it.
    GameClanEvent event(&factory, &clan, &member, &world);
    event.challengeObjective = c.objective;
    EXPECT_FLOAT_EQ(event.GetCurrentScore(), c.score);
  }
}

TEST_F(GameClanRecordsTest, BracketsAreGrantedOnceAsTheScorePassesThem) {
  FakeClanPlayer player;
  ClanManager manager(new GameClanFactory(&world), &player);
  // The stored clan id has to be there before Start, since the manager goes on to ask for this
  // clan.
  player.profile["_clan"]["id"] = "g1";
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  manager.Start();
  ASSERT_TRUE(calls.Answer("CAPA", settings));
  // The test player is the plain member anon:me and not the owner; GetOwnMember finds that entry.
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("g1", "anon:boss", {"anon:me"})));
  ASSERT_TRUE(calls.Answer("QueryWeeklyObjetives", BracketedEvent()));
  ClanMember* me = manager.GetOwnMember();
  ASSERT_NE(me, nullptr);
  struct Step {
    const char* why;
    float score;
    std::string grants;
  };
  // A bracket is granted when its threshold lies above the previous published score and not above
  // the new one. From 250 to 320 that is just 300; 100 and 200 are already behind.
  const Step steps[] = {
      {"reaching 100 grants the first", 100, "gifts STR_CLAN_EVENT_REWARD cash=10 @100"},
      {"100 -> 250 grants only the second", 250, "gifts STR_CLAN_EVENT_REWARD coins=20 @200"},
      {"250 -> 320 grants the third once", 320, "gifts STR_CLAN_EVENT_REWARD nitro=30 @300"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    world.calls.clear();
    me->score = step.score;
    // Publishing only sends the score. The grants come once the call is answered, so they are read
    // after Answer.
    ASSERT_TRUE(manager.PublishWeeklyScore());
    ASSERT_TRUE(calls.Answer("PublishWeeklyScore", true));
    std::string grants;
    for (const std::string& call : world.calls) {
      // Tracking calls are recorded in the same list; only the grants matter in this step.
      if (call.rfind("gifts", 0) == 0) grants += call;
    }
    EXPECT_EQ(grants, step.grants);
  }
  EXPECT_EQ(world.ledger.size(), 3u);

  // A restart: the event starts again from a stale stored score of 100.
  world.calls.clear();
  me->score = 100;
  // The new event shares the world and so its ledger, but knows nothing of the scores published
  // before. Going from 100 to 250 passes 200 again, and only the ledger stops a second grant.
  GameClanEvent restarted(&manager.GetFactory(), manager.GetCurrentClan(), me, &world);
  ASSERT_TRUE(ParseOrClear(restarted, BracketedEvent()));
  me->score = 250;
  ASSERT_TRUE(restarted.PublishWeeklyScore());
  ASSERT_TRUE(calls.Answer("PublishWeeklyScore", true));
  EXPECT_EQ(Joined(world.calls), "track 155016 e1 - 250") << "the ledger holds the brackets: nothing more";

  world.calls.clear();
  // 200 is below the 250 just published. The request is still sent and answered, but neither a
  // grant nor a tracking call follows.
  me->score = 200;
  ASSERT_TRUE(restarted.PublishWeeklyScore());
  ASSERT_TRUE(calls.Answer("PublishWeeklyScore", true));
  EXPECT_EQ(Joined(world.calls), "") << "a lower score grants and reports nothing";
}

TEST_F(GameClanRecordsTest, AThresholdEqualToThePreviousScoreIsNotGrantedAgain) {
  Clan clan(&factory);
  ClanMember member;
  GameClanEvent event(&factory, &clan, &member, &world);
  ASSERT_TRUE(ParseOrClear(event, BracketedEvent()));
  // The fields are set directly, so no online call is needed. With 100 before and 250 now, the 100
  // bracket is out because it is not above the previous score, 200 is granted, and 300 is not
  // reached.
  event.lastPublishedScore = 100;
  event.pendingScore = 250;
  event.OnScorePublished();
  EXPECT_EQ(Joined(world.calls),
            "track 155016 e1 - 250; track 163543 e1 2/ 250; gifts STR_CLAN_EVENT_REWARD coins=20 @200; "
            "track 159753 e1 2/ 0")
      << "an empty ledger: the rule alone keeps the first bracket out";
}

TEST_F(GameClanRecordsTest, WeeklyRewardNotices) {
  FakeClanPlayer player;
  ClanManager manager(new GameClanFactory(&world), &player);
  player.profile["_clan"]["id"] = "g1";
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  manager.Start();
  ASSERT_TRUE(calls.Answer("CAPA", settings));
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("g1", "anon:boss", {"anon:me"})));
  // Drops the requests still waiting after the start, such as the weekly objectives, which this
  // test does not answer.
  calls.Clear();
  Json::Value payload(Json::objectValue);
  payload["msg"] = "Weekly Event Reward";
  payload["group_id"] = "g1";
  payload["event"] = BracketedEvent();
  payload["award"]["score"] = 900;
  payload["award"]["rank"] = 2;
  // A text where an object is expected: the notice is still handled, and the player is shown the
  // result with no gifts granted.
  payload["award"]["award"] = "not an award";
  world.calls.clear();
  EXPECT_TRUE(manager.HandleMessage("ClanControlFlow", NoticeBody(payload)));
  EXPECT_EQ(Joined(world.calls), "show STR_TOURNAMENT_REWARD [] 0 Week 2 gangEvent lb_e1 900");
  Json::Value award(Json::objectValue);
  award["gifts"].append(Json::Value(Json::objectValue));
  // The index is written 0u because a plain 0 could also be taken for a null string key.
  award["gifts"][0u]["name"] = "cash";
  award["gifts"][0u]["value"] = "5";
  award["gifts"].append(Json::Value(Json::objectValue));
  award["gifts"][1u]["name"] = "nitro";
  award["gifts"][1u]["value"] = "1";
  payload["award"]["award"] = award;
  world.calls.clear();
  EXPECT_TRUE(manager.HandleMessage("ClanControlFlow", NoticeBody(payload)));
  // With gifts to give, the grant replaces the message shown above. The tracking call is recorded
  // twice, for an award of two gifts.
  EXPECT_EQ(Joined(world.calls),
            "gifts STR_TOURNAMENT_REWARD cash=5 nitro=1 @900; track 159752 e1 0/lb_e1 900; track 159752 e1 0/lb_e1 900");

  // From the secure inbox the award is granted as the message: its id goes into the ledger with
  // the grant, so a message whose removal was lost is not granted again.
  InboxMessage message;
  message.id = "m7";
  message.kind = ClanManager::kNoticeKind;
  // An inbox message carries its body as text, so the same notice is written out here and has to
  // be parsed again by the manager.
  message.body = zkwebtools::CompactJson(NoticeBody(payload));
  world.calls.clear();
  EXPECT_TRUE(manager.HandleInboxMessage(message));
  EXPECT_EQ(Joined(world.calls), "gifts STR_TOURNAMENT_REWARD cash=5 nitro=1 @900 message m7; "
                                 "track 159752 e1 0/lb_e1 900; track 159752 e1 0/lb_e1 900");
  struct Body {
    const char* kind;
    std::string body;
    bool handled;
  };
  // The result tells whether the message was the manager's to deal with, not whether it was of
  // use. A cut-off body and one a single byte over the reply limit count as handled and do
  // nothing; a good body under another kind is turned down.
  const Body bodies[] = {
      {"ClanControlFlow", "{\"payload\":", true},  // a body that does not read is consumed
      {"ClanControlFlow", std::string(GetOnlineSettings().clanReplyLimit + 1, ' '), true},
      {"Other", message.body, false},
  };
  for (const Body& body : bodies) {
    world.calls.clear();
    message.kind = body.kind;
    message.body = body.body;
    EXPECT_EQ(manager.HandleInboxMessage(message), body.handled) << body.kind << " " << body.body.substr(0, 12);
    EXPECT_EQ(Joined(world.calls), "");
  }
}

}  // namespace
}  // namespace kovo::online
