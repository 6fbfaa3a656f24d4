/*
 * Checks how clan records are read from server JSON, written back as request text and kept alive
 * after removal. The tests parse small objects from the shared builders into Clan, ClanMember,
 * ClanAward and ClanEvent, then compare fields or the exact text to be sent. A clan whose parse
 * fails must end up empty. Calls that a record sends land in the fixture's held list and stay
 * unanswered, so no server is involved.
 */
#include <gtest/gtest.h>

#include "game/online/clan_json.h"
#include "game/online/clan_records.h"
#include "game/online/tests/clan_test_support.h"

namespace kovo::online {
namespace {

using testing::ClanJson;
using testing::EventJson;
using testing::FakeClanPlayer;
using testing::HeldClanCalls;
using testing::MemberJson;

// The sink is declared before the factory, so it is installed first and removed last; records
// local to a test are destroyed while both still exist.
class ClanRecordsTest : public ::testing::Test {
 protected:
  HeldClanCalls calls;
  ClanFactory factory;
};

TEST_F(ClanRecordsTest, OnlyAClanObjectWithAnOwnerParses) {
  struct Case {
    const char* why;
    Json::Value json;
    bool parses;
    int32_t counter;
  };
  Json::Value noOwner = ClanJson("c", "anon:boss", {"anon:a"});
  noOwner.removeMember("owner");
  // ClanJson lists the owner under both "owner" and "members". The last case therefore has
  // anon:boss once plus anon:a and anon:b, which makes 3 and not 4.
  const Case cases[] = {
      {"null", Json::Value(), false, 0},
      {"an array", Json::Value(Json::arrayValue), false, 0},
      {"no owner, valid members", noOwner, false, 0},
      {"the owner listed among the members once", ClanJson("c", "anon:boss", {"anon:a", "anon:b"}), true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Clan clan(&factory);
    EXPECT_EQ(ParseOrClear(clan, c.json), c.parses);
    EXPECT_EQ(clan.memberCounter, c.counter);
    EXPECT_EQ(clan.members.size(), static_cast<size_t>(c.counter));
  }
}

TEST_F(ClanRecordsTest, OwnerEliteScoresAndNames) {
  Json::Value json = ClanJson("c9", "anon:boss", {"anon:a", "anon:b"}, {"anon:b"});
  // The two Base64 texts are joined by "!", which is outside the Base64 alphabet, so only the
  // first part may be decoded.
  json["name"] = clan::Base64Encode("Road") + "!" + clan::Base64Encode("Kings");
  json["event_id"] = "ev1";
  // Scores sit in an object named by the event id, under "_score_" plus the MD5 hex of the
  // member's credential. anon:b has no entry.
  json["ev1"]["_score_" + clan::MD5Hex("anon:boss")] = 12.5;
  json["ev1"]["_score_" + clan::MD5Hex("anon:a")] = 7;
  // Limits are read leniently: 30.9 loses its fraction and becomes 30, and true counts as 1.
  json["member_limit"] = 30.9;
  json["_elite_limit"] = true;
  Clan clan(&factory);
  ASSERT_TRUE(ParseOrClear(clan, json));
  EXPECT_EQ(clan.name, "Road") << "a name is cut at the first foreign character";
  EXPECT_EQ(clan.description, "About c9");
  EXPECT_EQ(clan.memberLimit, 30);
  EXPECT_EQ(clan.eliteLimit, 1);
  ASSERT_EQ(clan.members.size(), 3u);
  EXPECT_EQ(clan.owner, clan.members[0]);
  EXPECT_TRUE(clan.owner->owner && clan.owner->elite);
  EXPECT_FLOAT_EQ(clan.owner->score, 12.5f);
  EXPECT_FLOAT_EQ(clan.members[1]->score, 7.0f);
  EXPECT_FALSE(clan.members[1]->elite);
  EXPECT_TRUE(clan.members[2]->elite) << "listed under owners";
  EXPECT_EQ(clan.members[2]->clan, &clan);

  json["event_id"] = "";
  Clan noEvent(&factory);
  ASSERT_TRUE(ParseOrClear(noEvent, json));
  EXPECT_FLOAT_EQ(noEvent.owner->score, 0.0f) << "an empty event id gives every member 0";
}

TEST_F(ClanRecordsTest, MembersAwardsAndEvents) {
  ClanMember parsed;
  EXPECT_EQ(parsed.secondsSinceLastStatusChange, ClanMember::kNeverParsedSeconds);
  ASSERT_TRUE(parsed.FromJson(MemberJson("anon:x")));
  EXPECT_EQ(parsed.secondsSinceLastStatusChange, 0) << "absent from the JSON reads 0";

  ClanAward award;
  Json::Value awardJson(Json::objectValue);
  awardJson["rank_interval"].append(3);
  awardJson["gifts"].append(Json::Value(Json::objectValue));
  // The index is 0u because a plain 0 would also match the overload of Json::Value that takes a
  // const char*.
  awardJson["gifts"][0u]["name"] = "cash";
  awardJson["gifts"][0u]["value"] = "500";
  ASSERT_TRUE(award.FromJson(awardJson));
  EXPECT_EQ(award.rankLow, 3);
  EXPECT_EQ(award.rankHigh, 0) << "a short rank_interval sets the missing bound to 0";
  ASSERT_EQ(award.gifts.size(), 1u);
  EXPECT_EQ(award.gifts[0]->value, "500");

  Clan clan(&factory);
  ASSERT_TRUE(ParseOrClear(clan, ClanJson("g1", "anon:boss", {})));
  ClanEvent event(&factory, &clan, clan.owner);
  ASSERT_TRUE(ParseOrClear(event, EventJson("e1")));
  EXPECT_EQ(event.startTime, 1797811200);
  EXPECT_EQ(event.GetDuration(), 7 * 86400);
  // The name comes from the event and clan ids, joined as "e1_g1" and hashed; the "lb_e1" in the
  // event's JSON is not used for it.
  EXPECT_EQ(event.GetLeaderboardName(), "clan" + clan::MD5Hex("e1_g1"));
  Json::Value empty = EventJson("");
  ClanEvent global(&factory, nullptr, nullptr);
  ASSERT_TRUE(ParseOrClear(global, empty));
  EXPECT_EQ(global.GetLeaderboardName(), "");
  EXPECT_FLOAT_EQ(global.lastPublishedScore, -1.0f);
  Json::Value noTournament = EventJson("e2");
  noTournament.removeMember("tournament");
  ClanEvent broken(&factory, &clan, nullptr);
  EXPECT_FALSE(ParseOrClear(broken, noTournament));
}

TEST_F(ClanRecordsTest, ParameterTextsAndTheProfile) {
  ClanInitParams init;
  EXPECT_EQ(init.ToJsonText("en"), "") << "the default name Undefined sends nothing";
  init.name = "Kings";
  init.description = "Fast";
  // Json::Value keeps object keys sorted, so the exact text is stable whatever order the fields
  // are filled in.
  EXPECT_EQ(init.ToJsonText("en"),
            "{\"clan\":{\"category\":\"gang_gang_gold\",\"custom_fields\":{\"_elite_count\":0,\"_elite_limit\":5},"
            "\"description\":\"" + clan::Base64Encode("Fast") + "\",\"member_limit\":25,\"membership\":\"owner_approved\","
            "\"name\":\"" + clan::Base64Encode("Kings") + "\",\"type\":\"clan\"},\"language\":\"en\"}\n");

  Clan clan(&factory);
  ASSERT_TRUE(ParseOrClear(clan, ClanJson("g1", "anon:boss", {})));
  // The parameters start from the clan's own values: the description and group id appear in the
  // text below without being set here.
  ClanModifyParams modify(clan);
  modify.name = "New";
  modify.category = "other";
  modify.memberLimit = 40;
  EXPECT_EQ(modify.ToJsonText(), "{\"category\":\"other\",\"custom_fields\":{\"_elite_limit\":0},\"description\":\"" +
                                     clan::Base64Encode("About g1") + "\",\"group_id\":\"g1\",\"member_limit\":40,"
                                     "\"name\":\"" + clan::Base64Encode("New") + "\"}\n");
  modify.ApplyTo(clan);
  EXPECT_EQ(clan.name, "New");
  EXPECT_EQ(clan.memberLimit, 40);
  EXPECT_EQ(clan.category, "gang_gang_gold") << "the category is not applied";

  ClanInviteInitParams join;
  join.id = "g7";
  EXPECT_EQ(join.ToJsonText(), "{\"group_id\":\"g7\"}\n");

  FakeClanPlayer player;
  clan.owner->score = 3.5f;
  // The name is "New" because ApplyTo changed the clan above. FakeClanPlayer merges the saved
  // object into its profile, which lets LoadFromUser read it back.
  ClanProfile(clan, *clan.owner).SaveToUser(player);
  ASSERT_EQ(player.saves.size(), 1u);
  EXPECT_EQ(player.saves[0], "{\"_clan\":{\"id\":\"g1\",\"name\":\"New\",\"rank\":2,\"score\":3.5}}\n");
  ClanProfile loaded;
  ASSERT_TRUE(loaded.LoadFromUser(player));
  EXPECT_EQ(loaded.id, "g1");
  EXPECT_EQ(loaded.rank, 2);
  EXPECT_EQ(ClanProfile::GetJsonFields(), "_clan,id,name,rank,score");
}

TEST_F(ClanRecordsTest, RemovedMembersAndRequestsStayReadableUntilTheClanGoes) {
  std::vector<std::string> lines;
  // The clan is on the heap so that the test can destroy it while the fixture's sink is still
  // there to look at.
  auto* clan = new Clan(&factory);
  ASSERT_TRUE(ParseOrClear(*clan, ClanJson("g1", "anon:boss", {"anon:a"})));
  ClanMember* held = clan->members[1];
  // Removal marks the member released but leaves the object alive, so held can still be read.
  // Neither held nor request is touched after the delete below.
  clan->RemoveMemberByCredential("anon:a");
  EXPECT_TRUE(held->IsReleased());
  EXPECT_EQ(held->credential, "anon:a");
  EXPECT_EQ(clan->memberCounter, 1);
  // Removing the owner also clears the owner pointer, so code that follows it must expect null.
  clan->RemoveMemberByCredential("anon:boss");
  EXPECT_EQ(clan->owner, nullptr);
  auto* request = factory.CreateJoinRequest();
  ASSERT_TRUE(ParseOrClear(*request, testing::RequestJson("r1", "g1", false)));
  clan->AddJoinRequest(request);
  clan->RemoveJoinRequest("r1");
  EXPECT_TRUE(request->IsReleased());
  EXPECT_EQ(request->id, "r1");
  EXPECT_TRUE(clan->InviteUser("anon:z"));
  delete clan;
  EXPECT_EQ(calls.held.size(), 0u) << "the clan's unanswered call went with it";
}

}  // namespace
}  // namespace kovo::online
