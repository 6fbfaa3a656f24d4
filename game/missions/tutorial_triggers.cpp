// The moments at which the tutorial manager starts tutorials, reminders and story sequences, and
// collects the conditions under which the game asks for a rating.

#include <json/value.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/missions/mission_modes.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/ui/car_numbers.h"

namespace {

constexpr const char* kFirstEmptyEnergy = "Tutorial_first_time_empty_energy";
// Used as a progress counter rather than started as a tutorial: OnMainMenuReady increments it
// after showing the rating popup, and OnQuestCompleted checks it.
constexpr const char* kFirstEmptyEnergyReviewDone = "Tutorial_first_time_empty_energy_review_done";
constexpr const char* kSecondEmptyEnergy = "Tutorial_second_time_empty_energy";
// A gate for the upgrade and boost reminders: until IsCompleted reports this name, neither
// OnMainMenuReady nor OnEnterBuyBoostScreen starts one.
constexpr const char* kUpgradeReminderEnabled = "enable_upgrade_car_reminder";
constexpr const char* kBossFight = "Boss Fight";
// FindBestUpgradeUserCanBuy's answer when no upgrade can be bought.
constexpr int32_t kNoUpgrade = 3;
// Quests of this difficulty and above are extreme.
constexpr int32_t kExtremeDifficultyAbove = 3;

// A missing name or a non-object yields the shared null value, so nested lookups can be chained
// without checking each level. The static keeps the returned reference valid after the call.
const Json::Value& Member(const Json::Value& value, const char* name) {
  static const Json::Value kNull;
  return value.isObject() && value.isMember(name) ? value[name] : kNull;
}

// A configured count as an unsigned number: truncated, and clamped to the range rather than
// refused (the JSON reader throws for numbers outside it); anything else is 0.
uint32_t UnsignedOf(const Json::Value& value) {
  if (!value.isNumeric()) return 0;
  const double number = value.asDouble();
  // The negated comparison also turns NaN into 0. The clamp has to come before the cast, because
  // converting an out-of-range double is undefined: 2.9 gives 2, -5 gives 0 and 5e9 gives
  // 4294967295.
  if (!(number > 0.0)) return 0;
  return number >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(number);
}

kovo::profile::PlayerProfile* Profile() { return kovo::profile::PlayerProfile::Get(); }

bool SameIgnoringCase(const kovo::String& text, const char* constant) {
  const std::string_view view = text.View();
  // Equal lengths are required first, which keeps constant[i] within the constant in the loop
  // below.
  if (view.size() != std::strlen(constant)) return false;
  for (size_t i = 0; i < view.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(view[i])) != std::tolower(static_cast<unsigned char>(constant[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Without a profile the answer is 0 and SetStat drops its value, so the triggers can count without
// checking for a profile themselves.
int64_t TutorialManager::GetStat(const char* name) const {
  kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr ? profile->GetStat(name) : 0;
}

void TutorialManager::SetStat(const char* name, int64_t value) {
  if (kovo::profile::PlayerProfile* profile = Profile()) profile->SetStat(name, value);
}

// The format must contain exactly one %d, which receives the tier. Callers treat true as "a
// sequence has started" and stop looking for another.
bool TutorialManager::StartTier(const char* format, int32_t tier) {
  return StartTutorial(kovo::String::Format(format, tier).c_str());
}

// Fills levels in the order engine, gear, nitro, which OnMainMenuReady relies on when it picks a
// reminder. Both outputs are reset first, so a false return (no profile, no selected car, or a car
// that isn't owned) leaves zeros and an empty id.
bool TutorialManager::ReadSelectedCarLevels(int32_t levels[3], std::string* carId) {
  levels[0] = levels[1] = levels[2] = 0;
  carId->clear();
  kovo::profile::PlayerProfile* profile = Profile();
  const kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const kovo::cars::CarDefEntity* selected = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  if (profile == nullptr || selected == nullptr) return false;
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  const kovo::profile::OwnedCar* car = inventory.FindOwnedCar(selected->carName.ToStdString());
  if (car == nullptr) return false;
  *carId = selected->carName.ToStdString();
  // An upgrade whose time has run out is completed before its level is read.
  const std::string name = car->carName;
  for (int32_t kind = 0; kind < 3; ++kind) {
    inventory.UpdateUpgrade(name, kind);
    levels[kind] = car->GetUpgradeLevel(kind);
  }
  return true;
}

// Only raises reviewRequested_; the popup itself waits for OnMainMenuReady, and a failed quest in
// between withdraws the request.
void TutorialManager::OnQuestCompleted(Quest* quest) {
  (void)quest;
  const int64_t count = GetStat(kStatReviewCount);
  const Json::Value& threshold = Member(Member(OnlineGameConfig::GetRoot(), "globals"), kStatReviewCount);
  const uint32_t limit = UnsignedOf(threshold);
  // Compares the count from before this completion. With a limit of 3, counts 0 to 3 pass quietly
  // and the fifth completion, seeing 4, makes the request. A missing limit reads as 0, so the
  // second completion already does.
  if (limit < static_cast<uint32_t>(count)) reviewRequested_ = true;
  SetStat(kStatReviewCount, count + 1);
  // Independent of the limit: once the empty-energy tutorial is completed, each completion
  // requests a rating until the review-done counter is marked.
  if (IsCompleted(kFirstEmptyEnergy) && !IsCompleted(kFirstEmptyEnergyReviewDone)) reviewRequested_ = true;
}

void TutorialManager::OnQuestFailed(Quest* quest) {
  if (!HasActiveTutorials() && quest != nullptr && quest->entryPoint != nullptr &&
      SameIgnoringCase(quest->entryPoint->name, kBossFight)) {
    // A boss without an area is announced with tier 0. Losing to the area's first boss quest
    // selects the plain Fail sequence, losing to a later one Fail_2.
    const int32_t tier = quest->entryPoint->area != nullptr ? quest->entryPoint->area->tierRelated : 0;
    StartTier(quest == quest->entryPoint->initialQuest ? "sequence_Tier_%d_Boss_Fail" : "sequence_Tier_%d_Boss_Fail_2",
              tier);
  }
  // Withdraws a request left by an earlier win, so the rating popup does not follow a defeat. It
  // happens before the early return, whether or not a tutorial is active.
  reviewRequested_ = false;
  if (HasActiveTutorials()) return;
  // The selected car's levels are read, completing an upgrade that ran out during the race.
  int32_t levels[3];
  std::string car;
  ReadSelectedCarLevels(levels, &car);
}

// Tries an empty-energy tutorial, then a reminder after losses, then the rating popup. Without
// normalEntry none of them runs, and a pending rating request is kept for a later entry.
void TutorialManager::OnMainMenuReady(bool normalEntry) {
  if (!HasActiveTutorials() && normalEntry && GetStat(kStatTimesEmptyEnergy) >= 2 && !links_.IsInClan() &&
      !IsCompleted(kSecondEmptyEnergy)) {
    // Restarts the count that OnEnterBuyBoostScreen builds up, which postpones the next boost
    // reminder.
    SetStat(kStatMissionsWithoutPopup, 0);
    StartTutorial(kSecondEmptyEnergy);
  }
  const int64_t races = GetStat(kStatRaceCount);
  const int64_t losses = GetStat(kStatGetawayLosses);
  // Passes at 2, 4, 6 and so on. The losses are reset only when a reminder really starts;
  // otherwise they stay at 2, for example, and later entries try again.
  if (normalEntry && !HasActiveTutorials() && losses != 0 && losses % 2 == 0 && IsCompleted(kUpgradeReminderEnabled)) {
    int32_t levels[3];
    std::string car;
    if (ReadSelectedCarLevels(levels, &car)) {
      const Json::Value& upgrades = Member(Member(Member(OnlineGameConfig::GetRoot(), "cars"), car.c_str()), "upgrades");
      // The number of configured upgrade entries is the highest level. A car missing from the
      // configuration gives 0, so no level is below it and no candidate is added.
      const int32_t limit = static_cast<int32_t>(upgrades.size());
      bool started = false;
      if (kovo::ui::FindBestUpgradeUserCanBuy(kovo::String(car.c_str())) == kNoUpgrade) {
        QuestManager* quests = QuestManager::GetInstance();
        const kovo::String best = kovo::ui::FindBestCarUserCanBuy(quests != nullptr ? quests->GetLastOpenAreaTier() : 0);
        started = best.Length() > 0 && StartTutorial("Tutorial_remember_buy_car");
      } else {
        std::vector<const char*> candidates;
        if (levels[0] < limit) candidates.push_back("Tutorial_reminder_upgrade_engine");
        if (levels[1] < limit) candidates.push_back("Tutorial_reminder_upgrade_gear");
        if (levels[2] < limit) candidates.push_back("Tutorial_reminder_upgrade_nitro");
        if (!candidates.empty()) {
          // The race count rotates through the upgrades still open. With the engine at its limit
          // the candidates are gear and nitro, and 7 races give 7 % 2 = 1, nitro. The empty check
          // above prevents a modulo by zero.
          started = StartTutorial(candidates[static_cast<uint64_t>(races) % candidates.size()]);
        }
      }
      if (started) {
        SetStat(kStatMissionsWithoutPopup, 0);
        SetStat(kStatGetawayLosses, 0);
      }
    }
  }
  if (normalEntry && reviewRequested_) {
    // Cleared before the profile is consulted, so a request is used up even when the profile has
    // reviews disabled.
    reviewRequested_ = false;
    kovo::profile::PlayerProfile* reviewed = Profile();
    if (reviewed != nullptr && reviewed->IsReviewEnabled()) {
      links_.ShowRateThisGame();
      SetStat(kStatReviewCount, 0);
      if (kovo::profile::PlayerProfile* profile = Profile()) {
        profile->GetQuestProgress().IncrementCounter(kovo::String(kFirstEmptyEnergyReviewDone));
      }
    }
  }
}

// The four steps are in order of priority and at most one sequence starts per call: a successful
// start returns, and the loops stop while a tutorial is active.
void TutorialManager::OnEnterMainMenuMap() {
  QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr) return;
  const std::vector<std::unique_ptr<MapArea>>& areas = quests->GetMapAreas();
  // 1. A boss fight open in an area.
  for (size_t i = 0; i < areas.size() && !HasActiveTutorials(); ++i) {
    EntryPoint* boss = QuestManager::FindEntryPoint(areas[i].get(), kovo::String(kBossFight));
    // Tiers count from 1 while areas count from 0, so areas[0] plays the Tier_1 sequence.
    if (boss != nullptr && !areas[i]->blocked && !boss->locked && boss->initialQuest != nullptr &&
        StartTier("sequence_Tier_%d_Boss_Unlocked", static_cast<int32_t>(i + 1))) {
      return;
    }
  }
  // 2. The modes of the first area, newly opened.
  struct Mode {
    const char* entryPoint;
    const char* format;
  };
  static constexpr Mode kModes[] = {
      {"Playground Jump", "sequence_Tier_%d_StuntRun_Introduced"},
      {"Playground Destruction", "sequence_Tier_%d_Destruction_Introduced"},
      {"Restriction Run", "sequence_Tier_%d_Restriction_Introduced"},
      {"World Tournament", "sequence_Tier_%d_Checkpoint_Introduced"},
      {"Daily Run", "sequence_Tier_%d_TestDrive_Introduced"},
  };
  if (!areas.empty()) {
    MapArea* first = areas[0].get();
    for (const Mode& mode : kModes) {
      if (HasActiveTutorials()) break;
      EntryPoint* point = QuestManager::FindEntryPoint(first, kovo::String(mode.entryPoint));
      // Entry points unlocked from the start are skipped, because only a mode that opened later is
      // news to the player. The order of kModes decides which is introduced first.
      if (point != nullptr && !first->blocked && !point->locked && !point->unlockedAtStart &&
          point->initialQuest != nullptr && StartTier(mode.format, 1)) {
        return;
      }
    }
  }
  // 3. The boss introduced and reminded by the area's stars.
  for (size_t i = 0; i < areas.size() && !HasActiveTutorials(); ++i) {
    EntryPoint* boss = QuestManager::FindEntryPoint(areas[i].get(), kovo::String(kBossFight));
    if (boss == nullptr) continue;
    const int32_t tier = static_cast<int32_t>(i + 1);
    const int32_t stars = boss->area != nullptr ? quests->GetAreaStars(boss->area) : 0;
    // The introduction is tried before the reminder. With thresholds 10 and 15 and 16 stars both
    // qualify, but the reminder gets its turn only when the introduction does not start.
    if (stars >= boss->starsForIntro && StartTier("sequence_Tier_%d_Boss_Introduced", tier)) return;
    if (stars >= boss->starsForReminder && StartTier("sequence_Tier_%d_Boss_Reminder", tier)) return;
  }
  // 4. The boss beaten once or more.
  kovo::profile::PlayerProfile* profile = Profile();
  for (size_t i = 0; i < areas.size() && !HasActiveTutorials() && profile != nullptr; ++i) {
    EntryPoint* boss = QuestManager::FindEntryPoint(areas[i].get(), kovo::String(kBossFight));
    if (boss == nullptr) continue;
    // Follows the boss quests from the initial one through questUnlocked for as long as they are
    // completed. The set gives the number beaten and also ends the walk if the chain leads back to
    // a visited quest.
    std::set<const Quest*> counted;
    for (Quest* quest = boss->initialQuest; quest != nullptr && counted.count(quest) == 0 &&
                                            profile->GetQuestProgress().IsCompleted(quest->questId);
         quest = quests->FindQuest(quest->questUnlocked)) {
      counted.insert(quest);
    }
    const int32_t tier = static_cast<int32_t>(i + 1);
    if (!counted.empty() && StartTier("sequence_Tier_%d_Boss_Success", tier)) return;
    // With two beaten quests, Success is still tried first; Success_2 follows only if that one
    // does not start.
    if (counted.size() > 1 && StartTier("sequence_Tier_%d_Boss_Success_2", tier)) return;
  }
}

void TutorialManager::OnEnterBuyBoostScreen(const std::string& questId) {
  QuestManager* quests = QuestManager::GetInstance();
  Quest* quest = quests != nullptr ? quests->FindQuest(kovo::String(questId.c_str())) : nullptr;
  // The comparison is strict: difficulty 4 qualifies, 3 does not.
  if (quest != nullptr && GetQuestDifficulty(quest) > kExtremeDifficultyAbove && IsCompleted(kUpgradeReminderEnabled)) {
    StartTutorial("Tutorial_mission_extreme_difficulty");
  }
  // A visit during an active tutorial, including the one just started above, is not counted.
  if (HasActiveTutorials()) return;
  SetStat(kStatMissionsWithoutPopup, GetStat(kStatMissionsWithoutPopup) + 1);
  // A non-null quest implies a non-null quests, since it was looked up there, so the null check on
  // quest must stay first.
  const bool failedNow = quest != nullptr && quest == quests->GetCurrentQuest() && quest->state == Quest::kStateFailed;
  // The visit was counted just above, so after a reset the fourth visit reaches 4 > 3. A quest
  // that has just failed does not wait for that.
  if (!HasActiveTutorials() && IsCompleted(kUpgradeReminderEnabled) &&
      (static_cast<uint64_t>(GetStat(kStatMissionsWithoutPopup)) > 3 || failedNow)) {
    const uint64_t index = static_cast<uint64_t>(GetStat(kStatRaceCount)) % 3;
    // The count is reset only if the reminder starts; otherwise the next visit tries again.
    if (StartTutorial(boostReminders_[index])) SetStat(kStatMissionsWithoutPopup, 0);
  }
}

void TutorialManager::OnCarBought() {
  kovo::profile::PlayerProfile* profile = Profile();
  // The first car does not count as a purchase to comment on; at least two must be owned.
  if (HasTutorial("Tutorial_bought_car") && profile != nullptr && profile->GetInventory().GetCarCount() > 1) {
    StartTutorial("Tutorial_bought_car");
  }
}

void TutorialManager::OnUpgradeBought() {
  if (HasTutorial("Tutorial_bought_upgrade")) StartTutorial("Tutorial_bought_upgrade");
}
