// "QF.Game"."Mission", "Objective", "NPC" and "MapArea": the records behind the map screens.
// Rewards come from the configuration's "questReward" entry of the mission, read at each call.

#include <set>
#include <string>

#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/missions/mission_modes.h"
#include "game/missions/quest_manager.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/race/quest_link.h"
#include "game/ui/car_numbers.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"

namespace kovo::bindings {

namespace {

using socialframework::Leaderboard;
using socialframework::LeaderboardManager;

// Any of these four lookups can give null, so the getters below test the pointer before reading
// through it. The record is looked up again on each call and not kept between calls, because the
// script object may outlive the quest data it points to.
Quest* ThisMission(const flinta::FunctionCall& call) { return RecordOf<Quest>(call.thisObject, kClassMissionObject); }
QuestObjective* ThisObjective(const flinta::FunctionCall& call) {
  return RecordOf<QuestObjective>(call.thisObject, kClassObjectiveObject);
}
QuestNpc* ThisNpc(const flinta::FunctionCall& call) { return RecordOf<QuestNpc>(call.thisObject, kClassNpcObject); }
MapArea* ThisArea(const flinta::FunctionCall& call) { return RecordOf<MapArea>(call.thisObject, kClassMapAreaObject); }

// These are the allocation hooks handed to the script classes. The class id given here has to be
// the one used by the lookups above and by MakeRecordObject, since a record is bound and found
// only on an object that answers to that id.
flinta::ASObject* NewMission(flinta::Player* player) { return new RecordObject(player, kClassMissionObject); }
flinta::ASObject* NewObjective(flinta::Player* player) { return new RecordObject(player, kClassObjectiveObject); }
flinta::ASObject* NewNpc(flinta::Player* player) { return new RecordObject(player, kClassNpcObject); }
flinta::ASObject* NewMapArea(flinta::Player* player) { return new RecordObject(player, kClassMapAreaObject); }

// Makes a name usable in an image file name. Only spaces change, and case and other characters
// stay: "Street King X" becomes "Street_King_X".
std::string Underscored(const String& name) {
  std::string text = name.ToStdString();
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

// --- Mission: costs and rewards ---

const Json::Value& RewardEntry(const Quest& quest) {
  // Member answers a null value for a missing key, so the chain needs no tests and a mission
  // without an entry reads as having no rewards. The result refers into the configuration tree and
  // is meant for use within the current call.
  return Member(Member(OnlineGameConfig::GetRoot(), "questReward"), quest.questId.c_str());
}

// The star entry of the level given by the first argument (default 1); null for another level.
const Json::Value& StarEntry(const flinta::FunctionCall& call, const Quest& quest) {
  // Static because it is returned by reference; a local value would be gone by the time the caller
  // reads it.
  static const Json::Value kNull;
  const int stars = call.argCount > 0 ? call.arg(0).toInt() : 1;
  // The range check also guards the array index below: 2 picks keys[1], "star2", while 0 or 4 end
  // here and read as 0 further up.
  if (stars < 1 || stars > 3) return kNull;
  const char* keys[] = {"star1", "star2", "star3"};
  return Member(RewardEntry(quest), keys[stars - 1]);
}

void SetNumber(const flinta::FunctionCall& call, double value) { call.result->setNumber(value); }
void SetText(const flinta::FunctionCall& call, const std::string& text) { call.result->setString(text.c_str()); }

// The shared path of the numeric mission getters: find the record, let read take one value from
// it, and answer 0 when there is no record. A script can't tell that 0 from a real one, which is
// what IsValid is for.
template <typename Read>
void MissionNumber(const flinta::FunctionCall& call, Read read) {
  const Quest* quest = ThisMission(call);
  SetNumber(call, quest != nullptr ? read(*quest) : 0.0);
}

// Truncate cuts toward zero, so a cost of 99.9 is given as 99, and NaN becomes 0.
void GetCostCoins(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return Truncate(q.freemiumCost); }); }
void GetCostCash(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return Truncate(q.premiumCost); }); }
void GetCostEnergy(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return Truncate(q.energyCost); }); }

// Reads one number of a star entry, with the level taken from the script's first argument. A
// missing mission, an unknown level, an absent key and a value that is not a number all end as 0.
void StarNumber(const flinta::FunctionCall& call, const char* key) {
  const Quest* quest = ThisMission(call);
  SetNumber(call, quest != nullptr ? Truncate(NumberOf(Member(StarEntry(call, *quest), key))) : 0);
}
// The script names and the configuration keys differ: coins are "softCurrency", cash is
// "hardCurrency" and experience is "leaguePoints".
void GetCoinsReward(const flinta::FunctionCall& call) { StarNumber(call, "softCurrency"); }
void GetCashReward(const flinta::FunctionCall& call) { StarNumber(call, "hardCurrency"); }
void GetExperienceReward(const flinta::FunctionCall& call) { StarNumber(call, "leaguePoints"); }

// A text of the configuration as an identifier: words joined, the first lower case, every later
// word starting upper case ("Nitro Boost" is "nitroBoost").
std::string LowerCamelId(const std::string& text) {
  std::string id;
  bool upper = false;
  for (char c : text) {
    if (c == ' ' || c == '_' || c == '-') {
      // Separators are dropped, and a run of them counts as one. Before the first letter they
      // raise nothing, so "_nitro boost" still gives "nitroBoost".
      upper = !id.empty();
      continue;
    }
    if (id.empty()) {
      // Only the first character is lowered. Capitals further on stay as they are, so "NITRO
      // boost" gives "nITROBoost".
      id += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      // The range tests cover plain ASCII letters; other bytes are copied unchanged.
      id += static_cast<char>(upper && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // Whatever character follows the separator uses up the mark, even a digit: "nitro 2x" gives
    // "nitro2x", not "nitro2X".
    upper = false;
  }
  return id;
}

// The result type depends on the case: the number 0 without a mission, otherwise a text, which is
// empty when the star entry has no "boosts" text.
void GetBoostsReward(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  if (quest == nullptr) {
    SetNumber(call, 0);
    return;
  }
  const Json::Value& boosts = Member(StarEntry(call, *quest), "boosts");
  SetText(call, boosts.isString() ? LowerCamelId(boosts.asString()) : std::string());
}

// Unlike StarNumber this takes no level: "fixedReward" sits beside the star entries, so a script
// argument has no effect here.
void FixedNumber(const flinta::FunctionCall& call, const char* key) {
  const Quest* quest = ThisMission(call);
  SetNumber(call, quest != nullptr ? Truncate(NumberOf(Member(Member(RewardEntry(*quest), "fixedReward"), key))) : 0);
}
void GetCoinsFixedReward(const flinta::FunctionCall& call) { FixedNumber(call, "softCurrency"); }
void GetExperienceFixedReward(const flinta::FunctionCall& call) { FixedNumber(call, "leaguePoints"); }

// Police power and the score limits for two and three stars come from this one block of the
// mission's reward entry. A missing key reads as 0.
float ObjectivesNumber(const Quest& quest, const char* key) {
  return NumberOf(Member(Member(RewardEntry(quest), "objectives"), key));
}

void GetPolicePower(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  // Passed on without Truncate, so a fraction such as 1.5 reaches the script.
  SetNumber(call, quest != nullptr ? ObjectivesNumber(*quest, "policePower") : 0.0f);
}

// --- Mission: identity and progress ---

void GetQuestTitle(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  // MissionTitle also fills in the amounts of the mission's first objective, so this is finished
  // text and not a text id.
  SetText(call, quest != nullptr ? MissionTitle(*quest) : std::string());
}

void GetQuestId(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  SetText(call, quest != nullptr ? quest->questId.ToStdString() : std::string());
}

void GetTierLvl(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return double(q.tierLv); }); }
void GetType(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return double(q.type); }); }

// The score is kept by the quest manager under the quest id, not in the record, so both the record
// and the manager are needed; 0 if either is missing.
void GetBestScore(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  QuestManager* quests = Quests();
  SetNumber(call, quest != nullptr && quests != nullptr ? Truncate(quests->GetBestScore(quest->questId)) : 0);
}

void GetBestStars(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  QuestManager* quests = Quests();
  SetNumber(call, quest != nullptr && quests != nullptr ? quests->GetBestStars(quest->questId) : 0);
}

void MissionIsCompleted(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  call.result->setBool(quest != nullptr &&
                       (quest->state == Quest::kStateFailed || quest->state == Quest::kStateCompleted));
}

// Most getters answer a missing record with 0 or an empty text. This call lets a script tell that
// apart from a real value.
void MissionIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisMission(call) != nullptr); }

void GetDescription(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  SetText(call, quest != nullptr ? LocalText(quest->description) : std::string());
}

void GetMetersForBoss(const flinta::FunctionCall& call) {
  MissionNumber(call, [](const Quest& q) { return Truncate(q.metersForBoss); });
}

void MissionGetEntryPoint(const flinta::FunctionCall& call) {
  Quest* quest = ThisMission(call);
  // Without a mission the result is not touched, so the script sees whatever the caller put there
  // beforehand.
  if (quest != nullptr) SetEntryPointResult(call, quest->entryPoint);
}

void GetDifficulty(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  if (quest != nullptr) SetNumber(call, GetQuestDifficulty(quest));
}

// --- Mission: lists, cars and rules ---

void GetObjectives(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  // The array is made before this test, so a missing mission gives an empty list rather than null
  // and scripts can loop over it directly.
  if (Quest* quest = ThisMission(call)) {
    // The loop has to go by reference: the script object keeps the address of the objective inside
    // the mission's own list, and the address of a loop copy would be dead after one round.
    for (QuestObjective& objective : quest->objectives) {
      flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(player, "Objective", kClassObjectiveObject, &objective);
      // An objective whose script object can't be made is left out, so the list can be shorter
      // than the mission's own and its indexes need not match.
      if (object != nullptr) list->push(flinta::ASValue(object.get()));
    }
  }
  call.result->setObject(list.get());
}

void GetNpcs(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  if (Quest* quest = ThisMission(call)) {
    // As with the objectives, the script objects borrow the address of the mission's own entries,
    // hence the reference.
    for (QuestNpc& npc : quest->npcs) {
      flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(player, "NPC", kClassNpcObject, &npc);
      if (object != nullptr) list->push(flinta::ASValue(object.get()));
    }
  }
  call.result->setObject(list.get());
}

// The text counterpart of MissionNumber, with an empty text when there is no record.
template <typename Read>
void MissionText(const flinta::FunctionCall& call, Read read) {
  const Quest* quest = ThisMission(call);
  SetText(call, quest != nullptr ? read(*quest).ToStdString() : std::string());
}

void GetUnlockedCar(const flinta::FunctionCall& call) { MissionText(call, [](const Quest& q) { return q.carUnlock; }); }

// True only when the mission names a car and the configuration's "cars" section has an object
// under that exact name. The lookup uses the name with its spaces, while the image paths below use
// the underscored form.
void HasUnlockedCar(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  call.result->setBool(quest != nullptr && !quest->carUnlock.IsEmpty() &&
                       Member(Member(OnlineGameConfig::GetRoot(), "cars"), quest->carUnlock.c_str()).isObject());
}

void GetUnlockedCarThumbnailPath(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  // A car "Street King" gives "thumb_Street_King.png". The name is not checked here, so a mission
  // with no car to unlock gives "thumb_.png"; HasUnlockedCar tells the two apart.
  if (quest != nullptr) SetText(call, "thumb_" + Underscored(quest->carUnlock) + ".png");
}

void GetUnlockedCarLogoPath(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  // Built like the thumbnail path with another prefix; without a mission the result is left
  // untouched.
  if (quest != nullptr) SetText(call, "logo_" + Underscored(quest->carUnlock) + ".png");
}

void GetCarTryName(const flinta::FunctionCall& call) { MissionText(call, [](const Quest& q) { return q.carTry; }); }
void GetCarRestrictedName(const flinta::FunctionCall& call) { MissionText(call, [](const Quest& q) { return q.carRes; }); }
void GetBrandRestrictedName(const flinta::FunctionCall& call) {
  MissionText(call, [](const Quest& q) { return q.brandRes; });
}
// The six upgrade values go to the script as stored, without the truncation applied to the costs.
void GetUpgradeEngine(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return q.engine; }); }
void GetUpgradeTanker(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return q.tanker; }); }
void GetUpgradeTransmission(const flinta::FunctionCall& call) {
  MissionNumber(call, [](const Quest& q) { return q.transmission; });
}
void GetUpgradeWheels(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return q.wheels; }); }
void GetUpgradeTurbo(const flinta::FunctionCall& call) { MissionNumber(call, [](const Quest& q) { return q.turbo; }); }
void GetUpgradeElectricSystem(const flinta::FunctionCall& call) {
  MissionNumber(call, [](const Quest& q) { return q.electricSystem; });
}

// --- Mission: leaderboards and stars ---

// The mission's friends board, shared through the leaderboard manager: the new wrapper holds one
// count on it and gives it back when collected. Null with no record or no leaderboard manager.
void GetFriendsLeaderboard(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  LeaderboardManager* boards = LeaderboardManager::GetInstance();
  // Null is set first, so each early return below answers null without setting it again.
  call.result->setObject(nullptr);
  if (quest == nullptr || boards == nullptr) return;
  // Without the class no wrapper would give the count back, so none is taken.
  if (FindNativeClass(CallPlayer(call), kSocialPackage, "FriendsLeaderboard") == nullptr) return;
  // This call takes the count, and ReturnSocial hands it to the wrapper. Nothing may return
  // between the two lines, or the count would never be given back.
  Leaderboard* board = boards->GetFriendsLeaderboard(quest->questId.ToStdString(), Leaderboard::SORT_TYPE_DESC);
  ReturnSocial(call, "FriendsLeaderboard", {board}, true);
}

// Today's board of the mission among the shared friends boards, borrowed (the wrapper answers as
// empty once the manager deletes it); null when there is none.
void GetWorldLeaderboard(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  LeaderboardManager* boards = LeaderboardManager::GetInstance();
  QuestManager* quests = Quests();
  call.result->setObject(nullptr);
  if (quest == nullptr || boards == nullptr || quests == nullptr) return;
  // The board is only looked up, not created or counted, under the mission's key for the day. That
  // is why ReturnSocial is called without the final true used for the friends board.
  Leaderboard* board = boards->FindFriendsLeaderboard(quests->GetQuestDailyKey(*quest), Leaderboard::SORT_TYPE_DESC);
  if (board != nullptr) ReturnSocial(call, "Leaderboard", {board});
}

// Turns a score into stars. The answers are 1 without a record, 0 for a mission the profile does
// not hold as completed, and otherwise 1 to 3.
void GetStarsFromScore(const flinta::FunctionCall& call) {
  const Quest* quest = ThisMission(call);
  if (quest == nullptr) {
    SetNumber(call, 1);
    return;
  }
  // Completion comes before the score: until the profile has the mission as completed, even a
  // score above both limits gives 0.
  if (!IsCompletedQuest(quest)) {
    SetNumber(call, 0);
    return;
  }
  // The argument is read as an integer, so 4999.9 counts as 4999; a missing argument counts as 0.
  const double score = call.argCount > 0 ? call.arg(0).toInt() : 0;
  // A completed mission has one star, and each limit reached adds one. With limits of 5000 and
  // 8000, a score of 4999 gives 1, 6000 gives 2 and 8000 gives 3, as reaching a limit exactly is
  // enough.
  SetNumber(call, 1 + (score >= ObjectivesNumber(*quest, "objAmount2") ? 1 : 0) +
                      (score >= ObjectivesNumber(*quest, "objAmount3") ? 1 : 0));
}

// The limits are given whether or not the mission is completed, so a screen can show them before
// the first run.
void GetScoreFor2Stars(const flinta::FunctionCall& call) {
  MissionNumber(call, [](const Quest& q) { return Truncate(ObjectivesNumber(q, "objAmount2")); });
}
void GetScoreFor3Stars(const flinta::FunctionCall& call) {
  MissionNumber(call, [](const Quest& q) { return Truncate(ObjectivesNumber(q, "objAmount3")); });
}

// --- NPC ---

void NpcGetName(const flinta::FunctionCall& call) {
  const QuestNpc* npc = ThisNpc(call);
  // The stored name is a text id, so it goes through LocalText to reach the player's language.
  SetText(call, npc != nullptr ? LocalText(npc->name) : std::string());
}
void NpcGetText(const flinta::FunctionCall& call) {
  const QuestNpc* npc = ThisNpc(call);
  SetText(call, npc != nullptr ? LocalText(npc->text) : std::string());
}
void NpcGetImagePath(const flinta::FunctionCall& call) {
  const QuestNpc* npc = ThisNpc(call);
  // The file name comes from the stored id and not from the translated name, so it stays the same
  // in all languages: "Crew Chief" gives "Crew_Chief.png".
  SetText(call, npc != nullptr ? Underscored(npc->name) + ".png" : std::string());
}

// --- Objective ---

template <typename Read>
void ObjectiveNumber(const flinta::FunctionCall& call, Read read) {
  const QuestObjective* objective = ThisObjective(call);
  SetNumber(call, objective != nullptr ? read(*objective) : 0.0);
}
void ObjectiveGetType(const flinta::FunctionCall& call) {
  // The number matches the OBJECTIVE_ constants that CreateObjectiveClass puts on the class.
  ObjectiveNumber(call, [](const QuestObjective& o) { return double(o.type); });
}
void ObjectiveGetAmount(const flinta::FunctionCall& call) { ObjectiveNumber(call, [](const QuestObjective& o) { return o.amount; }); }
void ObjectiveGetTime(const flinta::FunctionCall& call) { ObjectiveNumber(call, [](const QuestObjective& o) { return o.time; }); }
void ObjectiveGetDistance(const flinta::FunctionCall& call) {
  ObjectiveNumber(call, [](const QuestObjective& o) { return o.distance; });
}
void ObjectiveGetText(const flinta::FunctionCall& call) {
  const QuestObjective* objective = ThisObjective(call);
  SetText(call, objective != nullptr ? ObjectiveText(*objective) : std::string());
}

// Speed of the selected car, computed with kUpgradeNone; 0 when there is no garage or no selected
// car.
float SelectedCarTopSpeed() {
  const kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const kovo::cars::CarDefEntity* car = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  return car != nullptr ? kovo::ui::ComputeCarStat(car->GetName(), kovo::ui::kCarStatSpeed, 0, kovo::ui::kUpgradeNone)
                        : 0.0f;
}

void ObjectiveGetAveragePoliceSpeed(const flinta::FunctionCall& call) {
  const QuestObjective* objective = ThisObjective(call);
  if (objective == nullptr) {
    SetNumber(call, 0);
    return;
  }
  // The sign chooses the case: a negative value stands for the selected car's own top speed, 0
  // stays 0, and a positive value is a speed to be scaled by the distances.
  const float s = objective->speedPolice1;
  float v = 0.0f;
  if (s < 0.0f) {
    v = SelectedCarTopSpeed();
  } else if (s > 0.0f) {
    // Mended: an objective without the chase keys divides by 0; its police speed is 0 then.
    const float span = objective->distance + objective->policeDistanceQTELose;
    // The speed is scaled by the objective's share of the whole span. With a speed of 100, a
    // distance of 3000 and a lose distance of 1000 it is 100 * 3000 / 4000 = 75.
    v = span != 0.0f ? s * objective->distance / span : 0.0f;
  }
  // All three cases pass through the same conversion, so the value fits the other speeds shown on
  // screen.
  SetNumber(call, ComputeDisplayedSpeed(v, false));
}

// --- MapArea ---

void AreaGetEntryPoint(const flinta::FunctionCall& call) {
  MapArea* area = ThisArea(call);
  // The entry point is looked up by the name in the first argument. Without an area, null is
  // passed on instead of skipping the call.
  SetEntryPointResult(call, area != nullptr ? QuestManager::FindEntryPoint(area, TextArg(call, 0)) : nullptr);
}

void AreaGetEntryPoints(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  if (MapArea* area = ThisArea(call)) {
    // The area owns its entry points through unique_ptr. The script objects get the bare address
    // and must not free it.
    for (const std::unique_ptr<EntryPoint>& entry : area->entryPoints) {
      flinta::smart_ptr<flinta::ASObject> object =
          MakeRecordObject(player, "EntryPoint", kClassEntryPointObject, entry.get());
      if (object != nullptr) list->push(flinta::ASValue(object.get()));
    }
  }
  call.result->setObject(list.get());
}

// The missions to walk to "Boss Fight" from the Ladder Run entry point; -1 without one.
int32_t MissionsToUnlockBoss(MapArea* area, bool total) {
  EntryPoint* ladder = area != nullptr ? QuestManager::FindEntryPoint(area, String("Ladder Run")) : nullptr;
  if (ladder == nullptr) return -1;
  std::vector<Quest*> chain;
  // WalkChain copes with a null start and with chains that loop, so the list is finite and may be
  // empty, which gives 0.
  WalkChain(total ? ladder->initialQuest : ladder->currentQuest, &chain);
  int32_t count = 0;
  for (Quest* quest : chain) {
    // Tested before counting, so a current mission that is already completed gives 0 missions
    // left.
    if (!total && IsCompletedQuest(quest)) break;
    ++count;
    // The mission that unlocks the boss is itself counted, because the increment comes first.
    if (quest->entryPointUnlocked == "Boss Fight") return count;
  }
  // Reached when no mission walked unlocks "Boss Fight": the answer is then the number of missions
  // counted, not -1.
  return count;
}

void GetNumberOfMissionsToUnlockBoss(const flinta::FunctionCall& call) {
  SetNumber(call, MissionsToUnlockBoss(ThisArea(call), false));
}
void GetTotalNumberOfMissionsToUnlockBoss(const flinta::FunctionCall& call) {
  SetNumber(call, MissionsToUnlockBoss(ThisArea(call), true));
}

// The stars are added up by the quest manager, so a missing manager gives 0 just as a missing area
// does.
void AreaGetStarCount(const flinta::FunctionCall& call) {
  MapArea* area = ThisArea(call);
  QuestManager* quests = Quests();
  SetNumber(call, area != nullptr && quests != nullptr ? quests->GetAreaStars(area) : 0);
}
void AreaGetMaxStarCount(const flinta::FunctionCall& call) {
  MapArea* area = ThisArea(call);
  QuestManager* quests = Quests();
  SetNumber(call, area != nullptr && quests != nullptr ? quests->GetAreaMaxStars(area) : 0);
}

// The parameter none is the answer when there is no area, and each getter picks its own. Blocked
// and never played answer true, so an area without a record looks closed and untouched; the others
// answer false.
template <typename Read>
void AreaBool(const flinta::FunctionCall& call, bool none, Read read) {
  const MapArea* area = ThisArea(call);
  call.result->setBool(area != nullptr ? read(*area) : none);
}
void AreaIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisArea(call) != nullptr); }
void AreaIsBlocked(const flinta::FunctionCall& call) { AreaBool(call, true, [](const MapArea& a) { return a.blocked; }); }
void AreaIsBlockedByDefault(const flinta::FunctionCall& call) {
  // There is no stored flag for this: an area starts blocked exactly when it is not marked as the
  // first one.
  AreaBool(call, false, [](const MapArea& a) { return !a.firstArea; });
}
void AreaUnlockedInLastRace(const flinta::FunctionCall& call) {
  AreaBool(call, false, [](const MapArea& a) { return a.newlyUnlocked; });
}
void AreaNeverPlayed(const flinta::FunctionCall& call) { AreaBool(call, true, [](const MapArea& a) { return a.neverPlayed; }); }
void AreaGetName(const flinta::FunctionCall& call) {
  const MapArea* area = ThisArea(call);
  SetText(call, area != nullptr ? area->areaName.ToStdString() : std::string());
}
void AreaGetTitle(const flinta::FunctionCall& call) {
  const MapArea* area = ThisArea(call);
  SetText(call, area != nullptr ? area->questTitleText.ToStdString() : std::string());
}
void AreaGetTier(const flinta::FunctionCall& call) {
  const MapArea* area = ThisArea(call);
  SetNumber(call, area != nullptr ? area->tierRelated : 0);
}

// One row of a class table: the name scripts call and the function behind it. The trailing
// underscore sets it apart from the function Member, used above to read the configuration.
struct Member_ {
  const char* name;
  flinta::NativeCallback callback;
};

// Creates the class and then adds its methods from the table. The table lives only for the
// duration of the call, so it is used up here and not kept.
flinta::smart_ptr<flinta::ASClass> MakeRecordClass(flinta::Player* player, const char* name, flinta::ASClass::NewOp newOp,
                                                   std::initializer_list<Member_> members) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, name, newOp);
  for (const Member_& member : members) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}

}  // namespace

// Scripts find methods by the quoted names, which can differ from the C++ ones, as "GetQuestID"
// and GetQuestId do. A C++ function can be renamed freely, but changing a quoted name breaks the
// scripts that call it.
flinta::smart_ptr<flinta::ASClass> CreateMissionClass(flinta::Player* player) {
  return MakeRecordClass(player, "Mission", NewMission,
                         {{"GetCostCoins", GetCostCoins},
                          {"GetCostCash", GetCostCash},
                          {"GetCostEnergy", GetCostEnergy},
                          {"GetCoinsReward", GetCoinsReward},
                          {"GetCashReward", GetCashReward},
                          {"GetExperienceReward", GetExperienceReward},
                          {"GetBoostsReward", GetBoostsReward},
                          {"GetCoinsFixedReward", GetCoinsFixedReward},
                          {"GetExperienceFixedReward", GetExperienceFixedReward},
                          {"GetPolicePower", GetPolicePower},
                          {"GetQuestTitle", GetQuestTitle},
                          {"GetQuestID", GetQuestId},
                          {"GetTierLvl", GetTierLvl},
                          {"GetType", GetType},
                          {"GetBestScore", GetBestScore},
                          {"GetBestStars", GetBestStars},
                          {"IsCompleted", MissionIsCompleted},
                          {"IsValid", MissionIsValid},
                          {"GetDescription", GetDescription},
                          {"GetMetersForBoss", GetMetersForBoss},
                          {"GetEntryPoint", MissionGetEntryPoint},
                          {"GetDifficulty", GetDifficulty},
                          {"GetObjectives", GetObjectives},
                          {"GetNPCs", GetNpcs},
                          {"GetUnlockedCar", GetUnlockedCar},
                          {"HasUnlockedCar", HasUnlockedCar},
                          {"GetUnlockedCarThumnailPath", GetUnlockedCarThumbnailPath},
                          {"GetUnlockedCarLogoPath", GetUnlockedCarLogoPath},
                          {"GetCarTryName", GetCarTryName},
                          {"GetCarRestrictedName", GetCarRestrictedName},
                          {"GetBrandRestrictedName", GetBrandRestrictedName},
                          {"GetUpgradeEngineRestricted", GetUpgradeEngine},
                          {"GetUpgradeTankerRestricted", GetUpgradeTanker},
                          {"GetUpgradeTransmissionRestricted", GetUpgradeTransmission},
                          {"GetUpgradeWheelsRestricted", GetUpgradeWheels},
                          {"GetUpgradeTurboRestricted", GetUpgradeTurbo},
                          {"GetUpgradeElectricSystemRestricted", GetUpgradeElectricSystem},
                          {"GetFriendsLeaderboard", GetFriendsLeaderboard},
                          {"GetWorldLeaderboard", GetWorldLeaderboard},
                          {"GetStarsFromScore", GetStarsFromScore},
                          {"GetScoreFor2Stars", GetScoreFor2Stars},
                          {"GetScoreFor3Stars", GetScoreFor3Stars}});
}

// Built without MakeRecordClass because this class carries constants besides its methods.
flinta::smart_ptr<flinta::ASClass> CreateObjectiveClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "Objective", NewObjective);
  // The position is the value: OBJECTIVE_SPEED is 3 and OBJECTIVE_NITRO is 11. A name inserted in
  // the middle would shift all later constants away from the numbers GetType returns.
  static constexpr const char* kTypes[] = {
      "OBJECTIVE_NONE",   "OBJECTIVE_DISTANCE", "OBJECTIVE_BOSS_BEAT",   "OBJECTIVE_SPEED",
      "OBJECTIVE_HIGH_SCORE", "OBJECTIVE_STUNTS", "OBJECTIVE_TIME",     "OBJECTIVE_JUMPS",
      "OBJECTIVE_DESTRUCTION", "OBJECTIVE_ABILITY", "OBJECTIVE_GETAWAY", "OBJECTIVE_NITRO",
  };
  // The bound is the length of kTypes and has to grow with it. The values are stored as doubles,
  // the same number type that GetType answers with.
  for (int type = 0; type < 12; ++type) AddConstant(cls.get(), kTypes[type], flinta::ASValue(static_cast<double>(type)));
  AddMethod(cls.get(), "GetType", ObjectiveGetType);
  AddMethod(cls.get(), "GetAmount", ObjectiveGetAmount);
  AddMethod(cls.get(), "GetText", ObjectiveGetText);
  // "GetText" and "GetDescription" share one callback, so they give the same text.
  AddMethod(cls.get(), "GetDescription", ObjectiveGetText);
  AddMethod(cls.get(), "GetTime", ObjectiveGetTime);
  AddMethod(cls.get(), "GetDistance", ObjectiveGetDistance);
  AddMethod(cls.get(), "GetAveragePoliceSpeed", ObjectiveGetAveragePoliceSpeed);
  return cls;
}

// The class name has to stay the one GetNpcs passes to MakeRecordObject, which finds the class by
// that name; otherwise its list would come out empty.
flinta::smart_ptr<flinta::ASClass> CreateNpcClass(flinta::Player* player) {
  return MakeRecordClass(player, "NPC", NewNpc,
                         {{"GetName", NpcGetName}, {"GetText", NpcGetText}, {"GetImagePath", NpcGetImagePath}});
}

// The callbacks accept a missing area, so scripts may call them in any order and use "IsValid"
// when they need to know whether a record stands behind the object.
flinta::smart_ptr<flinta::ASClass> CreateMapAreaClass(flinta::Player* player) {
  return MakeRecordClass(player, "MapArea", NewMapArea,
                         {{"GetEntryPoint", AreaGetEntryPoint},
                          {"GetEntryPoints", AreaGetEntryPoints},
                          {"GetNumberOfMissionsToUnlockBoss", GetNumberOfMissionsToUnlockBoss},
                          {"GetTotalNumberOfMissionsToUnlockBoss", GetTotalNumberOfMissionsToUnlockBoss},
                          {"GetStarCount", AreaGetStarCount},
                          {"GetMaxStarCount", AreaGetMaxStarCount},
                          {"IsValid", AreaIsValid},
                          {"IsBlocked", AreaIsBlocked},
                          {"IsBlockedByDefault", AreaIsBlockedByDefault},
                          {"UnlockedInLastRace", AreaUnlockedInLastRace},
                          {"NeverPlayed", AreaNeverPlayed},
                          {"GetName", AreaGetName},
                          {"GetTitle", AreaGetTitle},
                          {"GetTier", AreaGetTier}});
}

}  // namespace kovo::bindings
