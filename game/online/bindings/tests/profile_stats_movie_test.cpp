// A menu movie compiled by Haxe reads the player's statistics and a friend's through "QF.Profile"
// as the profile and friend comparison screens do: the player's from the real profile (given the
// document a friend would have), the friend's from a copy of that document built by the movie as
// an "Online.Json" Value.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include <json/reader.h>

#include "game/online/achievements.h"
#include "game/online/bindings/profile_classes.h"
#include "game/online/bindings/tests/profile_movie_fixture.h"
#include "game/online/tests/recording_achievement_services.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace {

namespace pt = kovo::profile::testing;
using kovo::profile::LeagueMgr;
using kovo::profile::LiveEvent;

// The statistics both classes read, with the rounding each applies: a negative best score, a top
// speed with a fraction, three nitro kinds, six jump kinds, and three cars of which two share the
// highest counter.
constexpr const char kDocument[] = R"({
  "xp": 1500, "total_playtime": 3600, "_licensePlate": "KOVO 7",
  "_raceStats": {"_bestScore": -5.5, "_bestCombo": 7, "_bestDistance": 1234.9, "_topSpeed": 212.5,
                 "metersCovered": 1000, "metersCoveredNitro": 59, "metersCoveredMaxSpeed": 60,
                 "metersCoveredSliding": 61, "metersCoveredOn2Wheels": 62, "metersCoveredDrifting": 63,
                 "metersCoveredDrafting": 64, "nitroCollected": 1, "nitroFillBig": 2, "nitroFillSmall": 3,
                 "normalJump": 1, "wrongJump": 2, "barrelroll": 3, "_360": 4, "twister": 5, "highflyer": 6,
                 "tunnel": 7, "nearmiss": 8, "trafficCleaner": 9},
  "_socialData": {"hasConnectedToFacebook": true, "successfulFriendInviteCount": 4},
  "inventory": {"leagueRank": 2},
  "_inventoryItemState": {"_currentCarName": "carB", "_currentCar": "carB",
      "cars": {"carA": {"useCounter": 3, "engineUpgradeLvl": 1},
               "carB": {"useCounter": 5, "tankerUpgradeLvl": 2, "transmissionUpgradeLvl": 1},
               "carC": {"useCounter": 5}}},
  "_league": {"currentLeagueEventId": "L1", "currentLeagueEventInitialScore": 1000}
})";

// One FriendProfile object goes through all the friend traces, so a value left over from an
// earlier LoadProfile would show in a later line. Calling LoadProfile with nothing and with 42
// must leave it as fresh. The player's plate is changed only after the statistics are traced, and
// "kovo 8" reads back in capitals. o() takes a flat list of keys and values, so the list must have
// an even length; it nests, because a value may itself be a Value.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.Json.Value") extern class Value {
  public static function CreateValueOfType(type:Int):Value;
  public function setByStringKey(key:String, value:Dynamic):Void;
}
@:native("Online.SocialFramework.Avatar") extern class Avatar {
  public function IsValid():Dynamic;
}
@:native("QF.Profile.PlayerProfile") extern class PlayerProfile {
  public function new();
  public function GetBestScore():Dynamic;
  public function GetBestCombo():Dynamic;
  public function GetBestDistance():Dynamic;
  public function GetTopSpeed():Dynamic;
  public function GetXP():Dynamic;
  public function GetLevel():Dynamic;
  public function GetCurrentCarName():Dynamic;
  public function GetTotalPlaytime():Dynamic;
  public function GetTrafficDestroyed():Dynamic;
  public function GetDistanceTraveled():Dynamic;
  public function GetDistanceTraveledNitro():Dynamic;
  public function GetDistanceTraveledDrafting():Dynamic;
  public function GetNitroCollected():Dynamic;
  public function GetXPForLevel(?level:Dynamic):Dynamic;
  public function GetTrophiesList():Dynamic;
  public function GetLicensePlateName():Dynamic;
  public function SetLicencePlateName(name:Dynamic):Void;
  public function GetTotalJumps():Dynamic;
  public function GetTotalBarrelRoll():Dynamic;
  public function GetTotalTunnel():Dynamic;
  public function GetTotalNearMisses():Dynamic;
  public function GetFavoriteCar():Dynamic;
  public function GetCurrentPlayerName():Dynamic;
  public function HasConnectedToFacebook():Dynamic;
  public function GetSuccessfulFriendInviteCount():Dynamic;
  public function GetPlayerAvatar():Avatar;
  public function GetQuestBestScore(?id:Dynamic):Dynamic;
}
@:native("QF.Profile.FriendProfile") extern class FriendProfile {
  public static var REQUIRED_FRIEND_PROFILE_FIELDS:Dynamic;
  public function new();
  public function LoadProfile(?profile:Dynamic):Void;
  public function GetBestCombo():Dynamic;
  public function GetTopSpeed():Dynamic;
  public function GetXP():Dynamic;
  public function GetCurrentCarName():Dynamic;
  public function GetTotalPlaytime():Dynamic;
  public function GetDistanceTraveled():Dynamic;
  public function GetDistanceTraveledDrafting():Dynamic;
  public function GetNitroCollected():Dynamic;
  public function GetTotalJumps():Dynamic;
  public function GetTotalNearMisses():Dynamic;
  public function GetCarCount():Dynamic;
  public function GetCarUpgradeCount():Dynamic;
  public function GetFavoriteCar():Dynamic;
  public function GetCurrentLeaguePoints():Dynamic;
  public function GetLeagueRank():Dynamic;
  public function HasConnectedToFacebook():Dynamic;
  public function GetSuccessfulFriendInviteCount():Dynamic;
  public function GetLicensePlateName():Dynamic;
  public function GetQuestsCompletedAmount():Dynamic;
}
class Main {
  // The values with their string conversion, separated by spaces.
  static function j(values:Array<Dynamic>):String {
    var text = "";
    for (i in 0...values.length) text += (i == 0 ? "" : " ") + values[i];
    return text;
  }
  // A JSON object of the key and value pairs (values may be Values themselves).
  static function o(pairs:Array<Dynamic>):Value {
    var v = Value.CreateValueOfType(7);
    var i = 0;
    while (i < pairs.length) { v.setByStringKey(pairs[i], pairs[i + 1]); i += 2; }
    return v;
  }
  static function friend(f:FriendProfile):String {
    return j([f.GetBestCombo(), f.GetTopSpeed(), f.GetXP(), "[" + f.GetCurrentCarName() + "]", f.GetTotalPlaytime(),
            f.GetDistanceTraveled(), f.GetDistanceTraveledDrafting(), f.GetNitroCollected(), f.GetTotalJumps(),
            f.GetTotalNearMisses(), f.GetCarCount(), f.GetCarUpgradeCount(), "[" + f.GetFavoriteCar() + "]",
            f.GetCurrentLeaguePoints(), f.GetLeagueRank(), f.HasConnectedToFacebook(),
            f.GetSuccessfulFriendInviteCount(), "[" + f.GetLicensePlateName() + "]", f.GetQuestsCompletedAmount()]);
  }
  static function main() {
    var p = new PlayerProfile();
    Debug.trace("player", j([p.GetBestScore(), p.GetBestCombo(), p.GetBestDistance(), p.GetTopSpeed(), p.GetXP(), p.GetLevel(),
                           "[" + p.GetCurrentCarName() + "]", p.GetTotalPlaytime(), p.GetTrafficDestroyed(),
                           p.GetDistanceTraveled(), p.GetDistanceTraveledNitro(), p.GetDistanceTraveledDrafting(),
                           p.GetNitroCollected(), p.GetTotalJumps(), p.GetTotalBarrelRoll(), p.GetTotalTunnel(),
                           p.GetTotalNearMisses(), "[" + p.GetFavoriteCar() + "]", p.HasConnectedToFacebook(),
                           p.GetSuccessfulFriendInviteCount(), p.GetQuestBestScore("nowhere"), p.GetQuestBestScore()]), 1);
    Debug.trace("levels", p.GetXPForLevel(1) + " " + p.GetXPForLevel() + " " + p.GetXPForLevel(2) + " " + p.GetXPForLevel(-1), 2);
    var trophies:Dynamic = p.GetTrophiesList();
    Debug.trace("social", "[" + p.GetCurrentPlayerName() + "] " + p.GetPlayerAvatar().IsValid() + " " + (trophies == null ? "none" : "list"), 3);
    p.SetLicencePlateName("kovo 8");
    Debug.trace("plate", p.GetLicensePlateName(), 4);
    Debug.trace("fields", FriendProfile.REQUIRED_FRIEND_PROFILE_FIELDS, 5);
    var f = new FriendProfile();
    Debug.trace("fresh", friend(f), 6);
    f.LoadProfile();
    f.LoadProfile(42);
    Debug.trace("ignored", friend(f), 7);
    var stats = o(["_bestCombo", 7, "_topSpeed", 212.5, "metersCovered", 1000, "metersCoveredDrafting", 64,
                   "nitroCollected", 1, "nitroFillBig", 2, "nitroFillSmall", 3, "normalJump", 1, "wrongJump", 2,
                   "barrelroll", 3, "_360", 4, "twister", 5, "highflyer", 6, "nearmiss", 8]);
    var cars = o(["carA", o(["useCounter", 3, "engineUpgradeLvl", 1]),
                  "carB", o(["useCounter", 5, "tankerUpgradeLvl", 2, "transmissionUpgradeLvl", 1]),
                  "carC", o(["useCounter", 5])]);
    f.LoadProfile(o(["xp", 1500, "total_playtime", 3600, "_licensePlate", "KOVO 7", "_raceStats", stats,
                     "_socialData", o(["hasConnectedToFacebook", true, "successfulFriendInviteCount", 4]),
                     "inventory", o(["leagueRank", 2]),
                     "_inventoryItemState", o(["_currentCarName", "carB", "cars", cars]),
                     "_league", o(["currentLeagueEventId", "L1", "currentLeagueEventInitialScore", 1000])]));
    Debug.trace("friend", friend(f), 8);
    f.LoadProfile(o(["xp", 900, "_league", o(["currentLeagueEventId", "L1", "currentLeagueEventInitialScore", 1000])]));
    Debug.trace("below", friend(f), 9);
    f.LoadProfile(o(["xp", 5000, "_league", o(["currentLeagueEventId", "L0", "currentLeagueEventInitialScore", 1000])]));
    Debug.trace("other", friend(f), 10);
  }
}
)";

// Gives the profile fixture a level table and a way to start the player's league. The base
// TearDown clears the configuration root again, so the table does not reach the next test.
class ProfileStatsMovieTest : public kovo::online_bindings::test::ProfileMovieTest {
 protected:
  void SetUp() override {
    ProfileMovieTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it must be asked for again
    // here. In that case the profile was not created and the configuration should stay untouched.
    if (IsSkipped()) return;
    Json::Value root;
    // The index in the list is the level, so GetXPForLevel(1) answers 250. Level 2 has text where
    // a number belongs and answers 0, as do -1 and a call without a level. The player's 1500 XP
    // therefore gives level 1: the malformed entry is not a level that can be reached.
    ASSERT_TRUE(Json::Reader().parse(R"({"levels": [{"xp": 0}, {"xp": 250}, {"xp": "many"}]})", root));
    OnlineGameConfig::SetRoot(root);
  }
  // The player's league runs event "L1".
  void StartLeague() {
    // The league the document restored waits for its event; a search again finds it running.
    links.searchResults = {pt::RunningEvent("L1", {{"_ChallengeObjective", "nearmiss"}})};
    // The search results are set first because the Update that follows the Reset is what looks for
    // the event.
    profile->GetLeague().Reset();
    profile->GetLeague().Update(16);
    // The friend's league points are compared with this event, so a league that is not running
    // would turn the expected 500 into 0.
    ASSERT_EQ(profile->GetLeague().GetState(), LeagueMgr::kRunning);
  }
};

TEST_F(ProfileStatsMovieTest, ThePlayerAndAFriendOfTheSameDocument) {
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(kDocument, document));
  // Must come before StartLeague: the document restores a league record of its own, and
  // StartLeague then resets the league and finds the event running.
  profile->ApplyJson(document);
  StartLeague();
  // The friend's numbers, traced: nitro 1+2+3 = 6, jumps 1+2+3+4+5+6 = 21, three cars, and
  // upgrades 1+2+1 = 4. The stored leagueRank of 2 shows as 3, and a missing one as 1, so the
  // shown rank counts from 1. League points are XP minus the event's initial score, 1500-1000 =
  // 500. In "below" 900-1000 is held at 0, and in "other" the gain of 4000 counts for nothing
  // because the record is of event L0 while the player's is L1.
  EXPECT_EQ(RunMovie(kProgram),
            // The best score below 0 reads 0, the best distance loses its fraction, the top speed
            // keeps it; nitro sums three kinds and the jumps six; of the two cars raced 5 times the
            // first by name is the favourite.
            "player, 0 7 1234 212.5 1500 1 [carB] 3600 9 1000 59 64 6 21 3 7 8 [carB] true 4 0 0, 1\n"
            "levels, 250 0 0 0, 2\n"
            "social, [] false none, 3\n"
            "plate, KOVO 8, 4\n"
            "fields, _raceStats,_questData,xp,_licensePlate,_inventoryItemState._currentCarName,total_playtime,"
            "_inventoryItemState.cars,_league,inventory.leagueRank,_socialData, 5\n"
            // A friend before any profile: zeros, empty texts, false, and league 1.
            "fresh, 0 0 0 [] 0 0 0 0 0 0 0 0 [] 0 1 false 0 [] 0, 6\n"
            "ignored, 0 0 0 [] 0 0 0 0 0 0 0 0 [] 0 1 false 0 [] 0, 7\n"
            // The friend's top speed drops its fraction; 500 points gained in the player's event.
            "friend, 7 212 1500 [carB] 3600 1000 64 6 21 8 3 4 [carB] 500 3 true 4 [KOVO 7] 0, 8\n"
            // A second profile replaces every record; experience below the start gives 0 points.
            "below, 0 0 900 [] 0 0 0 0 0 0 0 0 [] 0 1 false 0 [] 0, 9\n"
            "other, 0 0 5000 [] 0 0 0 0 0 0 0 0 [] 0 1 false 0 [] 0, 10\n");
}

// Without a league event of the player's, no friend has league points, whatever its record says.
TEST_F(ProfileStatsMovieTest, NoLeagueEventGivesNoFriendPoints) {
  // The friend has 5000 XP and no league record, and the test does not call StartLeague, so there
  // is no event id on either side.
  constexpr const char kFriendProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.Json.Value") extern class Value {
  public static function CreateValueOfType(type:Int):Value;
  public function setByStringKey(key:String, value:Dynamic):Void;
}
@:native("QF.Profile.FriendProfile") extern class FriendProfile {
  public function new();
  public function LoadProfile(?profile:Dynamic):Void;
  public function GetCurrentLeaguePoints():Dynamic;
}
class Main {
  static function main() {
    var f = new FriendProfile();
    var v = Value.CreateValueOfType(7);
    v.setByStringKey("xp", 5000);
    f.LoadProfile(v);
    Debug.trace("points", f.GetCurrentLeaguePoints(), 1);
  }
}
)";
  // Two missing event ids must not count as the same event: if they did, the friend would be given
  // 5000-0 = 5000 points here.
  EXPECT_EQ(RunMovie(kFriendProgram), "points, 0, 1\n");
}

// The quest manager's types of the fixture's quests.
class FixedQuestCatalogue : public kovo::profile::QuestCatalogue {
 public:
  // An unknown quest answers false and leaves *type as it was, so a caller may use the text only
  // after true.
  bool FindQuestType(const std::string& questId, std::string* type) override {
    const auto found = types.find(questId);
    if (found == types.end()) return false;
    *type = found->second;
    return true;
  }
  // The remaining answers are constants that let the class be instantiated; the scores by mode
  // depend on the quest types alone.
  std::string GetNextQuest(const std::string&) override { return std::string(); }
  int32_t GetCurrentTier() override { return 1; }
  bool GetGetawayChainStart(std::string*) override { return false; }
  bool HasQuestReward(const std::string&) override { return true; }
  // "Ladder Run" is the type that counts for the getaway scores. The two destruction quests differ
  // only in letter case and must land in the same mode, which the expected total shows. Their
  // types also begin with "Playground", yet they must stay out of the playground scores: with them
  // its total would be 240, not 120.
  std::map<std::string, std::string> types = {{"run1", "Ladder Run"},
                                              {"jump1", "Playground Jump"},
                                              {"crash1", "Playground Destruction"},
                                              {"crash2", "playground destruction"}};
};

// Quest scores by mode: the best of each mode's quests and their sum, both truncated, read alike
// from the player's record and a friend's, with the quest types of the game's catalogue.
TEST_F(ProfileStatsMovieTest, QuestScoresByMode) {
  FixedQuestCatalogue catalogue;
  // The profile is given a plain pointer to a local object, so the catalogue has to be detached
  // before this test returns.
  profile->GetQuestProgress().SetCatalogue(&catalogue);
  Json::Value document;
  // "unknown" has the highest score, 900, so it would stand out in any mode that wrongly took it
  // in. It still counts as a completed quest: the amount is the number of entries, 5, not the sum
  // of their values, 6. The fractions show where truncation happens, as 300.7 must read 300.
  ASSERT_TRUE(Json::Reader().parse(R"({"_questData": {
      "_completedMissions": {"run1": 1, "jump1": 2, "crash1": 1, "crash2": 1, "unknown": 1},
      "_questsBestScore": {"run1": 300.7, "jump1": 120, "crash1": 80, "crash2": 40.5, "unknown": 900},
      "_questsStars": {"run1": 3, "jump1": 2}}})",
                                   document));
  profile->ApplyJson(document);
  // scores() takes its profile as Dynamic, so the same calls are looked up by name at run time on
  // both classes, and the externs need not declare the mode getters. It prints the best scores for
  // destruction, getaway and playground, then the totals in that order, then the completed amount.
  // The friend's record is written out again in the movie and must be kept equal to the JSON
  // document above, or the two lines would differ for that reason alone.
  constexpr const char kQuestProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.Json.Value") extern class Value {
  public static function CreateValueOfType(type:Int):Value;
  public function setByStringKey(key:String, value:Dynamic):Void;
}
@:native("QF.Profile.PlayerProfile") extern class PlayerProfile {
  public function new();
  public function GetQuestBestScore(?id:Dynamic):Dynamic;
}
@:native("QF.Profile.FriendProfile") extern class FriendProfile {
  public function new();
  public function LoadProfile(?profile:Dynamic):Void;
}
class Main {
  static function o(pairs:Array<Dynamic>):Value {
    var v = Value.CreateValueOfType(7);
    var i = 0;
    while (i < pairs.length) { v.setByStringKey(pairs[i], pairs[i + 1]); i += 2; }
    return v;
  }
  // The mode scores both classes answer alike.
  static function scores(profile:Dynamic):String {
    return profile.GetDestructionQuestBestScore() + " " + profile.GetGetawayQuestBestScore() + " " +
           profile.GetPlaygroundQuestBestScore() + " " + profile.GetDestructionQuestTotalScore() + " " +
           profile.GetGetawayQuestTotalScore() + " " + profile.GetPlaygroundQuestTotalScore() + " " +
           profile.GetQuestsCompletedAmount();
  }
  static function main() {
    var p = new PlayerProfile();
    Debug.trace("player", scores(p) + " " + p.GetQuestBestScore("run1") + " " + p.GetQuestBestScore("none"), 1);
    var f = new FriendProfile();
    f.LoadProfile(o(["_questData", o(["_completedMissions", o(["run1", 1, "jump1", 2, "crash1", 1, "crash2", 1, "unknown", 1]),
                                     "_questsBestScore", o(["run1", 300.7, "jump1", 120, "crash1", 80, "crash2", 40.5, "unknown", 900]),
                                     "_questsStars", o(["run1", 3, "jump1", 2])])]));
    Debug.trace("friend", scores(f), 2);
  }
}
)";
  // A quest the catalogue does not know is of no mode.
  EXPECT_EQ(RunMovie(kQuestProgram),
            "player, 80 300 120 120 300 120 5 300 0, 1\n"
            "friend, 80 300 120 120 300 120 5, 2\n");
  // The profile lives on until TearDown, after the local catalogue is gone, so the pointer is
  // taken back here.
  profile->GetQuestProgress().SetCatalogue(nullptr);
}

// The trophies screen: one object per achievement from the first on, its description marked when
// unlocked; a fresh list each call.
TEST_F(ProfileStatsMovieTest, TheTrophiesList) {
  kovo::online::RecordingServices services;
  // The object is not handed to the profile, so the movie's list depends on it being alive while
  // the movie runs; it must stay in scope until the last expectation.
  kovo::online::GameAchievements achievements(services, nullptr);
  achievements.Start();
  services.Answer(-1, {});  // the trophy list fails: unlocks apply
  // Unlocking comes after the list request has been answered, even though that answer is a
  // failure. The number 2 marks the second entry of the list, so these numbers count from 1 while
  // the list is indexed from 0.
  ASSERT_EQ(achievements.Unlock(2, false), 1);
  // Taken after the unlock, so the copy already carries the unlocked mark that the expected text
  // is built from.
  const std::vector<kovo::online::AchievementEntry> list = achievements.GetList();
  // Both the movie and the checks below index entries 0 and 1, so a shorter list has to end the
  // test here.
  ASSERT_GE(list.size(), 2u);
  // The last part of the trace compares a second call's result with the first list. Haxe compares
  // arrays by identity, so true means that each of the two calls built its own array, even though
  // the contents are alike.
  constexpr const char kTrophiesProgram[] = R"(import zkuic.extensions.Debug;
@:native("QF.Profile.PlayerProfile") extern class PlayerProfile {
  public function new();
  public function GetTrophiesList():Array<Dynamic>;
}
class Main {
  static function entry(e:Dynamic):String {
    return e.title + "|" + e.descrip + "|" + e.imagePath + "|" + e.owned;
  }
  static function main() {
    var p = new PlayerProfile();
    var list = p.GetTrophiesList();
    Debug.trace("trophies", list.length + " " + entry(list[0]) + " " + entry(list[1]) + " " + (p.GetTrophiesList() != list), 1);
  }
}
)";
  // Builds the expected text from the native entry in the movie's field order: title, descrip,
  // imagePath, owned. The "_UNLOCKED" suffix goes on the description only, so an unlocked entry
  // differs in two fields from a locked one.
  const auto entry = [](const kovo::online::AchievementEntry& e) {
    return std::string(e.title) + "|" + e.description + (e.unlocked ? "_UNLOCKED" : "") + "|" + e.icon + "|" +
           (e.unlocked ? "true" : "false");
  };
  // One locked and one unlocked entry are needed, otherwise the trace below would cover only one
  // of the two description forms.
  EXPECT_FALSE(list[0].unlocked);
  EXPECT_TRUE(list[1].unlocked);
  // The length comes from the list itself, so adding achievements does not break this expectation
  // as long as the first two remain.
  EXPECT_EQ(RunMovie(kTrophiesProgram),
            "trophies, " + std::to_string(list.size()) + " " + entry(list[0]) + " " + entry(list[1]) + " true, 1\n");
}

// The player's name and avatar are those of the signed-in social-network player: Facebook's
// before Game Center's, and none while neither has signed in.
TEST_F(ProfileStatsMovieTest, TheSignedInNetworkPlayersNameAndAvatar) {
  // The manager has to exist before the movie runs, as the name and avatar are read from its two
  // network players, whose credentials the loop below changes.
  socialframework::UserManager users;
  socialframework::UserSNS* gameCenter = users.GetPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER);
  socialframework::UserSNS* facebook = users.GetPlayerSNS(sociallib::CLIENT_SNS_FACEBOOK);
  // The movie calls IsValid on the avatar without a null check, so GetPlayerAvatar must answer an
  // object even when nobody has signed in; a missing avatar shows as false, not as null.
  constexpr const char kNameProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.SocialFramework.Avatar") extern class Avatar {
  public function IsValid():Dynamic;
}
@:native("QF.Profile.PlayerProfile") extern class PlayerProfile {
  public function new();
  public function GetCurrentPlayerName():Dynamic;
  public function GetPlayerAvatar():Avatar;
}
class Main {
  static function main() {
    var p = new PlayerProfile();
    Debug.trace("name", "[" + p.GetCurrentPlayerName() + "] " + p.GetPlayerAvatar().IsValid(), 1);
  }
}
)";
  // An empty id stands for a network that has not signed in. The rows add one sign-in at a time:
  // nobody, then Game Center alone, then both, where Facebook must win although Game Center is
  // still signed in.
  const struct {
    const char* gameCenterId;
    const char* facebookId;
    socialframework::UserSNS* chosen;
  } kCases[] = {
      {"", "", nullptr},
      {"G:77", "", gameCenter},
      {"G:77", "1234", facebook},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.facebookId);
    // Both credentials are set on each pass, the empty ones too, so a row does not depend on what
    // the row before it left behind.
    gameCenter->SetCredential(c.gameCenterId);
    facebook->SetCredential(c.facebookId);
    // The expected name is asked from the chosen player, not written out, so the movie must show
    // that player's credential text exactly; with nobody chosen it is empty.
    const std::string name = c.chosen != nullptr ? c.chosen->GetCredentialText() : std::string();
    // The network's own name before the colon.
    if (c.chosen == facebook) {
      // rfind with position 0 can match only at the very start, so a result of 0 means that the
      // text begins with "facebook:". This pins the form of the name itself, which the comparison
      // with the movie alone would not do.
      EXPECT_EQ(name.rfind("facebook:", 0), 0u) << name;
    }
    // A signed-in player may still have no avatar, so the expected value follows what the player
    // holds instead of assuming true.
    const bool avatar = c.chosen != nullptr && c.chosen->GetAvatar() != nullptr;
    // The movie runs once per row within a single test, so the lines of the previous run are
    // dropped first; the comparison expects the one line of this run.
    host.lines.clear();
    EXPECT_EQ(RunMovie(kNameProgram), "name, [" + name + "] " + (avatar ? "true" : "false") + ", 1\n");
  }
  // The last row leaves both networks signed in, so they are signed out again before the test
  // ends.
  gameCenter->SetCredential("");
  facebook->SetCredential("");
}

}  // namespace
