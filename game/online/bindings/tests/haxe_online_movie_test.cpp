// A movie compiled by Haxe reaches the online packages as the game's menus do: the classes are
// declared as externs of their packages, the movie calls them through a menu and traces every
// result; the host's log is the expected listing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/online/bindings/tests/movie_host.h"
#include "game/online/deferred_releases.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "libs/flinta/tests/temp_folder.h"
#include "social_framework/user_manager.h"

namespace {

// Each pair is a file name, relative to the compile folder, and the Haxe source to put in it. A
// class needs a file of its own name for the compiler to find it, and Debug needs the path of its
// package. The externs produce no code in the movie: @:native names the class that the host must
// supply at run time. Debug is an ordinary class with an empty body, so the lines that Traces()
// returns cannot come from that body. Methods missing here, such as GetRank or ToArray, are
// reached through Dynamic values, which the compiler does not check.
constexpr const char* kExterns[][2] = {
    {"Value.hx",
     "@:native(\"Online.Json.Value\") extern class Value {\n"
     "  public function new();\n"
     "  public static function CreateValueOfType(type:Int):Value;\n"
     "  public function setValue(value:Dynamic):Void;\n"
     "  public function setIntValue(value:Float):Void;\n"
     "  public function setByIndex(key:Dynamic, value:Dynamic):Void;\n"
     "  public function setByStringKey(key:String, value:Dynamic):Void;\n"
     "  public function getByStringKey(key:Dynamic):Value;\n"
     "  public function append(value:Dynamic):Void;\n"
     "  public function asInt():Float;\n"
     "  public function asString():String;\n"
     "  public function isDouble():Bool;\n"
     "  public function isArray():Bool;\n"
     "  public function isObject():Bool;\n"
     "  public function size():Float;\n"
     "  public function asObject():Dynamic;\n"
     "}\n"},
    {"JsonConst.hx", "@:native(\"Online.Json.JsonConst\") extern class JsonConst {\n"
                     "  public static var OBJECT_VALUE:Int;\n}\n"},
    {"CrmAction.hx", "@:native(\"Online.Ostrum.CrmAction\") extern class CrmAction {\n"
                     "  public function new();\n  public static var CRM_ACTION_LAUNCH_URL:Int;\n"
                     "  public function IsValid():Bool;\n}\n"},
    {"CrmManager.hx", "@:native(\"Online.Ostrum.CrmManager\") extern class CrmManager {\n"
                      "  public function new();\n  public function IsValid():Bool;\n}\n"},
    {"SocialFrameworkConst.hx", "@:native(\"Online.SocialFramework.SocialFrameworkConst\") extern class "
                                "SocialFrameworkConst {\n  public static var CLIENT_SNS_TOTAL_SIZE:Int;\n"
                                "  public static var SNS_AVATAR_URL:Int;\n}\n"},
    {"Profile.hx", "@:native(\"Online.SocialFramework.Profile\") extern class Profile {\n"
                   "  public function new();\n  public function IsValid():Bool;\n"
                   "  public function GetLoadStatus():Dynamic;\n}\n"},
    {"Dialog.hx", "@:native(\"Online.Utils.Dialog\") extern class Dialog {\n"
                  "  public function new();\n  public function GetOk():String;\n  public function OnOk():Void;\n}\n"},
    {"Leaderboard.hx", "@:native(\"Online.SocialFramework.Leaderboard\") extern class Leaderboard {\n"
                       "  public function new(name:String, sortType:Int);\n  public static var SORT_TYPE_ASC:Int;\n"
                       "  public function GetName():String;\n  public function IsAscendent():Bool;\n"
                       "  public function LoadRangeFromTop(offset:Int, limit:Int):Dynamic;\n}\n"},
    {"ProfileMaravel.hx", "@:native(\"Online.SocialFramework.ProfileMaravel\") extern class ProfileMaravel {\n"
                          "  public function new(user:Dynamic);\n  public function IsLoaded():Bool;\n"
                          "  public function LoadFromData(name:String, url:String):Void;\n"
                          "  public function GetName():String;\n}\n"},
    {"Storable.hx", "@:native(\"Online.SocialFramework.Storable\") extern class Storable {\n"
                    "  public static var EVENT_SAVED:Int;\n}\n"},
    {"Gift.hx", "@:native(\"Online.SocialFramework.Gift\") extern class Gift {\n"
                "  public function new();\n  public function IsValid():Bool;\n}\n"},
    {"UserManager.hx", "@:native(\"Online.SocialFramework.UserManager\") extern class UserManager {\n"
                       "  public function new();\n  public function IsValid():Bool;\n"
                       "  public function GetPlayer():Dynamic;\n}\n"},
    {"Friends.hx", "@:native(\"Online.SocialFramework.Friends\") extern class Friends {\n"
                   "  public function new();\n  public function IsValid():Bool;\n"
                   "  public function GetFriends():Dynamic;\n}\n"},
    {"FriendsStandardProfile.hx", "@:native(\"Online.SocialFramework.FriendsStandardProfile\") extern class "
                                  "FriendsStandardProfile {\n  public function new();\n"
                                  "  public function IsValid():Bool;\n  public function GetCallbackJson():Dynamic;\n}\n"},
    {"StandardProfile.hx", "@:native(\"Online.SocialFramework.StandardProfile\") extern class StandardProfile {\n"
                           "  public function new();\n  public function IsValid():Bool;\n}\n"},
    {"AvatarMaravel.hx", "@:native(\"Online.SocialFramework.AvatarMaravel\") extern class AvatarMaravel {\n"
                         "  public function new(user:Dynamic, profile:Dynamic);\n  public function IsValid():Bool;\n"
                         "  public function GetLoadStatus():Dynamic;\n  public function GetTexSize():Dynamic;\n}\n"},
    {"zkuic/extensions/Debug.hx",
     "package zkuic.extensions;\nclass Debug {\n"
     "  public static function trace(a:Dynamic, b:Dynamic, c:Dynamic):Void {}\n}\n"},
};

// Each trace is a label and two results, with 0 as a filler where there is only one. The order of
// statements matters, as the whole log is compared with kExpected. Some results are easy to
// misread: a new Value answers true to both isArray and isObject, and a value set to the integer 5
// answers true to isDouble. The array made by CreateValueOfType(6) no longer reports itself as an
// array after setByIndex(0, "a").
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
class Main {
  static function main() {
    var v = new Value();
    Debug.trace("new isArray", v.isArray(), v.isObject());
    v.setIntValue(5);
    Debug.trace("setIntValue", v.isDouble(), v.asInt());
    var a = Value.CreateValueOfType(6);
    a.append(3);
    a.append("x");
    Debug.trace("append", a.size(), a.getByStringKey(1).asString());
    a.setByIndex(0, "a");
    Debug.trace("setByIndex", a.isArray(), a.getByStringKey("").asString());
    var o = Value.CreateValueOfType(JsonConst.OBJECT_VALUE);
    o.setByStringKey("n", 2);
    o.setByStringKey("t", "y");
    var plain:Dynamic = o.asObject();
    Debug.trace("asObject", plain.n, plain.t);
    Debug.trace("CrmAction", CrmAction.CRM_ACTION_LAUNCH_URL, new CrmAction().IsValid());
    Debug.trace("CrmManager", new CrmManager().IsValid(), 0);
    Debug.trace("SocialFrameworkConst", SocialFrameworkConst.CLIENT_SNS_TOTAL_SIZE, SocialFrameworkConst.SNS_AVATAR_URL);
    var p = new Profile();
    Debug.trace("Profile", p.IsValid(), p.GetLoadStatus());
    var board = new Leaderboard("qfUserLB", 2);
    Debug.trace("Leaderboard", board.GetName(), board.IsAscendent());
    var range:Dynamic = board.LoadRangeFromTop(0, 10);
    Debug.trace("LeaderboardRange", range.GetOffset(), range.GetLimit());
    Debug.trace("LeaderboardEntry", range.GetEntryAtPos(-1).GetRank(), Leaderboard.SORT_TYPE_ASC);
    var profile = new ProfileMaravel(4);
    profile.LoadFromData("Kim", "http://a/kim.png");
    Debug.trace("ProfileMaravel", profile.GetName(), profile.IsLoaded());
    Debug.trace("Storable", Storable.EVENT_SAVED, new Gift().IsValid());
    var users = new UserManager();
    Debug.trace("UserManager", users.IsValid(), users.GetPlayer());
    var d = new Dialog();
    d.OnOk();
    Debug.trace("Dialog", d.GetOk(), 0);
  }
}
)";

// One line for each trace of kProgram, in the same order, so a trace added, moved or removed there
// needs the same change here. A missing object shows as "undefined", as with the player of
// UserManager. The board made with sort type 2 is not ascending because SORT_TYPE_ASC is 1, and
// asking its range for position -1 still gives an entry with a rank instead of failing.
constexpr const char kExpected[] =
    "new isArray, true, true\n"
    "setIntValue, true, 5\n"
    "append, 2, x\n"
    "setByIndex, false, a\n"
    "asObject, 2, y\n"
    "CrmAction, 10, false\n"
    "CrmManager, true, 0\n"
    "SocialFrameworkConst, 16, 17\n"
    "Profile, false, undefined\n"
    "Leaderboard, qfUserLB, false\n"
    "LeaderboardRange, 0, 10\n"
    "LeaderboardEntry, 16777215, 1\n"
    "ProfileMaravel, Kim, true\n"
    "Storable, 100, false\n"
    "UserManager, false, undefined\n"
    "Dialog, , 0\n";

// The friends' classes over the social framework's main player, with no online service reached.
constexpr const char kFriendsProgram[] = R"(import zkuic.extensions.Debug;
class Main {
  static function main() {
    var player:Dynamic = new UserManager().GetPlayer();
    var asked:Dynamic = player.GetFriendsStandardProfile();
    Debug.trace("FriendsStandardProfile", asked.IsValid(), asked.GetCallbackJson().isNull());
    asked.GetField("xp");
    Debug.trace("GetField", asked.GetLoadStatus(), asked.GetCallbackJson().isNull());
    var made = new FriendsStandardProfile();
    Debug.trace("new FriendsStandardProfile", made.IsValid(), made.GetCallbackJson());
    var friends:Dynamic = player.GetFriends();
    var all:Dynamic = friends.GetFriends();
    Debug.trace("Friends", friends.IsValid(), all.ToArray().length);
    Debug.trace("two sets", all == friends.GetFriends(), friends.GetPlayingFriends().IsValid());
    var none = new Friends();
    Debug.trace("new Friends", none.IsValid(), none.GetFriends());
    Debug.trace("StandardProfile", player.GetStandardProfile().IsValid(), new StandardProfile().IsValid());
    var avatar = new AvatarMaravel(player, 0);
    Debug.trace("AvatarMaravel", avatar.IsValid(), avatar.GetLoadStatus());
    var numbered = new AvatarMaravel(7, null);
    Debug.trace("AvatarMaravel of a number", numbered.IsValid(), numbered.GetTexSize());
  }
}
)";

// Writes the externs and the program into the folder, has the Haxe compiler build them and leaves
// the result as "online.fws". It returns false if the compiler fails or the result cannot be
// renamed, and the callers then stop with an ASSERT. The program must declare a class Main with a
// static main, since both the file name and the -main option are fixed.
bool Compile(const std::string& folder, const char* program = kProgram) {
  namespace fs = std::filesystem;
  for (const auto& [file, text] : kExterns) {
    // An output stream does not create folders, so "zkuic/extensions" has to exist before Debug.hx
    // is written. For the other files the parent is the compile folder itself, which is already
    // there, and the call does nothing.
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // The compiler, a separate process, therefore finds complete sources; Main.hx is written the
    // same way.
    std::ofstream(folder + "/" + file) << text;
  }
  std::ofstream(folder + "/Main.hx") << program;
  // The redirection belongs to the haxe command and takes effect after the cd, so haxe.log ends up
  // in the compile folder, where the tests' failure messages point. It takes both output and
  // errors. The header sets a stage of 480 by 320 at 30 frames a second with a black background.
  const std::string command = "cd '" + folder + "' && haxe -main Main -swf online.swf -swf-version 11 " +
                              "-swf-header 480:320:30:000000 > haxe.log 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // The menus open a movie's ".fws" file for its ".swf" name.
  std::error_code error;
  // With an error code the rename reports a problem instead of throwing, so a compiler that ends
  // well but leaves no "online.swf" also becomes a plain false.
  fs::rename(folder + "/online.swf", folder + "/online.fws", error);
  return !error;
}

// Gives each test a player started by MovieHost and a folder to compile in. The host is a
// protected base, so the test bodies can call Traces() directly.
class HaxeOnlineMovieTest : public ::testing::Test, protected kovo::online_bindings::test::MovieHost {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp before StartPlayer and keeps the test body from running, but
    // GoogleTest still calls TearDown. StopPlayer is then reached with no player started by this
    // fixture.
    if (!kovo::ui::test::HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    StartPlayer();
  }
  void TearDown() override {
    // The FlashMenu is local to the test body, so it is already destroyed at this point. The
    // player has to stop before the deferred releases are cleared, or objects let go while it
    // stops could be left waiting in the list after the test.
    StopPlayer();
    // The movie's leaderboard was handed to the online layer's deferred deletion.
    kovo::online::DeferredReleases::Get().Clear();
  }
  // GoogleTest builds a new fixture object for each test, so the two programs, which use the same
  // file names, are compiled in separate folders.
  flinta::testing::TempFolder folder;
};

// No socialframework::UserManager is created here, which is why the movie's own UserManager traces
// false and an undefined player. The friends test below covers the case where one exists.
TEST_F(HaxeOnlineMovieTest, AMenusMovieCallsTheOnlinePackages) {
  ASSERT_TRUE(Compile(folder.path())) << "haxe failed; see haxe.log in " << folder.path();
  FlashMenu menu;
  ASSERT_TRUE(menu.Load((folder / "online.swf").c_str()));
  // The log is read only after both updates, by which time the movie's main must have traced all
  // its lines. Read as milliseconds, 34 is just above the 33.3 that one frame lasts at the 30
  // frames a second set in Compile.
  menu.Update(34);
  menu.Update(34);
  EXPECT_EQ(Traces(), kExpected);
}

TEST_F(HaxeOnlineMovieTest, AMenusMovieReachesTheFriendsClasses) {
  // This object gives the movie a main player: without it GetPlayer would return undefined, as in
  // the test above, and every call on the player would come to nothing. It is declared before the
  // menu so that it is destroyed after it and outlives the movie that uses its player.
  socialframework::UserManager users;
  ASSERT_TRUE(Compile(folder.path(), kFriendsProgram)) << "haxe failed; see haxe.log in " << folder.path();
  FlashMenu menu;
  ASSERT_TRUE(menu.Load((folder / "online.swf").c_str()));
  menu.Update(34);
  // The listing also tells wrappers with something behind them from bare ones. The objects reached
  // through the player are valid even with no friends loaded, where the array has length 0, while
  // Friends, StandardProfile and FriendsStandardProfile made with new are not. AvatarMaravel
  // differs: it is valid when made with new, even from the number 7 and a null profile.
  menu.Update(34);
  // Offline the read fails at once (LOAD_ERROR) and leaves the callback JSON null; each call of
  // GetFriends makes a new wrapper of the one set.
  EXPECT_EQ(Traces(),
            "FriendsStandardProfile, true, true\n"
            "GetField, 3, true\n"
            "new FriendsStandardProfile, false, undefined\n"
            "Friends, true, 0\n"
            "two sets, false, true\n"
            "new Friends, false, undefined\n"
            "StandardProfile, true, false\n"
            "AvatarMaravel, true, 0\n"
            "AvatarMaravel of a number, true, 0\n");
}

}  // namespace
