/*
 * Drives ClanManager through its whole cycle without a network: HeldClanCalls keeps outgoing calls
 * until a test answers them by method name, and FakeClanPlayer supplies the profile and the clock
 * and records saves. A test usually starts the manager, answers CAPA, then the queries which that
 * answer sets off, and goes on from there. Events arrive as text in lines, and Events() joins and
 * empties them, so a comparison covers what happened since the previous one. Several tests keep
 * raw pointers to clans, members or invitations past their release, relying on released records
 * staying readable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/tests/clan_test_support.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

using testing::ClanJson;
using testing::EventJson;
using testing::FakeClanPlayer;
using testing::HeldClanCalls;
using testing::Joined;
using testing::LineListener;
using testing::MemberJson;
using testing::NoticeBody;
using testing::RequestJson;

Json::Value Capa(const Json::Value& interval = Json::Value()) {
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  settings["version"] = "1";
  settings["revision"] = "r";
  // A null interval leaves the key out altogether, which is how the "absent" case is made.
  if (!interval.isNull()) settings["client_refresh_interval"] = interval;
  return settings;
}

Json::Value Array(std::initializer_list<Json::Value> elements) {
  Json::Value array(Json::arrayValue);
  for (const Json::Value& element : elements) array.append(element);
  return array;
}

// The manager holds a pointer to player and its listener a reference to lines, so both must exist
// for as long as the manager does.
class ClanManagerTest : public ::testing::Test {
 protected:
  ClanManagerTest() {
    manager = new ClanManager(new ClanFactory, &player);
    manager->AddListener(new LineListener(lines));
  }
  // Runs before the members are destroyed, so the manager can still reach calls, player and lines
  // while it shuts down. A test may delete the manager itself if it then sets the pointer to null.
  ~ClanManagerTest() override { delete manager; }

  // Started and enabled, without a stored clan; the first lists answered.
  void StartWithoutClan() {
    // The order matters: the three list queries go out only once CAPA is answered. A failed ASSERT
    // ends this helper but not the calling test, which runs on with the failure recorded.
    manager->Start();
    ASSERT_TRUE(calls.Answer("CAPA", Capa()));
    ASSERT_TRUE(calls.Answer("QueryPendingInvites2Clan", Json::Value(Json::arrayValue)));
    ASSERT_TRUE(calls.Answer("QuerySentJoinClan", Json::Value(Json::arrayValue)));
    ASSERT_TRUE(calls.Answer("QueryWeeklyObjetives", EventJson("global")));
    lines.clear();
  }
  // Started with the stored clan loaded; I am a plain member unless given otherwise.
  void StartInClan(const Json::Value& clan) {
    // The id has to be in the profile before CAPA is answered, because a stored id makes the
    // manager ask QueryClan instead of the lists for a player without a clan.
    player.profile["_clan"]["id"] = clan["id"];
    manager->Start();
    ASSERT_TRUE(calls.Answer("CAPA", Capa()));
    ASSERT_TRUE(calls.Answer("QueryClan", clan));
    // These two are not asserted, because they are sent for an owner or an elite member but not
    // for a plain one; for a plain member there is nothing to answer.
    calls.Answer("QueryPendingJoinClan", Json::Value(Json::arrayValue));
    calls.Answer("QuerySentInvites2Clan", Json::Value(Json::arrayValue));
    ASSERT_TRUE(calls.Answer("QueryWeeklyObjetives", EventJson("e1")));
    // Drops the events and saves of the loading, so that a test sees just its own.
    lines.clear();
    player.saves.clear();
  }
  // Returns what HandleMessage returns: true when the notice was consumed, false when it is left
  // to other handlers.
  bool Notice(const Json::Value& payload) { return manager->HandleMessage("ClanControlFlow", NoticeBody(payload)); }
  std::string Events() {
    std::string text = Joined(lines);
    lines.clear();
    return text;
  }

  HeldClanCalls calls;
  FakeClanPlayer player;
  std::vector<std::string> lines;
  ClanManager* manager;
};

TEST_F(ClanManagerTest, StartUpFollowsTheSettingsAndTheStoredClan) {
  struct Case {
    const char* why;
    bool success;
    Json::Value settings;
    std::string storedId;
    std::string methods;
    bool ready;
    std::string events;
  };
  // A failed CAPA and a disabled server end differently: the first reports ServerError and still
  // counts as ready, the second stays silent and not ready. With a stored clan the manager is not
  // yet ready while QueryClan is unanswered.
  const Case cases[] = {
      {"the settings call failed", false, Json::Value(), "", "", true, "ServerError"},
      {"server disabled", true, Json::Value(Json::objectValue), "", "", false, ""},
      {"an empty stored clan id", true, Capa(), "", "QueryPendingInvites2Clan QuerySentJoinClan QueryWeeklyObjetives",
       true, ""},
      {"a stored clan", true, Capa(), "c1", "QueryClan", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fixture's own manager is not started in this test, so the calls seen here come from the
    // local one.
    ClanManager local(new ClanFactory, &player);
    std::vector<std::string> events;
    local.AddListener(new LineListener(events));
    player.profile["_clan"]["id"] = c.storedId;
    local.Start();
    // Start sends CAPA alone; what follows depends on the settings in its answer.
    EXPECT_EQ(calls.MethodsText(), "CAPA");
    if (c.success) {
      calls.Answer("CAPA", c.settings);
    } else {
      calls.Reply("CAPA", 500, "");
    }
    EXPECT_EQ(calls.MethodsText(), c.methods);
    EXPECT_EQ(local.IsReady(), c.ready);
    EXPECT_EQ(Joined(events), c.events);
    if (!c.storedId.empty()) {
      // CompactJson ends its text with a line feed, hence the \n in the expected strings of this
      // file.
      EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("QueryClan")), "{\"group_id\":\"c1\",\"language\":\"en\"}\n");
    }
    // Throws away the queries left unanswered, so the next case starts with no held calls.
    calls.Clear();
  }
}

TEST_F(ClanManagerTest, TheRefreshIntervalIsClampedAndMeasuredOnTheMonotonicClock) {
  struct Case {
    const char* why;
    Json::Value interval;
    float seconds;
  };
  // Clamping applies to positive numbers. A value of -5 is not raised to 60 but replaced by the
  // default of 900, and so is a text, even one that spells a number.
  const Case cases[] = {
      {"absent", Json::Value(), 900.0f},
      {"30 s is raised to a minute", 30, 60.0f},
      {"10^9 s is cut to a day", 1e9, 86400.0f},
      {"a usable value", 120.5, 120.5f},
      {"not positive", -5, 900.0f},
      {"a text", "600", 900.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClanManager local(new ClanFactory, &player);
    // The clock is set before Start so that the interval counts from 1000 ms.
    player.nowMs = 1000;
    local.Start();
    calls.Answer("CAPA", Capa(c.interval));
    EXPECT_FLOAT_EQ(local.GetRefreshInterval(), c.seconds);
    // Removes the first lists, which the CAPA answer already sent, so that only calls made by
    // Update show up below.
    calls.Clear();
    // For 30 s the raised interval gives 1000 + 60000 = 61000: Update at 61000 sends nothing, at
    // 61001 it refreshes. The float products must be exact for this edge to hold; 86400000 is,
    // because floats of that size step by 8. A new case needs the same property.
    player.nowMs = 1000 + static_cast<int64_t>(c.seconds * 1000.0f);
    local.Update();
    EXPECT_EQ(calls.MethodsText(), "") << "not more than the interval";
    player.nowMs += 1;
    local.Update();
    EXPECT_EQ(calls.MethodsText(), "QueryPendingInvites2Clan QuerySentJoinClan QueryWeeklyObjetives");
    calls.Clear();
  }
}

TEST_F(ClanManagerTest, AClanWithoutThePlayerAsksMembershipAndAFalseAnswerDropsIt) {
  player.profile["_clan"]["id"] = "c1";
  manager->Start();
  calls.Answer("CAPA", Capa());
  // The owner and one other member make two MemberAdded events. "anon:me" is neither, so the
  // manager cannot find the player in the clan and asks the server.
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("c1", "anon:boss", {"anon:a"})));
  EXPECT_EQ(calls.MethodsText(), "QueryMembership");
  EXPECT_EQ(Events(), "MemberAdded obj; MemberAdded obj; ClanLoaded");
  ASSERT_TRUE(calls.Answer("QueryMembership", false));
  EXPECT_EQ(manager->GetCurrentClan(), nullptr);
  // An empty id with rank -1 is the stored form of having no clan.
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"\",\"name\":\"\",\"rank\":-1,\"score\":0.0}}\n");
  EXPECT_EQ(Events(), "Membership false");
  // Having lost the clan, the manager asks for the same lists as a start without one.
  EXPECT_EQ(calls.MethodsText(), "QueryPendingInvites2Clan QuerySentJoinClan QueryWeeklyObjetives");
}

TEST_F(ClanManagerTest, CreationAndJoining) {
  StartWithoutClan();
  // Without a name the creation is refused before anything is sent, with no event and without
  // setting the creating flag, which would block the attempts below.
  ClanInitParams params;
  EXPECT_FALSE(manager->CreateClan(params)) << "Undefined";
  EXPECT_FALSE(manager->IsCreating());
  EXPECT_EQ(calls.MethodsText(), "");
  params.name = "Kings";
  EXPECT_TRUE(manager->CreateClan(params));
  // Refused because the first creation is still unanswered.
  EXPECT_FALSE(manager->CreateClan(params));
  EXPECT_EQ(Events(), "AlreadyCreatingClan");
  // The message text selects the event. The flag must also be cleared on this path, or the player
  // could not try another name.
  ASSERT_TRUE(calls.Answer("CreateClan", false, "Create Clan - Clan name in use"));
  EXPECT_EQ(Events(), "ClanNameInUse");
  EXPECT_FALSE(manager->IsCreating());
  EXPECT_TRUE(manager->CreateClan(params));
  ASSERT_TRUE(calls.Answer("CreateClan", ClanJson("new", "anon:me", {})));
  EXPECT_EQ(Events(), "MemberAdded obj; ClanCreated");
  ASSERT_NE(manager->GetOwnMember(), nullptr);
  EXPECT_TRUE(manager->GetOwnMember()->owner);
  // Stored ranks as these tests show them: 2 for the owner, 1 for an elite member, 0 for a plain
  // member, -1 without a clan.
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"new\",\"name\":\"Clan new\",\"rank\":2,\"score\":0.0}}\n");
  // The owner gets the join requests and sent invitations, where a player without a clan gets his
  // own invitations and requests.
  EXPECT_EQ(calls.MethodsText(), "QueryPendingJoinClan QuerySentInvites2Clan QueryWeeklyObjetives");
  EXPECT_FALSE(manager->CreateClan(params));
  ClanInviteInitParams join;
  join.id = "other";
  EXPECT_FALSE(manager->RequestJoinClan(join));
  EXPECT_EQ(Events(), "AlreadyHaveClan; AlreadyHaveClan");
}

TEST_F(ClanManagerTest, AJoinAnsweredAlreadyAMemberLoadsTheClan) {
  StartWithoutClan();
  ClanInviteInitParams join;
  join.id = "c5";
  ASSERT_TRUE(manager->RequestJoinClan(join));
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("RequestJoinClan")), "{\"group_id\":\"c5\"}\n");
  // The message decides how the result is read: here as a complete clan, which becomes the current
  // one. Without it, as further down, the result is a join request that is now waiting.
  ASSERT_TRUE(calls.Answer("RequestJoinClan", ClanJson("c5", "anon:boss", {"anon:me"}),
                           "Request Join Clan - Already a member"));
  EXPECT_EQ(Events(), "MemberAdded obj; MemberAdded obj; JoinedClan; ClanLoaded");
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"c5\",\"name\":\"Clan c5\",\"rank\":0,\"score\":0.0}}\n");
  ASSERT_TRUE(manager->GetOwnMember() != nullptr);

  calls.Clear();
  // Leaves the clan locally, since RequestJoinClan refuses while there is a current one. The calls
  // and events of the first half are cleared around it.
  manager->SetCurrentClan(nullptr, false);
  lines.clear();
  ASSERT_TRUE(manager->RequestJoinClan(join));
  ASSERT_TRUE(calls.Answer("RequestJoinClan", RequestJson("r1", "c5", false)));
  EXPECT_EQ(Events(), "JoinRequestSent obj");
  ASSERT_TRUE(manager->RequestJoinClan(join));
  // A message other than the membership one falls through to the plain failure event.
  ASSERT_TRUE(calls.Answer("RequestJoinClan", false, "other"));
  EXPECT_EQ(Events(), "JoinRequestFailed");
}

TEST_F(ClanManagerTest, ListSearchesPickJoinOverNameOverId) {
  StartWithoutClan();
  struct Case {
    bool byName, byId, byJoin;
    std::string parameters;
  };
  // Keywords travel as Base64, "ro" as "cm8=", whereas a search by id sends the same text
  // unencoded.
  const std::string keywords = clan::Base64Encode("ro");
  const Case cases[] = {
      {true, true, true, "{\"category\":\"cat\",\"limit\":20,\"offset\":0,\"score\":50,\"searchBy\":\"join\"}\n"},
      {true, true, false,
       "{\"category\":\"cat\",\"keywords\":\"" + keywords + "\",\"limit\":20,\"offset\":0,\"searchBy\":\"name\"}\n"},
      {false, true, false, "{\"category\":\"cat\",\"group_id\":\"ro\",\"limit\":20,\"offset\":0,\"searchBy\":\"id\"}\n"},
      {false, false, false, "{\"category\":\"cat\",\"limit\":20,\"offset\":0,\"searchBy\":\"list\"}\n"},
  };
  for (const Case& c : cases) {
    // Each case passes the text "ro" and the score 50, but just the chosen search sends what it
    // needs: join the score, name the keywords, id the group id, and a plain list neither.
    ASSERT_TRUE(manager->ListClans("cat", c.byName, c.byId, "ro", c.byJoin, 50, 0, 20, false));
    EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("ListClan")), c.parameters);
    calls.Clear();
  }
  ASSERT_TRUE(manager->ListClans("cat", false, false, "", false, 0, 0, 20, false));
  Json::Value noOwner = ClanJson("bad", "anon:x", {});
  // A clan without an owner is skipped and the rest of the answer kept: two elements come in, one
  // is listed, and its owner accounts for the single MemberAdded.
  noOwner.removeMember("owner");
  ASSERT_TRUE(calls.Answer("ListClan", Array({ClanJson("a", "anon:x", {}), noOwner})));
  EXPECT_EQ(manager->GetClanList().size(), 1u);
  EXPECT_EQ(Events(), "MemberAdded obj; ClanList 1");
  ASSERT_TRUE(manager->ListClans("cat", false, false, "", false, 0, 0, 20, false));
  ASSERT_TRUE(calls.Answer("ListClan", Json::Value(Json::arrayValue)));
  EXPECT_EQ(Events(), "ClanList 0") << "an empty answer delivers an empty list";
}

TEST_F(ClanManagerTest, OperationsRefuseLocallyAndAnswerWithTheirEvents) {
  StartInClan(ClanJson("g1", "anon:boss", {"anon:me", "anon:a"}));
  Clan* clan = manager->GetCurrentClan();
  ASSERT_NE(clan, nullptr);
  ClanMember* me = manager->GetOwnMember();
  ClanMember* boss = clan->owner;
  ClanMember* other = clan->FindMember("anon:a");
  ASSERT_TRUE(me && boss && other);
  // Belongs to no clan, so there is no group to name in a request.
  ClanMember detached;
  EXPECT_FALSE(me->Kick()) << "the player's own member";
  EXPECT_FALSE(boss->Kick()) << "the owner";
  EXPECT_FALSE(detached.Kick()) << "detached";
  EXPECT_FALSE(other->Leave()) << "not the player's";
  EXPECT_FALSE(boss->PromoteElite());
  EXPECT_FALSE(other->DemoteElite()) << "not elite";
  // The refusals above are decided locally; none of them reached the server.
  EXPECT_EQ(calls.MethodsText(), "");

  ASSERT_TRUE(other->PromoteElite());
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("PromoteEliteMember")),
            "{\"group_id\":\"g1\",\"target\":\"anon:a\"}\n");
  ASSERT_TRUE(calls.Answer("PromoteEliteMember", true));
  EXPECT_TRUE(other->elite);
  EXPECT_TRUE(player.saves.empty()) << "promoting another member leaves the stored profile";
  // The pointer other is used again after the reply has removed the member, which works because
  // removal releases the record without making it unreadable.
  ASSERT_TRUE(other->Kick());
  ASSERT_TRUE(calls.Answer("KickUser", true));
  EXPECT_EQ(Events(), "PromoteElite true; MemberRemoved obj; KickUser true");
  EXPECT_TRUE(other->IsReleased());
  EXPECT_EQ(other->credential, "anon:a") << "a kicked member stays readable";

  // The parameters start as a copy of the clan's present values, so the name is the one thing
  // changed.
  ClanModifyParams modify(*clan);
  modify.name = "Renamed";
  ASSERT_TRUE(clan->Modify(modify));
  // A second change is refused until the first is answered; the flag modifying carries that state.
  EXPECT_FALSE(clan->Modify(modify));
  EXPECT_EQ(Events(), "AlreadyModifyingClan");
  // The answer holds the whole clan with its members, so MemberAdded fires again for the owner and
  // the player. The pointer me, taken before, is still good for Leave further down.
  Json::Value changed = ClanJson("g1", "anon:boss", {"anon:me"});
  changed["name"] = clan::Base64Encode("Renamed");
  ASSERT_TRUE(calls.Answer("ModifyClan", changed));
  EXPECT_EQ(clan->name, "Renamed");
  EXPECT_FALSE(clan->modifying);
  EXPECT_EQ(Events(), "MemberAdded obj; MemberAdded obj; ClanModified true true");
  ASSERT_TRUE(clan->Modify(modify));
  ASSERT_TRUE(calls.Answer("ModifyClan", false, "Modify Clan - Clan name in use"));
  EXPECT_EQ(Events(), "ClanNameInUse");

  // The two lists treat the bad element 7 differently. Sent invitations stop there and report
  // ServerError, keeping one of two good entries; join requests skip it and report both.
  ASSERT_TRUE(clan->QuerySentInvites(0, 20, false));
  ASSERT_TRUE(calls.Answer("QuerySentInvites2Clan",
                           Array({RequestJson("i1", "g1", true), Json::Value(7), RequestJson("i3", "g1", true)})));
  EXPECT_EQ(clan->sentInvites.size(), 1u) << "the elements before the bad one stay";
  ASSERT_TRUE(clan->QueryPendingJoinRequests(0, 20, false));
  ASSERT_TRUE(calls.Answer("QueryPendingJoinClan",
                           Array({RequestJson("j1", "g1", false), Json::Value(7), RequestJson("j3", "g1", false)})));
  EXPECT_EQ(clan->joinRequests.size(), 2u);
  EXPECT_EQ(Events(), "ServerError; JoinRequestList 2");

  ASSERT_TRUE(me->Leave());
  // Although the result is false, this message says that the player is no longer a member, so the
  // clan is dropped all the same.
  ASSERT_TRUE(calls.Answer("LeaveClan", false, "Leave Clan - No member"));
  EXPECT_EQ(manager->GetCurrentClan(), nullptr);
  EXPECT_EQ(Events(), "LeaveClan false");
  EXPECT_TRUE(clan->IsReleased());
}

TEST_F(ClanManagerTest, AModifyReplyForAReleasedClanChangesNothing) {
  StartInClan(ClanJson("g1", "anon:boss", {"anon:me"}));
  Clan* clan = manager->GetCurrentClan();
  ClanModifyParams modify(*clan);
  modify.name = "Renamed";
  ASSERT_TRUE(clan->Modify(modify));
  // Releases the clan while its ModifyClan call is still unanswered. The late reply is delivered
  // but must not touch the record or raise an event.
  manager->SetCurrentClan(nullptr, false);
  ASSERT_TRUE(clan->IsReleased());
  lines.clear();
  Json::Value changed = ClanJson("g1", "anon:boss", {"anon:me"});
  changed["name"] = clan::Base64Encode("Renamed");
  ASSERT_TRUE(calls.Answer("ModifyClan", changed));
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(clan->name, "Clan g1");
  EXPECT_TRUE(clan->modifying) << "a released clan keeps its modifying flag";
}

TEST_F(ClanManagerTest, LeavingReportsWhetherThePlayerWasAlone) {
  // The player is owner and sole member, which makes the flag in ClanLeft true.
  StartInClan(ClanJson("g1", "anon:me", {}));
  Clan* clan = manager->GetCurrentClan();
  ASSERT_TRUE(manager->GetOwnMember()->Leave());
  ASSERT_TRUE(calls.Answer("LeaveClan", true));
  EXPECT_EQ(Events(), "ClanLeft true obj; LeaveClan true");
  EXPECT_EQ(manager->GetCurrentClan(), nullptr);
  EXPECT_EQ(clan->name, "Clan g1") << "released, still readable";
}

TEST_F(ClanManagerTest, PublishingSendsOnlyAChangedFiniteScore) {
  StartInClan(ClanJson("g1", "anon:boss", {"anon:me"}));
  ClanEvent* event = manager->GetCurrentClan()->weeklyEvent;
  ASSERT_NE(event, nullptr);
  ClanMember* me = manager->GetOwnMember();
  EXPECT_FALSE(manager->PublishWeeklyScore()) << "the score is the last published one";
  // The fraction is cut off: 40.7 is sent as 40, and 40 is also what the successful reply stores
  // as last published. The pending score then returns to -1, meaning that nothing is under way.
  me->score = 40.7f;
  ASSERT_TRUE(manager->PublishWeeklyScore());
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("PublishWeeklyScore")),
            "{\"display_name\":\"n\",\"event_id\":\"e1\",\"group_id\":\"g1\",\"language\":\"en\","
            "\"leaderboard_id\":\"lb_e1\",\"score\":40}\n");
  ASSERT_TRUE(calls.Answer("PublishWeeklyScore", true));
  EXPECT_FLOAT_EQ(event->lastPublishedScore, 40.0f);
  EXPECT_FLOAT_EQ(event->pendingScore, -1.0f);
  EXPECT_FALSE(manager->PublishWeeklyScore()) << "twice without a change";
  // None of the three fits the integer that is sent: NaN and infinity have no integer value, and
  // 3e9 exceeds the 32-bit maximum of 2147483647.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 3e9f}) {
    me->score = bad;
    EXPECT_FALSE(manager->PublishWeeklyScore()) << bad;
  }
  EXPECT_EQ(calls.MethodsText(), "");
  EXPECT_EQ(Events(), "PublishWeeklyScore true");
}

TEST_F(ClanManagerTest, NoticesOfAnyClan) {
  StartWithoutClan();
  // Another message name is turned down with false, so other handlers can take it.
  EXPECT_FALSE(manager->HandleMessage("Other", NoticeBody(Json::Value(Json::objectValue))));
  Json::Value invite(Json::objectValue);
  invite["msg"] = "New Clan Invite";
  invite["newRequestData"] = RequestJson("i1", "g9", true);
  EXPECT_TRUE(Notice(invite));
  EXPECT_TRUE(Notice(invite));
  EXPECT_EQ(manager->GetInvites().size(), 1u);
  EXPECT_EQ(Events(), "NewInvite") << "an invitation already listed adds nothing";
  // Taken before the cancellation, because the list gives the invitation up when that notice
  // arrives.
  ClanInvite* held = manager->GetInvites()[0];
  Json::Value cancelled(Json::objectValue);
  cancelled["msg"] = "Clan Invite Cancelled";
  cancelled["request_id"] = "i1";
  EXPECT_TRUE(Notice(cancelled));
  EXPECT_TRUE(held->IsReleased());
  EXPECT_EQ(held->groupId, "g9");
  Json::Value accepted(Json::objectValue);
  accepted["msg"] = "Accepted To Clan";
  accepted["accepted"] = false;
  accepted["group_id"] = "g9";
  EXPECT_TRUE(Notice(accepted));
  EXPECT_EQ(calls.MethodsText(), "") << "not accepted, no clan: consumed without effect";
  accepted["accepted"] = true;
  EXPECT_TRUE(Notice(accepted));
  // The new clan's id is saved at once, with an empty name and rank 0, before QueryClan is
  // answered; the answer brings the rest.
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"g9\",\"name\":\"\",\"rank\":0,\"score\":0.0}}\n");
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("g9", "anon:boss", {"anon:me"})));
  EXPECT_EQ(Events(), "InviteCancelledByClan; MemberAdded obj; MemberAdded obj; JoinedClan; ClanLoaded");
  Json::Value bad(Json::objectValue);
  bad["payload"] = "!!!";
  EXPECT_TRUE(manager->HandleMessage("ClanControlFlow", bad)) << "a payload that does not read is consumed";
}

TEST_F(ClanManagerTest, NoticesOfTheCurrentClan) {
  StartInClan(ClanJson("g1", "anon:boss", {"anon:me", "anon:a"}));
  Clan* clan = manager->GetCurrentClan();
  // Notices built here name the current clan g1 unless a test overwrites group_id.
  auto notice = [](const char* msg, const char* target = "") {
    Json::Value payload(Json::objectValue);
    payload["msg"] = msg;
    payload["group_id"] = "g1";
    payload["target"] = target;
    return payload;
  };
  Json::Value elsewhere = notice("Kicked from Clan");
  elsewhere["group_id"] = "g2";
  EXPECT_TRUE(Notice(elsewhere));
  EXPECT_EQ(manager->GetCurrentClan(), clan) << "another clan's kick changes nothing";

  // A promotion of the player himself changes the stored rank to 1 and fetches the two lists an
  // elite member may see.
  EXPECT_TRUE(Notice(notice("User is Promoted to Elite", "anon:me")));
  EXPECT_EQ(calls.MethodsText(), "QueryPendingJoinClan QuerySentInvites2Clan");
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"g1\",\"name\":\"Clan g1\",\"rank\":1,\"score\":0.0}}\n");
  calls.Clear();
  // A target who is not in the clan is consumed without an event.
  EXPECT_TRUE(Notice(notice("User is Demoted to Member", "anon:nobody")));
  Json::Value joiner = notice("New user on Clan");
  joiner["newMemberId"] = "anon:new";
  joiner["newMemberData"] = MemberJson("anon:new");
  EXPECT_TRUE(Notice(joiner));
  // The repeated notice finds the member already present: three members become four, not five, and
  // MemberAdded fires once.
  EXPECT_TRUE(Notice(joiner));
  EXPECT_EQ(clan->memberCounter, 4);
  // An unknown text within the current clan is consumed too, but reported as ServerError.
  EXPECT_TRUE(Notice(notice("Something new")));
  EXPECT_EQ(Events(), "MemberPromoted obj; MemberAdded obj; ServerError");

  // Fetched first, because the manager returns null for the own member after the next notice.
  ClanMember* me = manager->GetOwnMember();
  // This notice removes the player's member but keeps the clan, and the manager asks
  // QueryMembership to settle it. "Kicked from Clan" below is final: it drops the clan and clears
  // the stored one.
  EXPECT_TRUE(Notice(notice("User kicked from Clan", "anon:me")));
  EXPECT_EQ(manager->GetOwnMember(), nullptr) << "the own member is cleared";
  EXPECT_TRUE(me->IsReleased());
  EXPECT_EQ(calls.MethodsText(), "QueryMembership");
  calls.Clear();

  Json::Value reward = notice("Weekly Event Reward");
  reward["event"] = Json::Value(7);
  EXPECT_FALSE(Notice(reward)) << "an event that does not parse is left to the other handlers";

  EXPECT_TRUE(Notice(notice("Kicked from Clan")));
  EXPECT_EQ(Events(), "MemberRemoved obj; KickedFromClan false; KickedFromClan true");
  EXPECT_EQ(manager->GetCurrentClan(), nullptr);
  EXPECT_EQ(player.saves.back(), "{\"_clan\":{\"id\":\"\",\"name\":\"\",\"rank\":-1,\"score\":0.0}}\n");
}

TEST_F(ClanManagerTest, NoticesWhileTheServerIsDisabledAreNotHandled) {
  // Settings without server_enabled count as disabled.
  manager->Start();
  calls.Answer("CAPA", Json::Value(Json::objectValue));
  Json::Value payload(Json::objectValue);
  payload["msg"] = "New Clan Invite";
  EXPECT_FALSE(Notice(payload));
}

TEST_F(ClanManagerTest, HeldRecordsOutliveTheirDroppingAndTheManagerForgetsItsCalls) {
  StartWithoutClan();
  ASSERT_TRUE(manager->ListClans("cat", false, false, "", false, 0, 0, 20, false));
  ASSERT_TRUE(calls.Answer("ListClan", Array({ClanJson("a", "anon:x", {"anon:y"})})));
  Clan* listed = manager->GetClanList()[0];
  // The owner comes first in members, so index 1 is "anon:y".
  ClanMember* listedMember = listed->members[1];
  ASSERT_TRUE(manager->QueryPendingInvites(0, 20, false));
  ASSERT_TRUE(calls.Answer("QueryPendingInvites2Clan", Array({RequestJson("i1", "g1", true)})));
  ClanInvite* invite = manager->GetInvites()[0];
  manager->ClearClanList();
  EXPECT_TRUE(listed->IsReleased());
  EXPECT_EQ(listed->name, "Clan a");
  // Works on a clan that is already released, and still raises MemberRemoved.
  listed->RemoveMember(listedMember);
  EXPECT_EQ(listedMember->credential, "anon:y");
  ASSERT_TRUE(invite->Accept());
  ASSERT_TRUE(calls.Answer("AcceptClanInvite", true));
  EXPECT_TRUE(invite->IsReleased());
  EXPECT_EQ(invite->id, "i1");
  EXPECT_EQ(Events(), "MemberAdded obj; MemberAdded obj; ClanList 1; InviteList 1; MemberRemoved obj; AcceptInviteResult true");
  EXPECT_FALSE(invite->Reject()) << "a released invitation sends nothing";

  // Replies pending for the manager and for its records when it goes.
  manager->QueryWeeklyObjectives();
  ASSERT_TRUE(manager->QueryPendingInvites(0, 20, false));
  ASSERT_TRUE(calls.Answer("QueryPendingInvites2Clan", Array({RequestJson("i2", "g1", true)})));
  ASSERT_TRUE(manager->GetInvites()[0]->Reject());
  EXPECT_EQ(calls.MethodsText(), "QueryWeeklyObjetives RejectClanInvite");
  // Both calls must be withdrawn here, as a reply arriving later would reach destroyed objects;
  // forgotten counts the two.
  delete manager;
  // Keeps the fixture's destructor from deleting the manager a second time.
  manager = nullptr;
  EXPECT_EQ(calls.held.size(), 0u);
  EXPECT_EQ(calls.forgotten, 2);
}

}  // namespace
}  // namespace kovo::online
