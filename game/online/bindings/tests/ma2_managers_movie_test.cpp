// A menu movie compiled by Haxe reaches the online layer's managers through "Online.MA2" as the
// friends, sign-in and lobby screens do: the online manager's getters and flags, the friends
// manager's ids and request cache, the identity decisions; and the answers of objects that wrap
// nothing.

#include <gtest/gtest.h>

#include <string>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/profile/server_timer.h"

namespace {

using kovo::online_bindings::test::OnlineMovieTest;

// Runs Haxe movies against manager objects that the fixture sets up natively, then compares the
// traced lines with a fixed text. This prologue deliberately ends inside class Main, after the
// helper kind; each program continues with main and closes the class, so the two parts must be
// joined in this order. State such as friend ids, flags, the clock and the installed instance is
// set before the movie runs, because main makes its wrappers and reads the answers straight away.
constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  public function new();
  public function IsValid():Bool;
  public function GetFriendsManager():FriendsManager;
  public function GetIdentityManager():IdentityManager;
  public function GetStorageManager():Dynamic;
  public function IsInIdleScreen():Dynamic;
  public function GetCurrentHasInternetConnection():Dynamic;
  public function GetCurrentServerTimeSeconds():Dynamic;
}
@:native("Online.MA2.FriendsManager") extern class FriendsManager {
  public function new();
  public function IsValid():Bool;
  public function GetFriendsIds():Dynamic;
  public function IsDeletingAFriend():Dynamic;
  public function AddFriendRequestToCache(id:String):Void;
  public function HasSentAFriendRequestThisSession(id:String):Dynamic;
}
@:native("Online.MA2.IdentityManager") extern class IdentityManager {
  public function new();
  public function IsValid():Bool;
  public function MergeToCurrentProfile():Void;
  public function SwitchToSNSProfile():Void;
  public function MergeToSNSProfile():Void;
  public function DenyChangeUser():Void;
}
class Main {
  // "undefined" for a result left undefined, so it is told apart from false, 0 and null.
  static function kind(value:Dynamic):String { return untyped __typeof__(value); }
)";

// Each row traces (member, answers, row number).
constexpr const char kStarted[] = R"(  static function main() {
    var fresh = new FriendsManager();
    Debug.trace("new FriendsManager", fresh.IsValid() + " " + kind(fresh.GetFriendsIds()) + " " + kind(fresh.HasSentAFriendRequestThisSession("u7")), 1);
    Debug.trace("new IdentityManager", new IdentityManager().IsValid(), 2);
    var online = new OnlineManager();
    var friends = online.GetFriendsManager();
    Debug.trace("GetFriendsManager", online.IsValid() + " " + friends.IsValid() + " [" + friends.GetFriendsIds() + "] " + friends.IsDeletingAFriend(), 3);
    Debug.trace("HasSentAFriendRequestThisSession", friends.HasSentAFriendRequestThisSession("u7"), 4);
    friends.AddFriendRequestToCache("u7");
    Debug.trace("HasSentAFriendRequestThisSession", friends.HasSentAFriendRequestThisSession("u7") + " " + online.GetFriendsManager().HasSentAFriendRequestThisSession("u7") + " " + friends.HasSentAFriendRequestThisSession("u8"), 5);
    var identity = online.GetIdentityManager();
    identity.DenyChangeUser();
    Debug.trace("GetIdentityManager", identity.IsValid() + " " + (identity != online.GetIdentityManager()), 6);
    Debug.trace("flags", online.IsInIdleScreen() + " " + online.GetCurrentHasInternetConnection() + " " + online.GetCurrentServerTimeSeconds(), 7);
    var storage = online.GetStorageManager();
    Debug.trace("GetStorageManager", storage.IsValid() + " " + (storage != online.GetStorageManager()), 8);
  }
}
)";

// Lines pair with the movie's traces by their last number. Row 3 shows the two ids joined by a
// comma. In row 5 the request added through one wrapper is seen through another, while u8 stays
// unknown. Rows 6 and 8 trace true for "not equal": two calls to the same getter answer two
// different script objects.
constexpr const char kStartedExpected[] =
    "new FriendsManager, false undefined undefined, 1\n"
    "new IdentityManager, false, 2\n"
    "GetFriendsManager, true true [a1,b2] false, 3\n"
    "HasSentAFriendRequestThisSession, false, 4\n"
    "HasSentAFriendRequestThisSession, true true false, 5\n"
    "GetIdentityManager, true true, 6\n"
    "flags, true false 1767225600, 7\n"
    "GetStorageManager, true true, 8\n";

// The live-operation timers' clock at a fixed server time.
class FixedServerClock : public kovo::profile::OfflineServerClock {
 public:
  bool IsServerTimeKnown() override { return true; }
  // The same number appears in row 7 of the expected text, so the two have to change together.
  int64_t GetServerTimeNow() override { return 1767225600; }
};

TEST_F(OnlineMovieTest, TheManagersAnswerThroughTheirWrappers) {
  FixedServerClock clock;
  kovo::profile::ServerClock::Set(&clock);
  friends.ids = {"a1", "b2"};
  online_->SetInIdleScreen(true);
  online_->SetHasInternet(false);
  // Row 6 expects a valid identity wrapper, so the native manager has to exist before the movie
  // asks for it.
  ASSERT_NE(accounts.GetIdentityManager(), nullptr);

  EXPECT_EQ(RunMovie(std::string(kExterns) + kStarted), kStartedExpected);
  // The request made by the script is found in the native manager, so the wrapper passed it on and
  // did not keep it to itself.
  EXPECT_TRUE(accounts.GetFriendsManager()->HasSentAFriendRequestThisSession("u7"));
  // The clock is a local of this test, and the shared pointer to it is cleared before it goes.
  kovo::profile::ServerClock::Set(nullptr);
}

// The friends ids with one friend and with none; an online manager made while the layer is not
// installed stays invalid and answers nothing.
TEST_F(OnlineMovieTest, FriendsIdsAndAnAbsentOnlineManager) {
  struct Case {
    std::vector<std::string> ids;
    bool installed;
    const char* expected;
  };
  // The last case keeps a friend in the list, so its undefined answers come from the absent
  // instance and not from an empty list. With no friends the ids are an empty array, traced as [].
  const Case cases[] = {
      {{"solo"}, true, "ids, true [solo] true, 1\n"},
      {{}, true, "ids, true [] true, 1\n"},
      {{"solo"}, false, "ids, false undefined undefined, 1\n"},
  };
  // When the online manager is invalid, friends is undefined, so the program asks only for its
  // kind and calls nothing on it. Std.string gives both branches of the last choice the same type.
  constexpr const char kProgram[] = R"(  static function main() {
    var online = new OnlineManager();
    var friends = online.GetFriendsManager();
    Debug.trace("ids", online.IsValid() + " " + (online.IsValid() ? "[" + friends.GetFriendsIds() + "]" : kind(friends)) + " " + (online.IsValid() ? Std.string(friends.IsValid()) : kind(online.GetStorageManager())), 1);
  }
}
)";
  for (const Case& test : cases) {
    // The result is put together from all recorded lines, so without this the second case would
    // also contain the first one's trace.
    host.lines.clear();
    friends.ids = test.ids;
    // Set before the movie runs, since the wrapper looks for the instance when main makes it. The
    // fixture keeps ownership; only a raw pointer is handed over.
    kovo::online::OnlineManager::SetInstance(test.installed ? online_.get() : nullptr);
    EXPECT_EQ(RunMovie(std::string(kExterns) + kProgram), test.expected) << test.ids.size() << " " << test.installed;
  }
}

}  // namespace
