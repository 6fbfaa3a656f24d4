// A menu movie compiled by Haxe uses the words filter, the tracking manager's state files and the
// game constants of "Online.GameSpecific" as the name, profile and options screens do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/online/online_game_config.h"
#include "game/online/tests/word_list_writer.h"
#include "game/online/words_filter.h"
#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/tracking/game_tracking_manager.h"

namespace {

using kovo::online::WordsFilter;
using kovo::online_bindings::test::OnlineMovieTest;

// The third argument of each Debug.trace is the position of its line, 1 to 7, so a mismatch in the
// listing points to the step that went astray. OnEnterSection, OnEnterMissionSection and
// ResetScreenTime return nothing to trace; for them the movie only shows that the script carries
// on to its next trace. The constants are extern variables without a value here, so the numbers in
// the listing come from the host at run time.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.GameSpecific.WordsFilter") extern class WordsFilter {
  public function new();
  public function IsValid():Bool;
  public function ReplaceWords(text:Dynamic, replacement:Dynamic):Dynamic;
  public function ContainsWords(text:Dynamic):Dynamic;
}
@:native("Online.GameSpecific.GameTrackingManager") extern class GameTrackingManager {
  public function new();
  public function IsValid():Bool;
  public function OnEnterSection(section:Int):Void;
  public function OnEnterMissionSection(name:String):Void;
  public function SaveJsonData(file:Dynamic, data:Dynamic):Void;
  public function LoadJsonData(file:Dynamic, data:Dynamic):Void;
}
@:native("Online.GameSpecific.GameSpecificConst") extern class GameSpecificConst {
  public function new();
  public static var TRACKING_RATE_OPTIONS_LATER_:Int;
  public static var TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_MORE_FREE_GAMES_:Int;
  public static var TRACKING_SCREEN_IAP_STORE:Int;
  public static var E_SECTION_CUSTOMIZATION:Int;
  public static function GetGameConfig():Value;
  public static function ResetScreenTime():Void;
}
@:native("Online.Json.Value") extern class Value {
  public function new();
  public function setByStringKey(key:String, value:Dynamic):Void;
  public function getByStringKey(key:Dynamic):Value;
  public function asString():String;
  public function asInt():Float;
  public function size():Float;
}
class Main {
  static function main() {
    var filter = new WordsFilter();
    var twin = new WordsFilter();
    Debug.trace("filter", filter.IsValid() + " " + twin.IsValid(), 1);
    Debug.trace("ContainsWords", filter.ContainsWords("a b.a.d one") + " " + filter.ContainsWords("fine") + " " + filter.ContainsWords(""), 2);
    Debug.trace("ReplaceWords", "[" + filter.ReplaceWords("Bad and BAD, fine", "***") + "] [" + filter.ReplaceWords("", "*") + "]", 3);
    var tracking = new GameTrackingManager();
    Debug.trace("tracking", tracking.IsValid(), 4);
    var state = new Value();
    state.setByStringKey("screen", "shop");
    tracking.SaveJsonData("menu_state.json", state);
    tracking.SaveJsonData("../escaped.json", state);
    tracking.SaveJsonData("no_value.json", null);
    var read = new Value();
    read.setByStringKey("kept", 1);
    tracking.LoadJsonData("missing.json", read);
    var kept = read.getByStringKey("kept").asInt();
    tracking.LoadJsonData("menu_state.json", read);
    Debug.trace("state files", kept + " " + read.getByStringKey("screen").asString() + " " + read.size(), 5);
    tracking.OnEnterSection(GameSpecificConst.E_SECTION_CUSTOMIZATION);
    tracking.OnEnterMissionSection("short");
    Debug.trace("constants", GameSpecificConst.TRACKING_RATE_OPTIONS_LATER_ + " " + GameSpecificConst.TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_MORE_FREE_GAMES_ + " " + GameSpecificConst.TRACKING_SCREEN_IAP_STORE + " " + GameSpecificConst.E_SECTION_CUSTOMIZATION, 6);
    var config = GameSpecificConst.GetGameConfig();
    config.setByStringKey("speed", "changed");
    GameSpecificConst.ResetScreenTime();
    GameSpecificConst.ResetScreenTime();
    Debug.trace("GetGameConfig", GameSpecificConst.GetGameConfig().getByStringKey("speed").asString() + " " + config.getByStringKey("speed").asString(), 7);
  }
}
)";

TEST_F(OnlineMovieTest, TheWordsFilterTrackingStateAndGameConstants) {
  kovo::online::testing::WordListFiles lists;
  // One upper-case entry is enough for every filter check: "Bad" and "BAD" are both replaced, so
  // case does not matter, and "b.a.d" in "a b.a.d one" is found despite its dots. The movie's two
  // filter objects are never given a list, so what they find comes from the one set on the shared
  // instance here.
  lists.files[WordsFilter::DirtyListName("en")] = kovo::online::testing::WordList({"BAD"});
  WordsFilter::GetInstance().SetListSource(lists);
  auto& tracking = kovo::tracking::GameTrackingManager::GetInstance();
  tracking.Reset();
  // The state folder is a subfolder so that "../escaped.json" would land in the test's own folder,
  // where the check further down can look for it.
  std::filesystem::create_directories(folder.File("documents"));
  tracking.Configure(folder.File("documents"), "");
  Json::Value config(Json::objectValue);
  config["speed"] = "fast";
  OnlineGameConfig::SetRoot(config);

  // Everything above has to be in place by now, because the movie reads it as it runs. In the
  // fifth line, loading "missing.json" leaves the value alone, so "kept" is still 1; loading
  // "menu_state.json" then replaces the whole value instead of merging, so "screen" is "shop" and
  // the size is 1, not 2.
  EXPECT_EQ(RunMovie(kProgram),
            "filter, true true, 1\n"
            "ContainsWords, true false false, 2\n"
            "ReplaceWords, [*** and ***, fine] [], 3\n"
            "tracking, true, 4\n"
            "state files, 1 shop 1, 5\n"
            "constants, 117642 167668 111829 16, 6\n"
            "GetGameConfig, fast changed, 7\n");
  EXPECT_EQ(Jq(".", folder.File("documents") + "/menu_state.json"), "{\"screen\":\"shop\"}\n");
  EXPECT_FALSE(std::filesystem::exists(folder.File("escaped.json"))) << "only plain names are written";
  // Saving null writes no file at all, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(folder.File("documents") + "/no_value.json"));
  // The movie set "speed" to "changed" on the value it got from GetGameConfig. That value is its
  // own copy, so neither its second GetGameConfig nor the host's root sees the change.
  EXPECT_EQ(OnlineGameConfig::GetRoot()["speed"].asString(), "fast");

  // The configuration, the tracking manager and the filter outlive this test, so each is put back
  // for the tests that follow. The checks above are EXPECTs, which do not leave the test when they
  // fail, so these lines are still reached.
  OnlineGameConfig::SetRoot(Json::Value());
  tracking.Reset();
  WordsFilter::GetInstance().SetListSource(nullptr);
}

}  // namespace
