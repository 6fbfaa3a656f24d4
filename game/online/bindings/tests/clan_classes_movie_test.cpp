// A menu movie compiled by Haxe reads the clan codes of "Online.GameClanSpecific" and hears every
// clan outcome through its root's "CallBackClan" as the game's clan listener delivers it: the code
// and the payload's properties in order, or an array of records. The listener delivers only while
// the menu is the main menu on top; tracking goes to "Gang Interaction" with the clan.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/game_clan_listener.h"
#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/online/tests/clan_test_support.h"

namespace {

using kovo::online::Clan;
using kovo::online::ClanManager;
using kovo::online::ClanMember;
using kovo::online_bindings::GameClanListener;
using kovo::online_bindings::test::OnlineMovieTest;

// Feeds outcome codes to the native listener and compares the text that the movie traces. The
// movie's main traces two start lines and then puts CallBackClan on the root, so a test opens the
// movie before it dispatches. A code and its data pass through Dispatch to the root, where
// describe turns the payload into text and the trace takes the next number, from 10 up. The
// fixture holds the state behind the listener's links: a flag for the menu on top and a list of
// tracked actions. The last test adds a clan manager with a loaded clan.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.GameClanSpecific.GameClanListener") extern class GameClanListener {
  public function new();
  public function IsValid():Bool;
  public static var SERVER_ERROR:Dynamic;
  public static var CLAN:Dynamic;
  public static var LIST_CLAN:Dynamic;
  public static var KICKED_FROM_CLAN:Dynamic;
  public static var CLAN_MODIFY:Dynamic;
  public static var CLAN_NAME_IN_USE:Dynamic;
}
@:native("Online.GameClanSpecific.GameClanSpecificConst") extern class GameClanSpecificConst {
  public function new();
}
class Main {
  static var line = 10;
  static function describe(payload:Dynamic):String {
    if (Std.is(payload, Array)) {
      var first = "";
      if (payload.length > 0) {
        first = " " + payload[0].IsValid();
        if (payload[0].GetPanelId != null) first += " " + payload[0].GetName() + " " + payload[0].GetPanelId();
        if (payload[0].GetCreationDate != null) first += " " + payload[0].GetCreationDate();
      }
      return "array " + payload.length + first;
    }
    if (payload.GetCredential != null) return "member " + payload.GetCredential() + " " + payload.IsValid();
    var parts = [];
    for (name in ["success", "msg", "updated"]) {
      if (Reflect.hasField(payload, name)) parts.push(name + "=" + Reflect.field(payload, name));
    }
    return "{" + parts.join(",") + "}";
  }
  static function main() {
    var listener = new GameClanListener();
    var instance:Dynamic = listener;
    Debug.trace("codes", GameClanListener.SERVER_ERROR + " " + GameClanListener.CLAN + " " +
                GameClanListener.LIST_CLAN + " " + GameClanListener.KICKED_FROM_CLAN + " " +
                GameClanListener.CLAN_MODIFY + " " + GameClanListener.CLAN_NAME_IN_USE, 1);
    Debug.trace("instance", listener.IsValid() + " " + instance.CLAN_NAME_IN_USE + " " + (new GameClanSpecificConst() != null), 2);
    var root:Dynamic = flash.Lib.current;
    root.CallBackClan = function(code:Dynamic, payload:Dynamic) {
      Debug.trace("CallBackClan", code + " " + describe(payload), line++);
    };
  }
}
)";

class ClanMovieTest : public OnlineMovieTest {
 protected:
  // The listener over the menu, with tracking recorded; the main menu is on top unless told.
  std::unique_ptr<GameClanListener> Listener(FlashMenu* menu) {
    GameClanListener::Links links;
    // The flag is read when the listener asks for the movie, so a test can change it after the
    // listener is built. The menu is captured as a plain pointer and must outlive the listener;
    // the tests declare it first.
    links.mainMenuMovie = [this, menu]() -> flinta::Vistelle* {
      return mainMenuOnTop && menu != nullptr ? menu->GetController() : nullptr;
    };
    // Each report becomes one string of action number and clan id, such as "159927 g1", which the
    // last test compares as text.
    links.trackClanAction = [this](int32_t action, const Clan& clan) {
      tracked.push_back(std::to_string(action) + " " + clan.id);
    };
    return std::make_unique<GameClanListener>(links);
  }
  // The traces after the two of the movie's start.
  std::string CallBacks() const {
    // The first CallBackClan in the text marks the end of the start lines, as neither of them
    // contains that word. When the movie has heard nothing the result is empty; substr with npos
    // would throw.
    const std::string all = Traces();
    const size_t start = all.find("CallBackClan");
    return start == std::string::npos ? std::string() : all.substr(start);
  }

  bool mainMenuOnTop = true;
  std::vector<std::string> tracked;
};

// The first trace fixes the numbers a menu sees, for instance 18 for KICKED_FROM_CLAN and 35 for
// CLAN_NAME_IN_USE. In the second, IsValid is false on an object made with new, and a constant
// read through that object gives null because it sits on the class.
TEST_F(ClanMovieTest, TheCodesAreConstantsOfTheClassObject) {
  std::unique_ptr<FlashMenu> menu = OpenMovie(kProgram);
  ASSERT_NE(menu, nullptr) << failure;
  EXPECT_EQ(Traces(), "codes, -1 0 1 18 28 35, 1\ninstance, false null true, 2\n");
}

// Each outcome as the clan manager reports it (its code and data) against what the movie's root
// hears: clans, join requests and invitations as arrays of the game's objects (their base and game
// methods on the same record), a member as one GameClanMember object.
TEST_F(ClanMovieTest, EachOutcomeReachesTheMainMenusRootAsOneCall) {
  std::unique_ptr<FlashMenu> menu = OpenMovie(kProgram);
  ASSERT_NE(menu, nullptr) << failure;
  std::unique_ptr<GameClanListener> listener = Listener(menu.get());
  kovo::online::ClanList noClans;
  kovo::online::RecordingClanWorld world;
  kovo::online::GameClanFactory factory(&world);
  std::unique_ptr<Clan> clan(factory.CreateClan());
  Json::Value clanJson = kovo::online::testing::ClanJson("g7", "anon:boss", {});
  // This panel id comes back as the last number in "1 array 1 true Clan g7 6", which shows a game
  // method working on the same record as IsValid and GetName.
  clanJson["_picture"]["_panelId"] = 6;
  ASSERT_TRUE(kovo::online::ParseOrClear(*clan, clanJson));
  kovo::online::ClanList oneClan{clan.get()};
  std::unique_ptr<ClanMember> member(factory.CreateMember(nullptr));
  member->credential = "anon:m";
  std::unique_ptr<kovo::online::ClanJoinRequest> request(factory.CreateJoinRequest());
  request->creation = 77;
  std::unique_ptr<kovo::online::ClanInvite> invite(factory.CreateInvite());
  invite->creation = 78;
  kovo::online::ClanInviteList noInvites;
  // The data is an untyped pointer, so a row must pair its code with the kind of record that code
  // carries: a clan list for kClanListArrived, a single request for kClanJoinRequestSent, null for
  // plain results.
  struct Row {
    int32_t code;
    void* data;
    const char* heard;  // "" when nothing reaches the movie
  };
  // Several manager codes share one movie code: created, loaded, already have and already creating
  // are heard as 0 and told apart by success and msg. A payload shown as {} has none of success,
  // msg and updated, the names describe looks for. A single request or invitation is heard as an
  // array of one, and an empty list still makes a call, as "1 array 0". The row order fixes the
  // trace numbers.
  const Row rows[] = {
      {kovo::online::kClanServerError, nullptr, "-1 {}"},
      {kovo::online::kClanCreated, nullptr, "0 {success=true,msg=Clan Created}"},
      {kovo::online::kClanLoaded, nullptr, "0 {success=true,msg=Clan Loaded}"},
      {kovo::online::kClanAlreadyHave, nullptr, "0 {success=false,msg=Already have Clan}"},
      {kovo::online::kClanAlreadyCreating, nullptr, "0 {success=false,msg=Already creating Clan}"},
      {kovo::online::kClanNameInUse, nullptr, "35 {}"},
      {kovo::online::kClanListArrived, &noClans, "1 array 0"},
      {kovo::online::kClanListArrived, &oneClan, "1 array 1 true Clan g7 6"},
      {kovo::online::kClanJoinRequestSent, request.get(), "2 array 1 true 77"},
      {kovo::online::kClanInviteSent, invite.get(), "8 array 1 true 78"},
      {kovo::online::kClanInviteListArrived, &noInvites, "13 array 0"},
      {kovo::online::kClanMemberAdded, member.get(), "14 member anon:m true"},
      {kovo::online::kClanMemberRemoved, member.get(), "15 member anon:m true"},
      {kovo::online::kClanMemberPromoted, member.get(), "21 member anon:m true"},
      {kovo::online::kClanMemberDemoted, member.get(), "22 member anon:m true"},
      {kovo::online::kClanNewOwner, member.get(), "23 member anon:m true"},
      {kovo::online::kClanJoinRequestFailed, nullptr, "3 {}"},
      {kovo::online::kClanAcceptJoinTrue, nullptr, "4 {success=true}"},
      {kovo::online::kClanRejectJoinFalse, nullptr, "5 {success=false}"},
      {kovo::online::kClanCancelJoinTrue, nullptr, "6 {success=true}"},
      {kovo::online::kClanNewRequest, nullptr, "27 {}"},
      {kovo::online::kClanInviteFailed, nullptr, "9 {}"},
      {kovo::online::kClanAcceptInviteFalse, nullptr, "10 {success=false}"},
      {kovo::online::kClanRejectInviteTrue, nullptr, "11 {success=true}"},
      {kovo::online::kClanCancelInviteFalse, nullptr, "12 {success=false}"},
      {kovo::online::kClanLeaveTrue, nullptr, "16 {success=true}"},
      {kovo::online::kClanKickFalse, nullptr, "17 {success=false}"},
      {kovo::online::kClanKickedBefore, nullptr, ""},
      {kovo::online::kClanKickedAfter, nullptr, "18 {}"},
      {kovo::online::kClanPromoteTrue, nullptr, "19 {success=true}"},
      {kovo::online::kClanDemoteFalse, nullptr, "20 {success=false}"},
      {kovo::online::kClanPublishTrue, nullptr, "24 {success=true}"},
      {kovo::online::kClanWeeklyEvent, nullptr, "25 {}"},
      {kovo::online::kClanMembershipFalse, nullptr, "26 {success=false}"},
      {kovo::online::kClanModifiedApplied, nullptr, "28 {success=true,updated=true}"},
      {kovo::online::kClanModifiedUnreadable, nullptr, "28 {success=true,updated=false}"},
      {kovo::online::kClanModifiedRefused, nullptr, "28 {success=false,updated=false}"},
      {kovo::online::kClanAlreadyModifying, nullptr, "28 {success=false,msg=Already modifying Clan}"},
      {kovo::online::kClanNewJoinRequestNotice, nullptr, "29 {}"},
      {kovo::online::kClanInviteCancelledByClan, nullptr, "30 {}"},
      {kovo::online::kClanJoinRequestRejectedByClan, nullptr, "31 {}"},
      {kovo::online::kClanNewInviteNotice, nullptr, "32 {}"},
      {kovo::online::kClanJoinRequestCancelledByUser, nullptr, "33 {}"},
      {kovo::online::kClanInviteRejectedByUser, nullptr, "34 {}"},
      {kovo::online::kClanJoined, nullptr, ""},
  };
  std::string expected;
  // Runs in step with the movie's own counter, which also starts at 10. It moves on for heard rows
  // alone, so a lost or extra call shifts the numbers after it and the comparison fails.
  int line = 10;
  for (const Row& row : rows) {
    listener->Dispatch(row.code, row.data);
    // kClanKickedBefore and kClanJoined expect silence, so they add no text and use up no number.
    if (*row.heard != '\0')
      expected += std::string("CallBackClan, ") + row.heard + ", " + std::to_string(line++) + "\n";
  }
  EXPECT_EQ(CallBacks(), expected);
  EXPECT_TRUE(tracked.empty()) << "no clan manager: no player's clan to report";

  // Another top state (a race, the loading screen): the outcome is lost for the menus.
  mainMenuOnTop = false;
  // Both codes were heard in the loop, as "-1 {}" and "18 {}", so the unchanged text below comes
  // from the flag and not from the codes.
  listener->Dispatch(kovo::online::kClanServerError, nullptr);
  listener->Dispatch(kovo::online::kClanKickedAfter, nullptr);
  EXPECT_EQ(CallBacks(), expected);
}

// Tracking of the player's clan: after the delivery checks for the menus' outcomes, always for
// leaving, being kicked out and joining; with the menus away only the latter are reported.
TEST_F(ClanMovieTest, GangInteractionsAreReportedForTheClan) {
  std::unique_ptr<FlashMenu> menu = OpenMovie(kProgram);
  ASSERT_NE(menu, nullptr) << failure;
  kovo::online::testing::HeldClanCalls calls;
  kovo::online::testing::FakeClanPlayer player;
  kovo::online::RecordingClanWorld world;
  player.profile["_clan"]["id"] = "g1";
  ClanManager manager(new kovo::online::GameClanFactory(&world), &player);
  std::unique_ptr<GameClanListener> owned = Listener(menu.get());
  // The plain pointer stays for calling Dispatch directly, since after release the test no longer
  // owns the listener.
  GameClanListener* listener = owned.get();
  manager.AddListener(owned.release());
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  manager.Start();
  ASSERT_TRUE(calls.Answer("CAPA", settings));
  ASSERT_TRUE(calls.Answer("QueryClan", kovo::online::testing::ClanJson("g1", "anon:boss", {"anon:me"})));
  ASSERT_NE(manager.GetCurrentClan(), nullptr);
  ClanMember* own = manager.GetOwnMember();
  ASSERT_NE(own, nullptr);
  ClanMember* boss = manager.GetCurrentClan()->owner;
  // The rows need a member who is not the player: promoting own is reported as 164573, promoting
  // boss is not reported.
  ASSERT_NE(boss, own);
  Clan other(&manager.GetFactory());
  // An id unlike the player's g1 shows where the reported clan comes from: the two leaving rows
  // expect g9, the clan passed as data, while the other reports name g1.
  other.id = "g9";

  struct Row {
    bool menuOnTop;
    int32_t code;
    void* data;
    const char* tracked;
  };
  // Success and failure of an action are told apart: kClanKickTrue gives 159925, kClanKickFalse
  // nothing. kClanModifiedUnreadable still counts as a change and gives 159987, while
  // kClanModifiedRefused gives nothing. kClanLeftAlone makes two reports, "159923 g9; 159924 g9",
  // and kClanLeftWithOthers just the first.
  const Row rows[] = {
      {true, kovo::online::kClanCreated, nullptr, "159927 g1"},
      {false, kovo::online::kClanCreated, nullptr, ""},
      {true, kovo::online::kClanKickTrue, nullptr, "159925 g1"},
      {true, kovo::online::kClanKickFalse, nullptr, ""},
      {true, kovo::online::kClanPromoteTrue, nullptr, "159985 g1"},
      {true, kovo::online::kClanDemoteTrue, nullptr, "159986 g1"},
      {true, kovo::online::kClanModifiedUnreadable, nullptr, "159987 g1"},
      {true, kovo::online::kClanModifiedRefused, nullptr, ""},
      {true, kovo::online::kClanMemberPromoted, own, "164573 g1"},
      {true, kovo::online::kClanMemberDemoted, own, "164574 g1"},
      {true, kovo::online::kClanMemberPromoted, boss, ""},
      {false, kovo::online::kClanMemberDemoted, own, ""},
      {false, kovo::online::kClanLeftAlone, &other, "159923 g9; 159924 g9"},
      {false, kovo::online::kClanLeftWithOthers, &other, "159923 g9"},
      {false, kovo::online::kClanKickedBefore, nullptr, "159926 g1"},
      {false, kovo::online::kClanJoined, nullptr, "159922 g1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    // Drops the reports of the row before, and for the first row anything recorded while the
    // manager was starting.
    tracked.clear();
    mainMenuOnTop = row.menuOnTop;
    // Goes straight to the listener and not through the manager, so the manager's clan stays
    // loaded; kClanKickedBefore and kClanJoined can follow each other and both name g1.
    listener->Dispatch(row.code, row.data);
    EXPECT_EQ(kovo::online::testing::Joined(tracked), row.tracked);
  }
  EXPECT_EQ(manager.GetOwnMember(), own);
}

}  // namespace
