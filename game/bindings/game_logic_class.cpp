// "QF.Game"."GameLogic": the launch results, the map's areas and default entry point, missions by
// id, tutorials, notifications, the first social connection's rewards, the screens' hooks, the
// display conversions and the upper bar's methods.

#include <cstdlib>

#include "game/app/flash_ui_bridge.h"
#include "game/bindings/class_functions.h"
#include "game/bindings/game_bindings.h"
#include "game/bindings/record_objects.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/race/main_hud.h"
#include "game/race/quest_link.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"

namespace kovo::bindings {

namespace {

// The same upper bar movie is loaded in two places, once under the race HUD and once under the
// main menu; CallUpperBarFunction picks between the two paths.
constexpr const char* kHudUpperBar = "HUD:Main/UpperBar.swf/root/upper_bar";
constexpr const char* kMenuUpperBar = "MainMenu:Main/UpperBar.swf/root/upper_bar";

// Unwraps the mission object in the first argument. A missing argument gives null, and so does an
// object made before the quest manager last rebuilt its records, so callers must test the result
// before they use the quest.
Quest* MissionArg(const flinta::FunctionCall& call) {
  return call.argCount > 0 ? RecordOf<Quest>(call.arg(0).toObject(), kClassMissionObject) : nullptr;
}

double NumberArg(const flinta::FunctionCall& call, int index) {
  return index < call.argCount ? call.arg(index).toNumber() : 0.0;
}

void GetMapAreas(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  // The array is made before the quest manager is looked up, so without a manager the script still
  // receives an array, just an empty one.
  flinta::smart_ptr<flinta::ASArray> areas = flinta::createArray(player);
  if (QuestManager* quests = Quests()) {
    for (const std::unique_ptr<MapArea>& area : quests->GetMapAreas()) {
      flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(player, "MapArea", kClassMapAreaObject, area.get());
      // An area whose object could not be made is left out, so the array may be shorter than the
      // manager's area list and its positions need not match it.
      if (object != nullptr) areas->push(flinta::ASValue(object.get()));
    }
  }
  call.result->setObject(areas.get());
}

// Looks an area up by its exact name and stops at the first match. With no match or no quest
// manager, null goes on to SetMapAreaResult.
void GetMapArea(const flinta::FunctionCall& call) {
  const String name = TextArg(call, 0);
  MapArea* found = nullptr;
  if (QuestManager* quests = Quests()) {
    for (const std::unique_ptr<MapArea>& area : quests->GetMapAreas()) {
      if (area->areaName == name) {
        found = area.get();
        break;
      }
    }
  }
  SetMapAreaResult(call, found);
}

void LaunchRace(const flinta::FunctionCall& call) {
  Quest* quest = MissionArg(call);
  QuestManager* quests = Quests();
  call.result->setNumber(quest != nullptr && quests != nullptr ? quests->LaunchQuest(quest, 1) : 0);
}

void CanStartRace(const flinta::FunctionCall& call) {
  Quest* quest = MissionArg(call);
  QuestManager* quests = Quests();
  call.result->setNumber(quest != nullptr && quests != nullptr ? quests->CanLaunchQuest(quest) : 0);
}

// True only when a quest and a manager are there and the manager reports the fee as paid; a stale
// mission object therefore answers false and nothing is charged.
void PayRaceFee(const flinta::FunctionCall& call) {
  Quest* quest = MissionArg(call);
  QuestManager* quests = Quests();
  call.result->setBool(quest != nullptr && quests != nullptr && quests->PayQuestFee(quest));
}

// Resolves the quest id stored in the profile's progress to a record of the quest manager. Null
// covers a missing manager, a missing profile and an empty id, and both callers below rely on
// that.
Quest* LastQuestPlayed() {
  QuestManager* quests = Quests();
  kovo::profile::PlayerProfile* profile = Profile();
  if (quests == nullptr || profile == nullptr) return nullptr;
  const String& id = profile->GetQuestProgress().GetCurrentQuest();
  return id.IsEmpty() ? nullptr : quests->FindQuest(id);
}

void GetDefaultEntryPoint(const flinta::FunctionCall& call) {
  Quest* last = LastQuestPlayed();
  // The last quest's entry point is preferred, unless it is the one named "Tutorial" or "Test";
  // those two, like a quest without an entry point, fall through to the search over the areas.
  if (last != nullptr && last->entryPoint != nullptr && !(last->entryPoint->name == "Tutorial") &&
      !(last->entryPoint->name == "Test")) {
    SetEntryPointResult(call, last->entryPoint);
    return;
  }
  MapArea* open = nullptr;
  if (QuestManager* quests = Quests()) {
    for (const std::unique_ptr<MapArea>& area : quests->GetMapAreas()) {
      // There is no break here, so the last unblocked area wins: with areas A and B open and C
      // blocked, B is taken. If all are blocked, open stays null and so does the result.
      if (!area->blocked) open = area.get();
    }
  }
  SetEntryPointResult(call, open != nullptr ? QuestManager::FindEntryPoint(open, String("Ladder Run")) : nullptr);
}

void GetLastQuestPlayed(const flinta::FunctionCall& call) { SetMissionResult(call, LastQuestPlayed()); }

void GetQuestById(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  const String id = TextArg(call, 0);
  SetMissionResult(call, quests != nullptr && !id.IsEmpty() ? quests->FindQuest(id) : nullptr);
}

// Without a tutorial manager the answer is false, while IsFinishedTutorialId below answers true in
// that case.
void IsRunningTutorial(const flinta::FunctionCall& call) {
  const TutorialManager* tutorials = TutorialManager::Get();
  call.result->setBool(tutorials != nullptr && tutorials->IsTutorialRunning());
}

// Without a tutorial manager no tutorial can run, which counts as tutorials switched off.
void IsFinishedTutorialId(const flinta::FunctionCall& call) {
  const String id = TextArg(call, 0);
  kovo::profile::PlayerProfile* profile = Profile();
  const bool done = profile != nullptr && profile->GetQuestProgress().IsCompleted(id);
  const TutorialManager* tutorials = TutorialManager::Get();
  // False is left for one case only: the tutorials are switched on and the profile does not list
  // this id as completed. A missing profile counts as not completed.
  call.result->setBool(done || tutorials == nullptr || !tutorials->IsEnabled());
}

// Returns whether the manager started the tutorial; ExistTutorialId asks only whether it knows the
// id and starts nothing.
void StartTutorialId(const flinta::FunctionCall& call) {
  TutorialManager* tutorials = TutorialManager::Get();
  call.result->setBool(tutorials != nullptr && tutorials->StartTutorial(TextArg(call, 0).ToStdString()));
}

void ExistTutorialId(const flinta::FunctionCall& call) {
  TutorialManager* tutorials = TutorialManager::Get();
  call.result->setBool(tutorials != nullptr && tutorials->HasTutorial(TextArg(call, 0).ToStdString()));
}

void PushNotification(const flinta::FunctionCall& call) {
  // The three texts are held in locals because the bridge takes plain character pointers, which
  // must stay valid for the length of the call.
  const String first = TextArg(call, 0);
  const String second = TextArg(call, 1);
  const String third = TextArg(call, 2);
  FlashUIBridge::Get().PushNotification(first.c_str(), second.c_str(), third.c_str());
}

void EnterMainMenuMap(const flinta::FunctionCall& call) {
  (void)call;
  // The tutorials are told about the map before the cars of the daily and restriction runs are
  // assigned. Each part is skipped on its own when its manager is missing.
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnEnterMainMenuMap();
  if (QuestManager* quests = Quests()) {
    quests->AssignDailyRunCars();
    quests->AssignRestrictionRunCars();
  }
}

// Reads a reward amount that the configuration stores as text: "500" gives 500. A value of another
// JSON type, even the number 500, gives 0, and so does text that does not start with a number.
int32_t RewardNumber(const Json::Value& reward, const char* key) {
  const Json::Value& value = Member(reward, key);
  if (value.isString()) return std::atoi(value.asCString());
  return 0;
}

void GetFacebookConnectRewards(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  const Json::Value& reward = Member(Member(OnlineGameConfig::GetRoot(), "globals"), "firstFacebookConnectReward");
  flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
  // All three members are set whatever the configuration holds, so a script can read cash, coins
  // and xp without testing for them; an absent amount shows as 0.
  for (const char* key : {"cash", "coins", "xp"}) {
    object->setMember(flinta::StringI(flinta::String(key)), flinta::ASValue(static_cast<double>(RewardNumber(reward, key))));
  }
  call.result->setObject(object.get());
}

void OnEnterBuyBoostScreen(const flinta::FunctionCall& call) {
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnEnterBuyBoostScreen(TextArg(call, 0).ToStdString());
}

void ConvertToFakeSpeed(const flinta::FunctionCall& call) {
  // A call without an argument answers 0 directly and does not run the speed conversion on a
  // made-up input.
  if (call.argCount < 1) {
    call.result->setNumber(0.0);
    return;
  }
  call.result->setNumber(ComputeDisplayedSpeed(static_cast<float>(NumberArg(call, 0)), false));
}

void ConvertMetersToYards(const flinta::FunctionCall& call) {
  if (call.argCount < 1) {
    call.result->setNumber(0.0);
    return;
  }
  // One metre is about 1.0936 yards, so 100 becomes about 109.36. The product is formed in double
  // precision and then narrowed to float.
  call.result->setNumber(static_cast<float>(NumberArg(call, 0) * 1.0936132669448853));
}

void CallUpperBarFunction(const flinta::FunctionCall& call) {
  const String method = TextArg(call, 0);
  // A live race HUD decides which bar is meant. The handle is looked up anew on each call, so
  // nothing is kept across a change between race and menu.
  FlashElementHandle bar(MainHud::Get() != nullptr ? kHudUpperBar : kMenuUpperBar);
  // A bar that is not loaded or an empty method name makes the call do nothing. The method is
  // invoked without arguments and its result is dropped.
  if (bar.IsValid() && !method.IsEmpty()) bar.Get().invokeMethod(method.c_str(), nullptr, 0);
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateGameLogicClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "GameLogic");
  // The position in this table is the constant's value: RACE_LAUNCH_OK is 0,
  // LAUNCH_ERROR_NO_ENERGY is 1 and LAUNCH_ERROR_MAX_DAILY_COUNT is 9. Scripts compare these with
  // the numbers from LaunchRace and CanStartRace, so the order must follow the quest manager's
  // codes, and the loop bound of 10 must follow the table's length.
  static constexpr const char* kCodes[] = {
      "RACE_LAUNCH_OK",           "LAUNCH_ERROR_NO_ENERGY",           "LAUNCH_ERROR_NO_CASH",
      "LAUNCH_ERROR_NO_COINS",    "LAUNCH_ERROR_NO_EXACT_CAR",        "LAUNCH_ERROR_NO_EXACT_BRAND",
      "LAUNCH_ERROR_NO_UPGRADE",  "LAUNCH_ERROR_CAR_UNDER_AREA_TIER", "LAUNCH_ERROR_CAR_OVER_AREA_TIER",
      "LAUNCH_ERROR_MAX_DAILY_COUNT",
  };
  for (int code = 0; code < 10; ++code) AddConstant(cls.get(), kCodes[code], flinta::ASValue(static_cast<double>(code)));
  AddMethod(cls.get(), "GetMapAreas", GetMapAreas);
  AddMethod(cls.get(), "GetMapArea", GetMapArea);
  AddMethod(cls.get(), "LaunchRace", LaunchRace);
  AddMethod(cls.get(), "CanStartRace", CanStartRace);
  AddMethod(cls.get(), "PayRaceFee", PayRaceFee);
  AddMethod(cls.get(), "GetDefaultEntryPoint", GetDefaultEntryPoint);
  AddMethod(cls.get(), "GetLastQuestPlayed", GetLastQuestPlayed);
  // The quoted names are what scripts call, and some differ in case from the C++ functions, as
  // "GetQuestByID" does here; renaming a function must leave its string alone.
  AddMethod(cls.get(), "GetQuestByID", GetQuestById);
  AddMethod(cls.get(), "IsRunningTutorial", IsRunningTutorial);
  AddMethod(cls.get(), "IsFinishedTutorialID", IsFinishedTutorialId);
  AddMethod(cls.get(), "StartTutorialID", StartTutorialId);
  AddMethod(cls.get(), "ExistTutorialID", ExistTutorialId);
  AddMethod(cls.get(), "PushNotification", PushNotification);
  AddMethod(cls.get(), "EnterMainMenuMap", EnterMainMenuMap);
  AddMethod(cls.get(), "GetFacebookConnectRewards", GetFacebookConnectRewards);
  AddMethod(cls.get(), "OnEnterBuyBoostScreen", OnEnterBuyBoostScreen);
  AddMethod(cls.get(), "ConvertToFakeSpeed", ConvertToFakeSpeed);
  AddMethod(cls.get(), "ConvertMetersToYards", ConvertMetersToYards);
  AddMethod(cls.get(), "CallUpperBarFunction", CallUpperBarFunction);
  return cls;
}

}  // namespace kovo::bindings
