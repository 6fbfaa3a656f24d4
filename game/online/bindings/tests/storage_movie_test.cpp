// A menu movie compiled by Haxe uses the storage classes of "Online.MA2" and the reward view of
// "Online.GameStorageSpecific" as the reward screens do: it takes the storage manager from the
// online manager, creates, casts, saves, lists and destroys items over the real storage manager
// of a started online layer, and traces every answer; the reward list's file is then read back
// with jq.

#include <fstream>
#include <string>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/pending_reward_info.h"

namespace {

// The extern classes produce no code; they tell the Haxe compiler which members the native classes
// offer at run time. Parameters typed Dynamic let the movie pass a 5 where an object belongs, and
// results typed Dynamic let undefined reach the trace unchanged. PendingRewardInfo extends
// StorageSerializer so that a reward can call Save and IsValid directly. This text goes in front
// of the movie's main class, because Haxe wants imports ahead of any type.
constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.MA2.OnlineManager") extern class OnlineManager {
  public function new();
  public function IsValid():Bool;
  public function GetStorageManager():StorageManager;
}
@:native("Online.MA2.StorageManager") extern class StorageManager {
  public function new();
  public function IsValid():Bool;
  public function AddFactory(name:Dynamic, factory:Dynamic):Void;
  public function DelFactory(name:String):Void;
  public function LoadAll():Void;
  public function Load(name:String):Void;
  public function IsLoaded(name:String):Bool;
  public function SaveAll():Void;
  public function Save(name:String):Void;
  public function CreateSerializer(name:String):StorageSerializer;
  public function GetItems(name:String):Array<StorageSerializer>;
  public function GetItemsCount(name:String):Dynamic;
  public function DestroySerializer(name:String, item:Dynamic):Bool;
}
@:native("Online.MA2.StorageFactory") extern class StorageFactory {
  public function new();
  public function IsValid():Bool;
}
@:native("Online.MA2.StorageSerializer") extern class StorageSerializer {
  public function new();
  public function IsValid():Bool;
  public function Save():Void;
}
@:native("Online.GameStorageSpecific.PendingRewardInfo") extern class PendingRewardInfo extends StorageSerializer {
  public function new();
  public function CastFromBase(base:Dynamic):PendingRewardInfo;
  public function GetText():Dynamic;
  public function SetText(text:String):Void;
  public function GetValue():Dynamic;
  public function SetValue(text:String):Void;
  public function GetType():Dynamic;
  public function SetType(text:String):Void;
  public function GetEventName():Dynamic;
  public function SetEventName(text:String):Void;
  public function GetLeaderboardRank():Dynamic;
  public function SetLeaderboardRank(text:String):Void;
  public function GetEventCategory():Dynamic;
  public function SetEventCategory(text:String):Void;
  public function GetLeaderboardID():Dynamic;
  public function SetLeaderboardID(text:String):Void;
  public function GetLeaderboardScore():Dynamic;
  public function SetLeaderboardScore(text:String):Void;
  public function GetEventDescription():Dynamic;
  public function SetEventDescription(text:String):Void;
}
)";

// Each row calls members and traces (member, answer, row number). "uiPendingDialogs" is the
// reward list (loads on registration, saves itself), "scores" a list of another kind whose file
// holds one item and is not loaded yet.
constexpr const char kMain[] = R"(class Main {
  static inline var R = "uiPendingDialogs";
  // "undefined" for a result left undefined, so it is told apart from null.
  static function kind(value:Dynamic):String { return untyped __typeof__(value); }
  static function asReward(item:Dynamic):PendingRewardInfo { return new PendingRewardInfo().CastFromBase(item); }
  static function main() {
    var online = new OnlineManager();
    var storage = online.GetStorageManager();
    var twin = online.GetStorageManager();
    Debug.trace("GetStorageManager", online.IsValid() + " " + storage.IsValid() + " " + twin.IsValid() + " " + (storage != twin), 1);
    var empty = new StorageManager();
    Debug.trace("new StorageManager", empty.IsValid() + " " + kind(empty.GetItemsCount(R)), 2);
    Debug.trace("GetItemsCount", storage.GetItemsCount("nope") + " " + storage.GetItemsCount(R), 3);
    Debug.trace("CreateSerializer", storage.CreateSerializer("nope").IsValid(), 4);
    var item = storage.CreateSerializer(R);
    var reward = asReward(item);
    var reward2 = asReward(item);
    reward.SetLeaderboardRank("12");
    reward.SetText("won");
    Debug.trace("CastFromBase", item.IsValid() + " " + reward.IsValid() + " " + (reward2.GetLeaderboardRank() + 1) + " " + reward2.GetText() + "/" + reward2.GetValue() + "/", 5);
    Debug.trace("Save", storage.GetItemsCount(R), 6);
    item.Save();
    item.Save();
    reward2.Save();
    Debug.trace("Save", storage.GetItemsCount(R), 7);
    var fresh = new PendingRewardInfo();
    Debug.trace("new PendingRewardInfo", fresh.IsValid() + " " + kind(fresh.GetText()) + " " + asReward(5).IsValid() + " " + asReward(new StorageSerializer()).IsValid(), 8);
    Debug.trace("IsLoaded", storage.IsLoaded("scores") + " " + storage.GetItemsCount("scores"), 9);
    storage.Load("scores");
    Debug.trace("IsLoaded", storage.IsLoaded("scores") + " " + storage.GetItemsCount("scores"), 10);
    var score = storage.GetItems("scores")[0];
    Debug.trace("CastFromBase", asReward(score).IsValid() + " " + score.IsValid(), 11);
    Debug.trace("DestroySerializer", storage.DestroySerializer("scores", item) + " " + storage.DestroySerializer(R, score) + " " + storage.DestroySerializer(R, 5) + " " + storage.GetItemsCount(R) + " " + storage.GetItemsCount("scores"), 12);
    var listed = storage.GetItems(R);
    Debug.trace("GetItems", listed.length + " " + storage.GetItems("nope").length + " " + asReward(listed[0]).GetLeaderboardRank(), 13);
    Debug.trace("DestroySerializer", storage.DestroySerializer(R, listed[0]) + " " + storage.DestroySerializer(R, listed[0]) + " " + storage.GetItemsCount(R), 14);
    Debug.trace("destroyed", item.IsValid() + " " + reward.IsValid() + " " + kind(reward.GetText()) + " " + listed[0].IsValid(), 15);
    var orphan = storage.CreateSerializer("scores");
    storage.DelFactory("scores");
    orphan.Save();
    Debug.trace("DelFactory", storage.GetItemsCount("scores") + " " + score.IsValid(), 16);
    storage.AddFactory("added", new StorageFactory());
    storage.AddFactory("added", 5);
    Debug.trace("AddFactory", new StorageFactory().IsValid() + " " + storage.GetItemsCount("added"), 17);
    var kept = asReward(storage.CreateSerializer(R));
    kept.SetText("kept");
    kept.SetLeaderboardScore("900");
    kept.Save();
    Debug.trace("kept", storage.GetItemsCount(R), 18);
  }
}
)";

// The rows build on each other, so a changed call shifts later answers. A count of -1 means no
// list has that name, 0 an empty list. In row 5 the rank "12" plus 1 gives "121", so ranks are
// texts, and "won//" shows an unset value as empty. A created item is not listed until saved (row
// 6), and three saves through the item and a view of it list it once (row 7). Row 12 destroys
// nothing: each item is offered to the wrong list, and 5 is no item. Row 14 destroys the item
// once, and row 15 finds every wrapper on it invalid.
constexpr const char kExpected[] =
    "GetStorageManager, true true true true, 1\n"
    "new StorageManager, false undefined, 2\n"
    "GetItemsCount, -1 0, 3\n"
    "CreateSerializer, false, 4\n"
    "CastFromBase, true true 121 won//, 5\n"
    "Save, 0, 6\n"
    "Save, 1, 7\n"
    "new PendingRewardInfo, false undefined false false, 8\n"
    "IsLoaded, false 0, 9\n"
    "IsLoaded, true 1, 10\n"
    "CastFromBase, false true, 11\n"
    "DestroySerializer, false false false 1 1, 12\n"
    "GetItems, 1 0 12, 13\n"
    "DestroySerializer, true false 0, 14\n"
    "destroyed, false false undefined false, 15\n"
    "DelFactory, -1 false, 16\n"
    "AddFactory, false -1, 17\n"
    "kept, 1, 18\n";

// A record of another kind: one number.
class Score : public kovo::online::StorageSerializer {
 public:
  void Clear() override { points = 0; }
  // Refuses a record without an integer "points" and leaves the old number in place, since the
  // assignment comes after the tests. The object test must come first, because JsonCpp does not
  // allow a lookup by name on a text or a number.
  bool FromJson(const Json::Value& value) override {
    if (!value.isObject() || !value["points"].isInt()) return false;
    points = value["points"].asInt();
    return true;
  }
  // Writes the same key that FromJson reads, so a record of 7 points becomes {"points":7} and
  // loads back as 7.
  bool ToJson(Json::Value& value) override {
    value["points"] = points;
    return true;
  }
  int points = 0;
};
// A second kind of list beside the rewards. It lets the movie check that a score cannot be cast to
// a reward, and that an item of one list cannot be destroyed through the other.
class Scores : public kovo::online::StorageFactory {
 public:
  // The name handed to the base is also the name the movie uses and the name of the file the test
  // writes, so the three must stay the same.
  explicit Scores(std::string folder) : StorageFactory("scores", false, true, std::move(folder)) {}
  // Makes a new record for each call and keeps no pointer to it, so its release is up to the
  // caller.
  kovo::online::StorageSerializer* MakeSerializer() override { return new Score; }
};

using StorageMovieTest = kovo::online_bindings::test::OnlineMovieTest;

TEST_F(StorageMovieTest, MenusCreateCastSaveListAndDestroyStoredItems) {
  // The manager of the same online layer that the movie reaches through OnlineManager, so lists
  // added here are visible to the script.
  kovo::online::StorageManager* storage = online_->GetStorageManager();
  ASSERT_NE(storage, nullptr);
  // Must precede the movie, whose first rows already expect the reward list to exist and to be
  // empty.
  ASSERT_TRUE(kovo::online::PendingRewardDialogs::Register(*storage, folder.Path()));
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before anything can load it. Its one record makes the count go from 0 to 1 when the movie
  // calls Load in row 10.
  std::ofstream(folder.File("scores")) << R"({"items": [{"points": 7}]})";
  // Registering the list does not load it: row 9 still expects IsLoaded to be false with a count
  // of 0, although the file is there.
  ASSERT_TRUE(storage->AddFactory("scores", new Scores(folder.Path())));

  // The whole trace is compared at once, so a missing, extra or reordered row fails too. The run
  // also leaves the reward file for the check below: the item "won" was destroyed in row 14, so
  // only "kept" remains, with the score "900" and an empty rank, which the movie never set.
  EXPECT_EQ(RunMovie(std::string(kExterns) + kMain), kExpected);

  // The reward list saves itself: the file holds the one item kept, every key a text.
  EXPECT_EQ(Jq(".items | map([.text, .leaderboardScore, .leaderboardRank])", folder.File("_uiPendingDialogs")),
            "[[\"kept\",\"900\",\"\"]]\n");
}

}  // namespace
