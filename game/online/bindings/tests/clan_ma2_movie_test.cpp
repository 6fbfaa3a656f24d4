// A menu movie compiled by Haxe reaches the player's clans through "Online.MA2"'s ClanManager and
// Clan and the game's GameClan over an online manager with the game's clan records: the manager's
// state, the searches with their precedence, the parameter records, the casts to the game's
// classes, and clans taken from a list that the menu then clears (still readable, released).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/online/tests/clan_test_support.h"
#include "game/online/tests/online_test_doubles.h"

namespace {

using kovo::online::ClanManager;
using kovo::online_bindings::test::OnlineMovieTest;
namespace ot = kovo::online::testing;

// Runs two menu programs against an online manager whose clan records the test supplies, and
// compares their traces with those records. The native classes declared here are put in front of
// either program. StartClans builds the manager, answers its held calls in order and leaves a
// loaded clan and a list of two. The manager must then become the current instance before a movie
// runs, as the program reaches the clans through a new OnlineManager object. One test lets the
// menu clear lists and reads the records afterwards, the other destroys the manager while the menu
// stays open.
constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  public function new();
  public function GetClanManager():Dynamic;
}
@:native("Online.MA2.ClanManager") extern class ClanManager {
  public function new();
  public function IsValid():Bool;
  public function HaveClan():Dynamic;
}
@:native("Online.GameClanSpecific.GameClan") extern class GameClan {
  public static function CastFromBase(clan:Dynamic):Dynamic;
}
@:native("Online.MA2.ClanJoinRequest") extern class ClanJoinRequest {
  public function new();
  public function IsValid():Bool;
  public function Accept():Dynamic;
}
@:native("Online.GameClanSpecific.GameClanMember") extern class GameClanMember {
  public static function CastFromBase(member:Dynamic):Dynamic;
}
@:native("Online.GameClanSpecific.GameClanEvent") extern class GameClanEvent {
  public static function CastFromBase(event:Dynamic):Dynamic;
}
@:native("Online.GameClanSpecific.GameClanInitParams") extern class GameClanInitParams {
  public static function CastFromBase(params:Dynamic):Dynamic;
}
)";

// The order of the steps matters. A list and its first entry are taken before the clear, so the
// trace "2 0 Clan a 0" shows the taken array keeping its length of 2 while the manager counts 0
// and the entry still answers. KickUser comes last because the member x is read before it. The
// trace numbers are labels; 14 to 16 run before 13.
constexpr const char kProgram[] = R"(
class Main {
  static function main() {
    var fresh = new ClanManager();
    Debug.trace("new", fresh.IsValid() + " " + fresh.HaveClan(), 1);
    var m:Dynamic = new OnlineManager().GetClanManager();
    Debug.trace("manager", m.IsValid() + " " + m.IsServerEnabled() + " [" + m.GetServerVersion() + "] " + m.HaveClan(), 2);
    var clan:Dynamic = m.GetClan();
    Debug.trace("clan", clan.IsValid() + " " + clan.IsClanValid() + " " + clan.GetId() + " " + clan.GetName() + " " +
                clan.GetMemberCount() + " " + clan.GetMembers().length, 3);
    var game:Dynamic = GameClan.CastFromBase(clan);
    Debug.trace("GameClan", game.IsValid() + " " + game.GetName() + " " + game.GetPanelId() + " " +
                GameClan.CastFromBase(null).IsValid(), 4);
    Debug.trace("invite", clan.InviteUser2Clan(null) + " " + clan.InviteUser2Clan(5), 5);
    var init:Dynamic = m.CreateClanInitParams();
    Debug.trace("init", init.GetName() + " [" + init.GetDescription() + "] " + init.GetCategory() + " " +
                init.GetMemberLimit() + " " + init.GetEliteLimit() + " " + m.RequestCreateClan(init) + " " +
                m.RequestCreateClan(null), 6);
    var gameInit:Dynamic = GameClanInitParams.CastFromBase(init);
    gameInit.SetPanelId("7");
    gameInit.SetFrameId(2.9);
    gameInit.SetPaleteId();
    Debug.trace("picture", gameInit.GetPanelId() + " " + gameInit.GetFrameId() + " " + gameInit.GetPaleteId() + " " +
                gameInit.GetName(), 7);
    var modify:Dynamic = clan.CreateClanModifyParams();
    Debug.trace("modify", modify.GetName() + " " + modify.GetDescription() + " " + modify.GetMemberLimit(), 8);
    var list:Array<Dynamic> = m.LastClanList();
    var first:Dynamic = list[0];
    m.ClearClanList();
    Debug.trace("cleared", list.length + " " + m.LastClanListCount() + " " + first.GetName() + " " + m.LastClanList().length, 9);
    Debug.trace("search", m.RequestClanList("cat", true, true, "K", true, 40, 0, 20, false) + " " +
                m.GetClanCustomGlobalLeaderboard("") + " " + m.GetClanDefaultGlobalLeaderboard(), 10);
    var members:Array<Dynamic> = clan.GetMembers();
    var x:Dynamic = members[1];
    Debug.trace("member", x.GetCredential() + " " + x.GetAllTimeScore() + " " + x.GetEventInitScore() + " " +
                x.GetCurrentScore() + " " + members[0].IsOwner() + " " + members[0].PromoteEliteMember() + " " +
                x.LeaveClan() + " " + GameClanMember.CastFromBase(x).GetName(), 11);
    var invites:Array<Dynamic> = m.LastPendingInvites2ClanList();
    var invite:Dynamic = invites[0];
    m.ClearPendingInvites2ClanList();
    Debug.trace("cleared invites", invites.length + " " + m.LastPendingInvites2ClanListCount() + " " + invite.IsValid() +
                " " + invite.GetClan().GetId() + " " + invite.GetRequester().GetCredential() + " " +
                invite.GetCreationDate() + " " + invite.GetRecipient().GetCredential() + " " + invite.Accept(), 12);
    var e:Dynamic = clan.GetEvent();
    Debug.trace("event", e.IsValid() + " " + e.GetId() + " " + e.GetName() + " " + e.GetStartDateInSeconds() + " " +
                e.GetComputedTimeTotal() + " " + e.GetComputedTimeLeft() + " " + e.GetGangLeaderboardName().length +
                " " + e.GetCurrentScore() + " " + e.PublishScore() + " " + m.GetEvent().IsValid(), 14);
    var t:Dynamic = e.GetTournament();
    var award:Dynamic = t.GetAwards()[0];
    Debug.trace("tournament", t.GetType() + " " + t.GetAwards().length + " " + award.GetRankMin() + " " +
                award.GetRankMax() + " " + award.GetGifts()[0].GetName() + "=" + award.GetGifts()[0].GetValue() + " " +
                t.GetLeaderboard().GetName() + " " + t.GetLeaderboard().GetSort(), 15);
    var ge:Dynamic = GameClanEvent.CastFromBase(e);
    Debug.trace("brackets", ge.GetName() + " " + ge.GetEventReward(0).GetRequiredAmount() + " " +
                ge.GetEventReward(2).GetName() + " " + ge.GetEventReward(2).GetValue() + " " +
                ge.GetEventReward(3).IsValid() + " " + ge.GetEventReward(-1).IsValid(), 16);
    var request = new ClanJoinRequest();
    Debug.trace("new request", request.IsValid() + " " + request.Accept(), 13);
    x.KickUser();
  }
}
)";

// The layer's online manager with the game's clan records over a recording world.
class ClansOnlineManager : public ot::TestOnlineManager {
 public:
  using TestOnlineManager::TestOnlineManager;
  kovo::online::ClanFactory* CreateClanFactory() override { return new kovo::online::GameClanFactory(&world); }
  kovo::online::RecordingClanWorld world;
};

// The online manager with clans, its server enabled, the player in clan g1 (owner anon:boss,
// member anon:x) and a search that listed clans a and b.
class ClanScreensTest : public OnlineMovieTest {
 protected:
  // A failed ASSERT leaves just this method, so the tests check HasFatalFailure after calling it.
  // The order is fixed: neighbours, manager, profile, Start, settings, clan, then the search.
  void StartClans() {
    neighbours.client = &client;
    neighbours.framework = &framework;
    neighbours.managers = &managers;
    neighbours.promotion = &promotion;
    neighbours.pool = &pool;
    neighbours.documentsFolder = folder.Path();
    online = std::make_unique<ClansOnlineManager>(neighbours);
    kovo::online::OnlineManager::InitParams params;
    params.scope = "config storage";
    params.withClanManager = true;
    online->Init(params);
    clans = online->GetClanManager();
    ASSERT_NE(clans, nullptr);
    framework.profile["_clan"]["id"] = "g1";
    framework.profileLoaded = true;
    clans->Start();
    Json::Value settings(Json::objectValue);
    settings["server_enabled"] = true;
    // Both settings come back in the movie's second trace, the flag as the second true and the
    // version as [0.1.1].
    settings["version"] = "0.1.1";
    ASSERT_TRUE(calls.Answer("CAPA", settings));
    // The owner comes first among the members and anon:x second, so the movie and the test both
    // use index 1 for x, and the member count is 2.
    Json::Value current = ot::ClanJson("g1", "anon:boss", {"anon:x"});
    current["_picture"]["_panelId"] = 3;
    current["_picture"]["_paleteId"] = 4;
    ASSERT_TRUE(calls.Answer("QueryClan", current));
    ASSERT_NE(clans->GetCurrentClan(), nullptr);
    ASSERT_TRUE(clans->ListClans("cat", false, false, "", false, 0, 0, 20, false));
    ASSERT_TRUE(calls.Answer("ListClan", [] {
      Json::Value list(Json::arrayValue);
      list.append(ot::ClanJson("a", "anon:y", {}));
      list.append(ot::ClanJson("b", "anon:z", {}));
      return list;
    }()));
  }
  void TearDown() override {
    // The instance goes back to the fixture's own manager before this one is destroyed, so it does
    // not point at a dead object. A test that has already done both can pass through here again,
    // as resetting an empty unique_ptr does nothing.
    kovo::online::OnlineManager::SetInstance(online_.get());
    online.reset();
    OnlineMovieTest::TearDown();
  }

  ot::HeldClanCalls calls;
  ot::RecordingPromotion promotion;
  kovo::online::OnlineNeighbours neighbours;
  std::unique_ptr<ClansOnlineManager> online;
  // Borrowed from online and left dangling once online is reset, so it is not to be used after
  // that.
  ClanManager* clans = nullptr;
};

TEST_F(ClanScreensTest, TheClanScreensThroughTheClanManager) {
  StartClans();
  ASSERT_FALSE(HasFatalFailure());
  kovo::online::Clan* listed = clans->GetClanList()[0];
  Json::Value event = ot::EventJson("e1", "a");
  Json::Value award(Json::objectValue);
  award["gifts"].append(Json::Value(Json::objectValue));
  award["gifts"][0u]["name"] = "cash";
  award["gifts"][0u]["value"] = "5";
  // Lowest and highest rank, which the movie reads back as GetRankMin 1 and GetRankMax 3.
  award["rank_interval"].append(1);
  award["rank_interval"].append(3);
  event["tournament"]["awards"].append(award);
  // The JSON names the brackets from 1 while the movie's index starts at 0: GetEventReward(0)
  // requires 100 and GetEventReward(2) is prize3 with the value 30. Indexes 3 and -1 lie outside
  // and give objects whose IsValid is false.
  for (int bracket = 1; bracket <= 3; ++bracket) {
    Json::Value reward(Json::objectValue);
    reward["requiredAmount"] = bracket * 100;
    reward["name"] = "prize" + std::to_string(bracket);
    reward["value"] = std::to_string(bracket * 10);
    event["_RewardBracket" + std::to_string(bracket)] = reward;
  }
  ASSERT_TRUE(clans->GetCurrentClan()->QueryWeeklyObjectives());
  ASSERT_TRUE(calls.Answer("QueryWeeklyObjetives", event));
  ASSERT_NE(clans->GetCurrentClan()->weeklyEvent, nullptr);
  ASSERT_TRUE(clans->QueryPendingInvites(0, 20, false));
  ASSERT_TRUE(calls.Answer("QueryPendingInvites2Clan", [] {
    Json::Value list(Json::arrayValue);
    list.append(ot::RequestJson("i1", "g2", true));
    return list;
  }()));
  kovo::online::ClanInvite* invite = clans->GetInvites()[0];
  kovo::online::ClanMember* x = clans->GetCurrentClan()->members[1];
  // The fractions show that the movie gets whole numbers: 1250.75 reads as 1250, 1000.5 as 1000,
  // and the difference, 250.25, as 250.
  x->score = 1250.75f;
  x->scoreOffset = 1000.5f;
  // Forgets the setup's calls, so MethodsText at the end lists just what the movie caused.
  calls.Clear();
  // A minute after the event's end.
  framework.serverTime = 1797811200 + 604800 + 60;
  kovo::online::OnlineManager::SetInstance(online.get());

  // Many a false here is a refusal under test: inviting null or 5, creating from the parameters or
  // from null, promoting the owner, leaving as x, accepting the invitation, publishing the score.
  // The time left is -60, as the clock stands a minute past the end, and 36 is the length of the
  // leaderboard name. SetFrameId(2.9) reads back as 2 and SetPaleteId without an argument as 0.
  EXPECT_EQ(RunMovie(std::string(kExterns) + kProgram),
            "new, false null, 1\n"
            "manager, true true [0.1.1] true, 2\n"
            "clan, true true g1 Clan g1 2 2, 3\n"
            "GameClan, true Clan g1 3 false, 4\n"
            "invite, false false, 5\n"
            "init, Undefined [] gang_gang_gold 25 5 false false, 6\n"
            "picture, 7 2 0 Undefined, 7\n"
            "modify, Clan g1 About g1 0, 8\n"
            "cleared, 2 0 Clan a 0, 9\n"
            "search, true _clans gang_gang_gold_clans, 10\n"
            "member, anon:x 1250 1000 250 true false false n, 11\n"
            "cleared invites, 1 0 true g2 anon:asker 5 anon:me false, 12\n"
            "event, true e1 Week 1797811200 604800 -60 36 -1 false false, 14\n"
            "tournament, weekly 1 1 3 cash=5 lb_e1 desc, 15\n"
            "brackets, Week 100 prize3 30 false false, 16\n"
            "new request, false null, 13\n");
  // Reading through the old pointer works because the clear keeps the record; if it deleted the
  // clan, this line would touch freed memory.
  EXPECT_TRUE(listed->IsReleased()) << "the cleared clan is retired, not freed";
  EXPECT_TRUE(invite->IsReleased());
  EXPECT_EQ(calls.MethodsText(), "ListClan KickUser") << "nothing else was sent";
  // The kick is still unanswered when the movie ends, so the answer is given before x is checked.
  ASSERT_TRUE(calls.Answer("KickUser", true));
  EXPECT_TRUE(x->IsReleased()) << "the kicked member is retired, its objects safe";
  // The movie passed several criteria in one search, but searchBy holds a single one, so one of
  // them has to win.
  EXPECT_EQ(calls.Parameters("ListClan")["searchBy"].asString(), "join") << "joinable goes before name and id";
}

// Collects four objects while the records live and puts Probe on the root so the test can ask them
// again later. main calls Probe once itself to record what they answer before the manager goes.
constexpr const char kHolder[] = R"(
class Main {
  static function main() {
    var m:Dynamic = new OnlineManager().GetClanManager();
    var held:Array<Dynamic> = [m.GetClan(), m.GetClan().GetMembers()[1], m.LastClanList()[0],
                               GameClan.CastFromBase(m.GetClan())];
    var root:Dynamic = flash.Lib.current;
    root.Probe = function() {
      var answers = [];
      for (object in held) answers.push(object.IsValid() + " " + object.GetName());
      Debug.trace("held", answers.join(", "), 2);
    };
    root.Probe();
  }
}
)";

// A menu that keeps clan objects across the clan manager's end: once the records are freed with
// their owner the objects answer as wrapping nothing (ASan: nothing freed is read).
TEST_F(ClanScreensTest, ObjectsOfRecordsFreedWithTheManagerWrapNothing) {
  StartClans();
  ASSERT_FALSE(HasFatalFailure());
  kovo::online::OnlineManager::SetInstance(online.get());
  // OpenMovie leaves the menu in the test's hands, so the held objects stay alive past the
  // manager's end.
  std::unique_ptr<FlashMenu> menu = OpenMovie(std::string(kExterns) + kHolder);
  ASSERT_NE(menu, nullptr) << failure;
  // Same order as in TearDown: the instance is moved away first, then reset frees the manager and
  // its records.
  kovo::online::OnlineManager::SetInstance(online_.get());
  online.reset();
  menu->GetController()->getRoot().invokeMethod("Probe", nullptr, 0);
  // Both traces carry number 2 because Probe uses a fixed one. The second gives false null for the
  // clan, the member, the listed clan and the cast clan alike.
  EXPECT_EQ(Traces(),
            "held, true Clan g1, true n, true Clan a, true Clan g1, 2\n"
            "held, false null, false null, false null, false null, 2\n");
}

}  // namespace
