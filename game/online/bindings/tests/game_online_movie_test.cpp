// A menu movie compiled by Haxe reaches the game's online manager, its friends listener, game
// messages and the player's daily events through "Online.GameSpecific", as the social, inbox and
// events screens do, over the game's own online manager and the real profile's daily events fed
// by the recording live-operation links.

#include <gtest/gtest.h>

#include <json/reader.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/game_online_manager.h"
#include "game/profile/daily_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/user_manager.h"

namespace {

namespace pt = kovo::profile::testing;
using kovo::profile::PlayerProfile;

// Haxe emits no code for extern classes, so each name here binds at run time to the native class
// in the player. Answers typed Dynamic let the null of an object that wraps nothing reach the
// trace as null instead of being coerced to 0 or false.
constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.GameSpecific.GameOnlineManager") extern class GameOnlineManager {
  public function new();
  public function IsValid():Bool;
  public function GetUserLeaderboard():Dynamic;
  public function AreSocialFeaturesActive():Dynamic;
  public function DispatchConfig():Dynamic;
  public function OnRateDialogResponse(response:Int):Void;
  public function GetClanManager():Dynamic;
  public function GetFriendsListener():GameFriendsListener;
}
@:native("Online.GameSpecific.GameFriendsListener") extern class GameFriendsListener {
  public function new();
  public function IsValid():Bool;
  public function GetFriendLeaguePoints(credential:String):Dynamic;
  public function RequestRandomFriends(limit:Int):Void;
  public function IsRequestingRandomFriends():Dynamic;
  public function GetCurrentRandomFriends():Dynamic;
}
@:native("Online.GameSpecific.GameMessage") extern class GameMessage {
  public function new(?message:Dynamic);
  public static var GM_TYPE_UNKNOWN:Int;
  public static var GM_TYPE_GIFT:Int;
  public static var GM_TYPE_CHALLENGE:Int;
  public static var GM_TYPE_CHALLENGERESPONSE:Int;
  public static var GM_TYPE_COUNT:Int;
  public function IsValid():Bool;
  public function ToMessageOut(to:String):Dynamic;
  public function GetType():Dynamic;
  public function SetType(type:String):Void;
  public function GetEnumType():Dynamic;
  public function SetEnumType(type:Int):Void;
  public function GetMessage():Dynamic;
  public function SetMessage(text:String):Void;
  public function GetChallengerCar():Dynamic;
  public function SetChallengerCar(car:String):Void;
  public function GetChallengerScore():Dynamic;
  public function SetChallengerScore(score:Int):Void;
  public function GetChallengeResponseScore():Dynamic;
  public function AddGift(gift:Dynamic):Void;
  public function GetGifts():Dynamic;
}
@:native("Online.GameSpecific.DailyEventMgr") extern class DailyEventMgr {
  public function new();
  public function IsValid():Bool;
  public function PurchaseEvent(event:Dynamic):Dynamic;
  public function GetActiveDailyEvents():Dynamic;
  public function GetPurchasableDailyEvents():Dynamic;
  public function GetRestrictedDailyEvents():Dynamic;
}
@:native("Online.GameSpecific.DailyEvent") extern class DailyEvent {
  public function new();
  public function IsValid():Bool;
  public function GetDailyEventId():Dynamic;
  public function GetDailyEventLeaderboard():Dynamic;
  public function GetDailyEventTournament():Dynamic;
  public function GetDailyEventTimeLeft():Dynamic;
  public function GetDailyEventTimeTotal():Dynamic;
  public function GetChallengeName():Dynamic;
  public function GetChallengeDescription():Dynamic;
  public function GetChallengeLongDescription():Dynamic;
  public function GetDailyEventCategory():Dynamic;
  public function GetCurrentChallengeScore():Dynamic;
  public function GetRewards():Dynamic;
  public function GetEntryFee():Dynamic;
  public function GetFailedRestrictions():Dynamic;
  public function GetBannerImage():Dynamic;
}
)";

// The externs begin with an import, which Haxe accepts only ahead of type declarations, so they go
// first. Tests that need another extern class join the text by hand, because this helper opens
// Main right after the shared ones.
std::string Program(const std::string& main) { return std::string(kExterns) + "class Main {\n" + main + "}\n"; }

class GameOnlineMovieTest : public kovo::online_bindings::test::OnlineMovieTest {
 protected:
  void SetUp() override {
    // The flag and the neighbour callback are set before the base SetUp, which starts the online
    // layer; a fixture that leaves the flag alone gets no GameOnlineManager, as LayerMovieTest
    // shows.
    startGameOnline = true;
    gameNeighbours.leagueProfiles = [this](int32_t, const std::string& credential, Json::Value& profiles) {
      // The credential is logged before the lookup, so failed requests show up in leagueAsks too.
      // An unknown credential gives -1 and leaves profiles untouched. The map is read at call
      // time, so a test may fill it after SetUp.
      leagueAsks += credential + ";";
      const auto found = leagueAnswers.find(credential);
      if (found == leagueAnswers.end()) return -1;
      Json::Reader().parse(found->second, profiles);
      return 0;
    };
    OnlineMovieTest::SetUp();
  }
  std::map<std::string, std::string> leagueAnswers;
  std::string leagueAsks;
  // The social framework's shared leaderboards.
  socialframework::LeaderboardManager boards;
};

TEST_F(GameOnlineMovieTest, TheOnlineManagerAndItsFriendsListener) {
  // The credentials cover a found league (340), a profile without a _league entry (0) and a
  // request that fails because user:3 has no answer (0).
  leagueAnswers["user:1"] = R"([{"_league": {"currentLeaguePoints": 340}}])";
  leagueAnswers["user:2"] = R"([{"name": "no league"}])";
  const std::string program = Program(R"(
  static function main() {
    var online = new GameOnlineManager();
    Debug.trace("online", online.IsValid() + " " + online.AreSocialFeaturesActive() + " " + online.DispatchConfig(), 1);
    online.OnRateDialogResponse(117642);
    var first = online.GetFriendsListener();
    var second = online.GetFriendsListener();
    Debug.trace("listeners", first.IsValid() + " " + second.IsValid() + " " + (first == second), 2);
    Debug.trace("league points", first.GetFriendLeaguePoints("user:1") + " " + second.GetFriendLeaguePoints("user:2") + " " + first.GetFriendLeaguePoints("user:3"), 3);
    Debug.trace("random", first.IsRequestingRandomFriends() + " " + first.GetCurrentRandomFriends().length, 4);
    var own = new GameFriendsListener();
    own.RequestRandomFriends(5);
    Debug.trace("own listener", own.IsValid() + " " + own.GetFriendLeaguePoints("user:1") + " " + own.IsRequestingRandomFriends() + " " + own.GetCurrentRandomFriends().length, 5);
    Debug.trace("clan manager", online.GetClanManager() != null, 6);
    var board:Dynamic = online.GetUserLeaderboard();
    Debug.trace("user leaderboard", board.IsValid() + " " + board.GetName() + " " + board.IsAscendent() + " " + (board.GetName() == online.GetUserLeaderboard().GetName()), 7);
  }
)");
  // Two calls for the listener give two distinct wrapper objects, hence the false for first ==
  // second. The listener made with new wraps nothing: its answers are null, yet its friends list
  // is still an empty Array, so a menu can read the length without a null check.
  EXPECT_EQ(RunMovie(program),
            "online, true true false, 1\n"
            "listeners, true true false, 2\n"
            "league points, 340 0 0, 3\n"
            "random, false 0, 4\n"
            "own listener, false null null 0, 5\n"
            "clan manager, true, 6\n"
            "user leaderboard, true qfUserLB false true, 7\n");
  EXPECT_EQ(boards.GetGlobalBoards().count("qfUserLB"), 1u) << "one shared board";
  EXPECT_EQ(boards.GetGlobalBoards().at("qfUserLB").at(socialframework::Leaderboard::SORT_TYPE_DESC).refCount, 1)
      << "the manager's board, taken once however often the menus ask";
  // The movie asks for user:1 through a real listener and through the one made with new; a second
  // user:1 here would mean the latter had reached the service.
  EXPECT_EQ(leagueAsks, "user:1;user:2;user:3;") << "the menus' own listener asks nothing";
}

// The player's leaderboard belongs to the game online manager: the board the menus get is the
// manager's, and every update of the manager advances it (a range the menus released goes).
TEST_F(GameOnlineMovieTest, TheUserLeaderboardIsTheManagersAndItsUpdatesAdvanceIt) {
  auto* online = static_cast<kovo::online::GameOnlineManager*>(online_.get());
  socialframework::Leaderboard* board = online->GetUserLeaderboard();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetName(), "qfUserLB");
  EXPECT_FALSE(board->IsAscendent());
  EXPECT_EQ(online->GetUserLeaderboard(), board);
  socialframework::LeaderboardRangeHandle range = board->LoadRangeFromTop(0, 10);
  // Releasing a range does not drop it at once: it counts as released, here 1, until the board is
  // updated. Seeing that count fall to 0 after online->Update proves that the manager passes its
  // update on.
  ASSERT_EQ(board->ReleaseRange(&range), 1);
  ASSERT_EQ(board->GetReleasedCount(), 1u);
  online->Update(16);
  EXPECT_EQ(board->GetReleasedCount(), 0u) << "the manager's update advanced the board";
  EXPECT_EQ(boards.GetGlobalBoards().at("qfUserLB").at(socialframework::Leaderboard::SORT_TYPE_DESC).refCount, 1);
}

// The leaderboard manager's Clear deletes its shared boards, the counted friends boards too, while
// the menus still hold their wrappers: those answer as empty, a board asked for afterwards is the
// new one, and the released wrapper gives no count back to the board that took the old one's name.
TEST_F(GameOnlineMovieTest, LeaderboardsHeldAcrossTheManagersClearWrapNothing) {
  // The boards are kept in static variables so that they outlive main and are asked again in each
  // frame. describe calls Update first, so the second frame also covers updating a wrapper whose
  // board is gone.
  const std::string program = std::string(kExterns) + R"(
@:native("Online.SocialFramework.FriendsLeaderboard") extern class FriendsLeaderboard {
  public function new(name:String, sortType:Int);
  public function IsValid():Bool;
  public function GetName():Dynamic;
  public function LoadRangeFromTop(offset:Int, limit:Int):Dynamic;
  public function Update():Void;
}
class Main {
  static var user:Dynamic;
  static var friends:FriendsLeaderboard;
  static var frame = 0;
  static function describe(board:Dynamic):String {
    board.Update();
    return board.IsValid() + " " + board.GetName() + " " + board.IsAscendent() + " " + board.LoadRangeFromTop(0, 10);
  }
  static function main() {
    user = new GameOnlineManager().GetUserLeaderboard();
    friends = new FriendsLeaderboard("rivals", 2);
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }
  static function onFrame(event:Dynamic) {
    frame++;
    Debug.trace("frame " + frame, describe(user) + " | " + describe(friends) + " | " +
                new GameOnlineManager().GetUserLeaderboard().GetName(), frame);
  }
}
)";
  // Opening the movie already runs main and its first frame, so frame 1 is traced with live
  // boards. The clear comes between the frames, and frame 2 asks the old wrappers.
  auto menu = OpenMovie(program);
  ASSERT_NE(menu, nullptr) << failure;
  boards.Clear();
  // A new board is taken under the same name and sort type right after the clear. A stale wrapper
  // that released by name when the movie is destroyed would hit this one and lower its count from
  // 1 to 0.
  socialframework::Leaderboard* rivals = boards.GetFriendsLeaderboard("rivals", socialframework::Leaderboard::SORT_TYPE_DESC);
  menu->Update(34);
  EXPECT_EQ(Traces(),
            "frame 1, true qfUserLB false [object LeaderboardRangeHandle] | true rivals false [object LeaderboardRangeHandle] | qfUserLB, 1\n"
            "frame 2, false null null null | false null null null | qfUserLB, 2\n");
  menu.reset();
  EXPECT_EQ(boards.GetFriendsBoards().at("rivals").at(socialframework::Leaderboard::SORT_TYPE_DESC).refCount, 1)
      << "the stale wrapper released nothing";
  EXPECT_EQ(boards.GetFriendsBoards().at("rivals").at(socialframework::Leaderboard::SORT_TYPE_DESC).leaderboard, rivals);
  EXPECT_EQ(boards.GetGlobalBoards().count("qfUserLB"), 1u) << "the board asked for after the clear";
}

// The random friends the online service's search found, as the menus' list of users: one user
// per found entry with a credential, in the search's order.
class RandomFriendsMovieTest : public GameOnlineMovieTest {
 protected:
  // Pumps the pool until the search has completed (bounded).
  void PumpUntilSearched() {
    kovo::online::FriendsManager* friends = accounts.GetFriendsManager();
    ASSERT_NE(friends, nullptr);
    // Completions are delivered through pool.Update on this thread, and the sleep gives the
    // request time to finish. 20000 turns of at least 1 ms allow no less than 20 seconds, after
    // which the assertion fails instead of the test hanging.
    for (int i = 0; i < 20000 && friends->IsRequestingRandomFriends(); ++i) {
      pool.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(friends->IsRequestingRandomFriends());
  }
  socialframework::UserManager users;
};

TEST_F(RandomFriendsMovieTest, TheFoundUsersAreTheCurrentRandomFriends) {
  // Of the five entries two count: the empty credential, the entry without one and the bare string
  // user:5 are passed over, which leaves user:7 and user:8 in that order.
  Json::Reader().parse(R"([{"credential": "user:7", "name": "Seven"}, {"credential": ""}, {"name": "no credential"},
                          "user:5", {"credential": "user:8"}])",
                       socialGraph.foundUsers);
  socialGraph.searchResult = 0;
  // The frame handler returns while the search runs and removes itself once it is over, so the
  // found line is traced once however many frames pass.
  const std::string program = std::string(kExterns) + R"(
@:native("Online.SocialFramework.UserMaravel") extern class UserMaravel {
  public function IsValid():Bool;
  public function GetUid():Dynamic;
}
class Main {
  static var listener:GameFriendsListener;
  static function credentials(list:Array<UserMaravel>):String {
    return list.length + " [" + list.map(function(u) return u.IsValid() + " " + u.GetUid()).join(", ") + "]";
  }
  static function main() {
    listener = new GameOnlineManager().GetFriendsListener();
    listener.RequestRandomFriends(3);
    Debug.trace("asked", listener.IsRequestingRandomFriends() + " " + credentials(listener.GetCurrentRandomFriends()), 1);
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }
  static function onFrame(event:Dynamic) {
    if (listener.IsRequestingRandomFriends()) return;
    flash.Lib.current.removeEventListener("enterFrame", onFrame);
    Debug.trace("found", credentials(listener.GetCurrentRandomFriends()) + " " + credentials(new GameFriendsListener().GetCurrentRandomFriends()), 2);
  }
}
)";
  auto menu = OpenMovie(program);
  ASSERT_NE(menu, nullptr) << failure;
  PumpUntilSearched();
  menu->Update(34);
  // The first list is asked for while the request is running and is empty. The last one comes from
  // a listener made with new, which wraps nothing, so the found users do not depend on which
  // listener object asks.
  EXPECT_EQ(Traces(),
            "asked, true 0 [], 1\n"
            "found, 2 [true user:7, true user:8] 2 [true user:7, true user:8], 2\n");
  ASSERT_EQ(socialGraph.SearchCount(), 1u);
  EXPECT_EQ(socialGraph.searches[0]["limit"].asInt(), 3);
}

using LayerMovieTest = kovo::online_bindings::test::OnlineMovieTest;

// Another kind of online layer runs (the layer's own): the menus' object leaves it running and
// wraps nothing.
TEST_F(LayerMovieTest, AnotherOnlineLayerIsLeftRunning) {
  kovo::online::OnlineManager* running = kovo::online::OnlineManager::GetInstance();
  const std::string program = Program(R"(
  static function main() {
    var online = new GameOnlineManager();
    Debug.trace("online", online.IsValid() + " " + online.GetFriendsListener() + " " + new GameFriendsListener().GetCurrentRandomFriends().length, 1);
  }
)");
  // With no manager of the expected kind, GetFriendsListener answers null instead of an object,
  // while the friends list of a new listener is still an Array of length 0.
  EXPECT_EQ(RunMovie(program), "online, false null 0, 1\n");
  EXPECT_EQ(kovo::online::OnlineManager::GetInstance(), running);
  EXPECT_EQ(kovo::online::GameOnlineManager::Find(), nullptr) << "no game online manager was made";
}

// A GameMessage is usable with no argument or with one that is no message, such as 7: both give a
// valid record of type 0 without gifts.
TEST_F(GameOnlineMovieTest, GameMessagesAndTheirOutgoingMessages) {
  // The first outgoing message is read after the second was made: it must keep its recipient
  // user:9 although the record has moved on to a later message. The two AddGift calls pass a
  // message and null, neither of them a Gift, so the count stays 0.
  const std::string program = Program(R"(
  static function main() {
    var plain = new GameMessage();
    var numbered = new GameMessage(7);
    Debug.trace("empty", plain.IsValid() + " " + plain.GetEnumType() + " " + plain.GetGifts().length + " " + numbered.IsValid() + " " + numbered.GetEnumType() + " " + numbered.GetGifts().length, 1);
    var types = [];
    for (name in ["GIFT", "Challenge", "challengeresponse", "letter"]) {
      plain.SetType(name);
      types.push(plain.GetType() + "=" + plain.GetEnumType());
    }
    Debug.trace("SetType", types.join(" "), 2);
    plain.SetEnumType(GameMessage.GM_TYPE_CHALLENGE);
    Debug.trace("SetEnumType", plain.GetType() + " " + plain.GetEnumType() + " " + GameMessage.GM_TYPE_COUNT, 3);
    plain.SetMessage("race me");
    plain.SetChallengerCar("car_04");
    plain.SetChallengerScore(1200);
    Debug.trace("fields", plain.GetMessage() + " " + plain.GetChallengerCar() + " " + plain.GetChallengerScore() + " " + plain.GetChallengeResponseScore(), 4);
    var out:Dynamic = plain.ToMessageOut("user:9");
    var again:Dynamic = plain.ToMessageOut("user:10");
    Debug.trace("ToMessageOut", out.GetTo() + " " + again.GetTo() + " " + out.GetBody(), 5);
    plain.AddGift(out);
    plain.AddGift(null);
    Debug.trace("gifts", plain.GetGifts().length, 6);
  }
)");
  // SetType keeps the text as given but matches it without regard to case: GIFT reads back as GIFT
  // and is type 1, while letter has no match and gives 0. SetEnumType goes the other way and
  // writes the lower-case name. The response score was not set, so it reads as 0 and is absent
  // from the body. The body ends in a line break, which is why the comma before the 5 starts a new
  // line.
  EXPECT_EQ(RunMovie(program),
            "empty, true 0 0 true 0 0, 1\n"
            "SetType, GIFT=1 Challenge=2 challengeresponse=3 letter=0, 2\n"
            "SetEnumType, challenge 2 4, 3\n"
            "fields, race me car_04 1200 0, 4\n"
            "ToMessageOut, user:9 user:10 "
            "{\"challengerCar\":\"car_04\",\"challengerScore\":1200,\"message\":\"race me\",\"type\":\"challenge\"}\n"
            ", 5\n"
            "gifts, 0, 6\n");
}

// Adds a real profile whose live-operation calls go to a recording double, so a test decides which
// events exist by filling links.searchResults.
class DailyEventMovieTest : public GameOnlineMovieTest {
 protected:
  void SetUp() override {
    GameOnlineMovieTest::SetUp();
    // GTEST_SKIP in a base SetUp returns only from that function, so without this check a skipped
    // test would still go on to build a profile.
    if (IsSkipped()) return;
    profile = std::make_unique<PlayerProfile>();
    profile->SetLiveOpsLinks(&links);
  }
  void TearDown() override {
    profile.reset();
    GameOnlineMovieTest::TearDown();
  }
  // The profile is given the address of links, so links is declared first and is destroyed after
  // it.
  pt::RecordingLiveOps links;
  std::unique_ptr<PlayerProfile> profile;
};

// The refusals come before the real purchase: an event that is already active, null, and a
// DailyEvent that wraps nothing. The same paid object is then passed twice, so the second answer
// shows what happens to an event that has already changed lists.
constexpr const char kDailyMain[] = R"(
  static function ids(list:Array<Dynamic>):String {
    return "[" + list.map(function(e) return e.GetDailyEventId()).join(" ") + "]";
  }
  static function lists(manager:DailyEventMgr):String {
    return ids(manager.GetActiveDailyEvents()) + ids(manager.GetPurchasableDailyEvents()) + ids(manager.GetRestrictedDailyEvents());
  }
  static function main() {
    var manager = new DailyEventMgr();
    Debug.trace("lists", manager.IsValid() + " " + lists(manager), 1);
    var active:Array<Dynamic> = manager.GetActiveDailyEvents();
    var paid:Array<Dynamic> = manager.GetPurchasableDailyEvents();
    Debug.trace("active bought", manager.PurchaseEvent(active[0]) + " " + manager.PurchaseEvent(null) + " " + manager.PurchaseEvent(new DailyEvent()) + " " + new DailyEvent().IsValid(), 2);
    Debug.trace("bought", manager.PurchaseEvent(paid[0]) + " " + manager.PurchaseEvent(paid[0]) + " " + lists(manager), 3);
  }
)";

TEST_F(DailyEventMovieTest, NoManagerWrapsNothing) {
  // Without a profile there is no daily event manager to wrap. PurchaseEvent then answers null,
  // which differs from the false of a refused purchase, and the lists are still Arrays, so map
  // works on them.
  profile.reset();
  EXPECT_EQ(RunMovie(Program(kDailyMain)),
            "lists, false [][][], 1\n"
            "active bought, null null null false, 2\n"
            "bought, null null [][][], 3\n");
}

TEST_F(DailyEventMovieTest, BuyingMovesAnEventToTheEndOfTheActiveList) {
  // 600 coins less the fee of 500 leave 100. Neither amount reaches the 100000 that the closed
  // event demands, so it stays restricted throughout.
  profile->GetInventory().SetCoins(600);
  // Each event lands in a list by its attributes: with neither fee nor restriction it is active,
  // an entry fee makes it purchasable and an unmet restriction makes it restricted.
  links.searchResults = {
      pt::RunningEvent("free", {}),
      pt::RunningEvent("paid", {{"_EntryFee", R"({"coins": "500"})"}}),
      pt::RunningEvent("closed", {{"_Restrictions", R"([["coins", ">=", 100000]])"}}),
      pt::RunningEvent("second", {}),
  };
  // Load with a null value starts from an empty state and the Update after it fills the lists from
  // the search results, so links must be filled before that.
  profile->GetDailyEvents().Load(Json::Value());
  profile->GetDailyEvents().Update(16);
  EXPECT_EQ(RunMovie(Program(kDailyMain)),
            "lists, true [free second][paid][closed], 1\n"
            "active bought, false false false false, 2\n"
            "bought, true false [free second paid][][closed], 3\n");
  EXPECT_EQ(profile->GetInventory().GetCoins(), 100) << "the fee is paid once";
}

// describe asks IsValid before it names a board or tournament and prints a dash for one that wraps
// nothing. onFrame takes a changed list length as the sign of a rebuild: 2 kept events against 0
// current ones. It then empties kept, so the lengths match again and the line is traced once.
constexpr const char kEventMain[] = R"(
  static var kept:Array<Dynamic>;
  static function describe(e:Dynamic):String {
    var board:Dynamic = e.GetDailyEventLeaderboard();
    var tournament:Dynamic = e.GetDailyEventTournament();
    return e.GetDailyEventId() + " " + e.GetDailyEventTimeLeft() + "/" + e.GetDailyEventTimeTotal() + " [" +
           e.GetChallengeName() + "][" + e.GetChallengeDescription() + "][" + e.GetChallengeLongDescription() + "][" +
           e.GetDailyEventCategory() + "][" + e.GetBannerImage() + "] " + e.GetCurrentChallengeScore() + " " +
           e.GetRewards().size() + " " + e.GetEntryFee().isNull() + " " + e.GetFailedRestrictions().size() + " " +
           board.IsValid() + " " + (board.IsValid() ? board.GetName() : "-") + " " + tournament.IsValid() + " " + (tournament.IsValid() ? tournament.GetLeaderboardId() : "-");
  }
  static function main() {
    var manager = new DailyEventMgr();
    kept = manager.GetActiveDailyEvents();
    for (i in 0...kept.length) Debug.trace("active", describe(kept[i]), i + 1);
    var closed:Array<Dynamic> = manager.GetRestrictedDailyEvents();
    Debug.trace("restricted", closed[0].GetDailyEventId() + " " + closed[0].GetFailedRestrictions().size(), 10);
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }
  // Once the lists are rebuilt the events the menus kept wrap nothing.
  static function onFrame(event:Dynamic) {
    if (new DailyEventMgr().GetActiveDailyEvents().length == kept.length) return;
    Debug.trace("rebuilt", kept[0].IsValid() + " " + kept[0].GetDailyEventId() + " " + kept.length, 11);
    kept = [];
  }
)";

TEST_F(DailyEventMovieTest, EventsAnswerWhileTheirListsHoldThem) {
  // The stat stands at 2 when the event is taken up and is raised to 5 afterwards, so the
  // challenge score is 5 - 2 = 3: only progress made since then counts.
  profile->SetStat("nearmiss", 2);
  kovo::profile::LiveEvent board = pt::RunningEvent("board", {{"_ChallengeObjective", "nearmiss"},
                                                   {"_bannerImage", "daily.png"},
                                                   {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 4})"},
                                                   {"_RewardBracket2", R"({"coins": 5, "requiredAmount": 9})"}});
  board.hasTournament = true;
  board.tournamentName = "daily_board";
  kovo::profile::LiveEvent ended = pt::RunningEvent("ended", {});
  // The expected times fit a clock at 1000000: 999000 less that leaves -1000, and a start at
  // 900000 gives the total of 99000. An event past its end thus stays in the active list with a
  // negative time left.
  ended.end = 999'000;
  links.searchResults = {board, ended,
                         pt::RunningEvent("closed", {{"_Restrictions", R"([["coins", ">=", 100000]])"}})};
  profile->GetDailyEvents().Load(Json::Value());
  profile->GetDailyEvents().Update(16);
  profile->SetStat("nearmiss", 5);

  auto menu = OpenMovie(Program(kEventMain));
  ASSERT_NE(menu, nullptr) << failure;
  // Loading the null state again empties the lists while the movie still holds wrappers for their
  // events; the next frame asks one of them.
  profile->GetDailyEvents().Load(Json::Value());
  menu->Update(34);
  EXPECT_EQ(Traces(),
            "active, board 100000/200000 [Event board][About board][][dailyChallengeEvent_DE][daily.png] 3 2 true 0 "
            "true daily_board true daily_board, 1\n"
            "active, ended -1000/99000 [Event ended][About ended][][dailyChallengeEvent_DE][] 0 0 true 0 false - false -, 2\n"
            "restricted, closed 1, 10\n"
            "rebuilt, false null 2, 11\n");
  menu.reset();
}

// Every call hands out a new object of the event's board, and all of them share one count on it.
constexpr const char kEventBoardMain[] = R"(
  static function main() {
    var event:Dynamic = new DailyEventMgr().GetActiveDailyEvents()[0];
    var first:Dynamic = event.GetDailyEventLeaderboard();
    var second:Dynamic = event.GetDailyEventLeaderboard();
    var again:Dynamic = new DailyEventMgr().GetActiveDailyEvents()[0].GetDailyEventLeaderboard();
    Debug.trace("boards", first.GetName() + " " + second.GetName() + " " + again.GetName(), 1);
  }
)";

TEST_F(DailyEventMovieTest, TheEventsBoardIsTakenOnceForAllItsObjects) {
  kovo::profile::LiveEvent board = pt::RunningEvent("board", {{"_ChallengeObjective", "nearmiss"}});
  board.hasTournament = true;
  board.tournamentName = "daily_board";
  links.searchResults = {board};
  profile->GetDailyEvents().Load(Json::Value());
  profile->GetDailyEvents().Update(16);

  auto menu = OpenMovie(Program(kEventBoardMain));
  ASSERT_NE(menu, nullptr) << failure;
  EXPECT_EQ(Traces(), "boards, daily_board daily_board daily_board, 1\n");
  const auto& shared = boards.GetGlobalBoards();
  ASSERT_EQ(shared.count("daily_board"), 1u);
  // The count is read while the movie is still open, so the 1 is not the result of its teardown
  // giving other counts back.
  EXPECT_EQ(shared.at("daily_board").at(socialframework::Leaderboard::SORT_TYPE_DESC).refCount, 1);
  menu.reset();
}

}  // namespace
