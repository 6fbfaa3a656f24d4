// The rules of the mission modes outside the run itself: the getaway difficulty, the car a
// "Restriction Run" requires and the car a "Daily Run" lends, the entity libraries of a race and
// of the menus, and the store's offers of a tournament continue and of a skipped wait.

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/missions/mission_modes.h"
#include "game/missions/quest_manager.h"
#include "game/app/camel_case_id.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/ui/car_numbers.h"
#include "game/app/tier_names.h"
#include "libs/oi/offline_store.h"
#include "libs/orlet/random.h"

namespace {

constexpr const char* kMenuCarLibrary = "fordMustangGTFastback";
constexpr const char* kGameplayLibrary = "gameplay";
constexpr uint32_t kCarSeedOffset = 328;
// A restriction draws from the three strongest cars of a list of at least four; a daily car from
// four of a list of at least five.
constexpr size_t kRestrictionMinimum = 4;
constexpr size_t kRestrictionCandidates = 3;
constexpr size_t kDailyMinimum = 5;
// Both candidate counts lie below their minimum, which keeps the iterator arithmetic of the
// assignments further down inside the list.
constexpr size_t kDailyCandidates = 4;
// A slot spanning more chunk numbers than this is damaged data, not a track.
constexpr double kMaxChunksPerSlot = 4096.0;

// A missing key, or a parent that is not an object, yields one shared null value, so lookups nest
// without a check at every level. The result refers into the configuration tree or to that static
// null; it is valid no longer than the tree it came from.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

// Booleans read as 0 or 1; strings, null and containers read as 0, so an absent setting acts as
// zero.
double NumberOf(const Json::Value& value) { return value.isNumeric() || value.isBool() ? value.asDouble() : 0.0; }

// NaN has to be caught first because the clamp would let it through, and casting a value outside
// the int32_t range is undefined. 3e9 becomes 2147483647, -2.9 becomes -2.
int32_t IntOf(double value) {
  if (value != value) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

std::string TextOf(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

// Folds ASCII letters alone, so the result does not depend on the locale. The size test comes
// first because std::equal reads as many characters from the right side as the left one has.
bool SameIgnoringCase(const kovo::String& a, const char* b) {
  const std::string_view left = a.View();
  const std::string_view right(b);
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

EntryPoint* FindNamedEntry(MapArea& area, const char* name) {
  for (const auto& entry : area.entryPoints) {
    if (SameIgnoringCase(entry->name, name)) return entry.get();
  }
  return nullptr;
}

// A car of the configuration: its id (the camel-case form of its "carName") and its entry.
struct ConfiguredCar {
  kovo::String id;
  const Json::Value* entry;
};

// The entry pointers lead into the configuration tree, so the list is built anew for one pass of a
// caller and must not be stored.
std::vector<ConfiguredCar> ConfiguredCars() {
  std::vector<ConfiguredCar> cars;
  const Json::Value& list = Member(OnlineGameConfig::GetRoot(), "cars");
  if (!list.isObject()) return cars;
  for (const Json::Value& car : list) {
    cars.push_back({kovo::String(kovo::ToCamelCaseId(TextOf(Member(car, "carName"))).c_str()), &car});
  }
  return cars;
}

int32_t TierOf(const ConfiguredCar& car) { return kovo::GetTierIndexFromName(TextOf(Member(*car.entry, "tier"))); }

// Sorts ascending, which puts the strongest cars at the tail. std::sort is not stable: cars with
// equal indices have no guaranteed order between them.
void SortByIndex(std::vector<CarChoice>* choices) {
  std::sort(choices->begin(), choices->end(), [](const CarChoice& a, const CarChoice& b) { return a.index < b.index; });
}

// The car at draw modulo n of the candidates shuffled with the seed floor(draw / n) + 328: the same
// for every player with the same draw and car list.
kovo::String DrawCar(std::vector<CarChoice> candidates, uint32_t draw) {
  // The candidates must not be empty, since their count is a divisor. With three of them, draws 3,
  // 4 and 5 share the seed 1 + 328 = 329 and take positions 0, 1 and 2 of the same shuffled list,
  // so consecutive draws go through the whole list before the next seed reorders it.
  const uint32_t count = static_cast<uint32_t>(candidates.size());
  orlet::Random random(draw / count + kCarSeedOffset);
  ShuffleCarChoices(&candidates, random);
  return candidates[draw % count].car;
}

// The player's current car as a configuration id; empty when none is chosen.
kovo::String CurrentCarId(kovo::profile::PlayerProfile* profile) {
  if (profile == nullptr || profile->GetInventory().GetCurrentCarName().empty()) return kovo::String();
  return kovo::String(kovo::ToCamelCaseId(profile->GetInventory().GetCurrentCarName()).c_str());
}

}  // namespace

void ShuffleCarChoices(std::vector<CarChoice>* choices, orlet::Random& random) {
  // Starting at 1 means that an empty list or a single choice draws no number; n choices use n - 1
  // draws. The outcome depends on the incoming order as well as the seed, which is why the callers
  // sort first.
  for (size_t k = 1; k < choices->size(); ++k) {
    const size_t j = random.Next() % (k + 1);
    std::swap((*choices)[k], (*choices)[j]);
  }
}

int32_t GetQuestDifficulty(const Quest* quest) {
  if (quest == nullptr) return 0;
  // The first objective alone decides whether the quest counts as a getaway. The emptiness test
  // has to precede front(), which is undefined on an empty vector.
  if (quest->objectives.empty() || quest->objectives.front().type != QuestObjective::kGetaway) return quest->difficulty;
  const Json::Value& root = OnlineGameConfig::GetRoot();
  const Json::Value& objectives = Member(Member(Member(root, "questReward"), quest->questId.c_str()), "objectives");
  const float police = missions::ToFloat(NumberOf(Member(objectives, "policePower")));
  const float car = kovo::ui::ComputeCarPower(CurrentCarId(kovo::profile::PlayerProfile::Get()), 0, kovo::ui::kUpgradeNone);
  const float margin = car - police;
  const Json::Value& globals = Member(root, "globals");
  int32_t difficulty = 1;
  for (const char* offset : {"difficulty_medium_offset", "difficulty_hard_offset", "difficulty_extreme_offset"}) {
    // A smaller lead over the police passes more thresholds. With offsets of 30, 10 and -10, a car
    // of 100 against police of 95 leaves a margin of 5: it passes 30 and 10 but not -10, which
    // gives difficulty 3.
    if (margin <= missions::ToFloat(NumberOf(Member(globals, offset)))) ++difficulty;
  }
  return difficulty;
}

namespace {
// The quests whose car the modes chose belong to one load of the records.
void ForgetChosenCarsOfOldLoads(std::map<kovo::String, bool>* chosen, uint32_t* generation, uint32_t current) {
  // After a reload, a remembered quest id would make a car that came with the new records look
  // like one chosen by the modes, and it would be overwritten.
  if (*generation == current) return;
  chosen->clear();
  *generation = current;
}
}  // namespace

// The draw is the day of the year in UTC by the profile's clock, so the quests of one chain that
// get a car here share it for the day. Day 10 with three candidates gives the seed 10 / 3 + 328 =
// 331 and position 1. Calling it again on a later day replaces the earlier choice.
void QuestManager::AssignRestrictionRunCars() {
  ForgetChosenCarsOfOldLoads(&chosenCars_, &chosenCarsGeneration_, loadGeneration_);
  const std::time_t now = static_cast<std::time_t>(profile_.Now());
  std::tm date{};
  gmtime_r(&now, &date);
  const uint32_t day = static_cast<uint32_t>(date.tm_yday);
  const std::vector<ConfiguredCar> cars = ConfiguredCars();
  for (size_t i = 0; i < mapAreas_.size(); ++i) {
    EntryPoint* entry = FindNamedEntry(*mapAreas_[i], "Restriction Run");
    if (entry == nullptr) continue;
    std::vector<CarChoice> tierCars, allCars;
    for (const ConfiguredCar& car : cars) {
      const CarChoice choice{IntOf(NumberOf(Member(*car.entry, "index"))), car.id};
      // Areas are paired with tiers by position: the area at index 0 takes cars of tier 1.
      if (TierOf(car) == static_cast<int32_t>(i) + 1) tierCars.push_back(choice);
      allCars.push_back(choice);
    }
    SortByIndex(&tierCars);
    std::vector<CarChoice> candidates;
    // Tier cars with indices 10, 20, 30, 40 and 50 leave 30, 40 and 50 as candidates. With fewer
    // than four cars in the tier, the three highest of the whole car list are used, whatever their
    // tier.
    if (tierCars.size() >= kRestrictionMinimum) {
      candidates.assign(tierCars.end() - kRestrictionCandidates, tierCars.end());
    } else {
      SortByIndex(&allCars);
      if (allCars.size() >= kRestrictionMinimum) candidates.assign(allCars.end() - kRestrictionCandidates, allCars.end());
    }
    std::vector<Quest*> quests;
    CollectChainQuests(entry, &quests);
    for (Quest* quest : quests) {
      // Tells a car set by an earlier call, which may be replaced, from one that came with the
      // quest's records, which must stay.
      const bool chosenHere = chosenCars_.count(quest->questId) != 0;
      // Too few cars to choose from: the quest keeps its car as loaded (no restriction).
      if ((!quest->carRes.IsEmpty() && !chosenHere) || candidates.empty()) continue;
      quest->carRes = DrawCar(candidates, day);
      // CanLaunchQuest compares the garage car with carRes when this flag is set.
      quest->hasCarRes = true;
      chosenCars_[quest->questId] = true;
    }
  }
}

// Works in two passes for an area: the first finds the best score among the player's cars up to
// the area's tier, the second gathers the cars that beat it. The draw is the quest's completion
// count, so the lent car moves on with completions and not with the date.
void QuestManager::AssignDailyRunCars() {
  ForgetChosenCarsOfOldLoads(&chosenCars_, &chosenCarsGeneration_, loadGeneration_);
  const std::vector<ConfiguredCar> cars = ConfiguredCars();
  for (size_t i = 0; i < mapAreas_.size(); ++i) {
    float best = 0.0f;
    bool anyOwned = false;
    for (const ConfiguredCar& car : cars) {
      // Owned cars above the area's tier do not raise the bar that a lent car has to beat.
      if (profile_.GetInventory().FindOwnedCar(car.id.ToStdString()) == nullptr ||
          TierOf(car) > static_cast<int32_t>(i) + 1) {
        continue;
      }
      const float score = kovo::ui::ComputeCarMetascore(car.id, 0, kovo::ui::kUpgradeNone);
      // The first owned car sets the bar directly. With no owned car that qualifies, best stays 0
      // and every car with a positive base score counts as stronger.
      best = anyOwned ? std::max(best, score) : score;
      anyOwned = true;
    }
    EntryPoint* entry = FindNamedEntry(*mapAreas_[i], "Daily Run");
    if (entry == nullptr) continue;
    std::vector<CarChoice> stronger, allCars;
    for (const ConfiguredCar& car : cars) {
      const float score = kovo::ui::ComputeCarBaseMetascore(car.id);
      // The order uses the whole part of the score while the comparison with best uses the full
      // value, so 300.4 and 300.9 tie in the sort.
      const CarChoice choice{IntOf(score), car.id};
      if (score > best) stronger.push_back(choice);
      allCars.push_back(choice);
    }
    SortByIndex(&stronger);
    std::vector<CarChoice> candidates;
    // Takes the weakest of the stronger cars, so the loan is a moderate step up: with a best of
    // 300 and cars at 310, 320, 330, 340 and 350, the candidates are 310 to 340. With fewer than
    // five stronger cars, the four highest of the whole list are used.
    if (stronger.size() >= kDailyMinimum) {
      candidates.assign(stronger.begin(), stronger.begin() + kDailyCandidates);
    } else {
      SortByIndex(&allCars);
      if (allCars.size() >= kDailyMinimum) candidates.assign(allCars.end() - kDailyCandidates, allCars.end());
    }
    std::vector<Quest*> quests;
    CollectChainQuests(entry, &quests);
    for (Quest* quest : quests) {
      const bool chosenHere = chosenCars_.count(quest->questId) != 0;
      // Too few cars to choose from: the quest keeps its car as loaded (no lent car).
      if ((!quest->carTry.IsEmpty() && !chosenHere) || candidates.empty()) continue;
      const int32_t completions = profile_.GetQuestProgress().GetCompletionCount(quest->questId);
      // A negative count would turn into a huge unsigned draw, hence the floor of 0. With four
      // candidates, completions 0 to 3 use the seed 328 and four different positions; completion 4
      // starts the seed 329.
      quest->carTry = DrawCar(candidates, static_cast<uint32_t>(std::max(completions, 0)));
      quest->hasCarTry = true;
      chosenCars_[quest->questId] = true;
    }
  }
}

// Rebuilds the list from nothing: the menu car, then for a current quest the background and chunks
// of its slots and its boss car, then one player's car, then the gameplay library. Names that
// occur twice stay in the list twice.
void QuestManager::GetRaceLibraries(std::vector<kovo::String>* libraries) {
  libraries->clear();
  libraries->push_back(kMenuCarLibrary);
  if (currentQuest_ != nullptr) {
    const std::vector<LevelDesignEntry>* slots = FindLevelDesign(GetLevelDesignKey(*currentQuest_));
    const int64_t count = slots != nullptr ? static_cast<int64_t>(slots->size()) : 0;
    // Only the slots of the range that lie inside the list.
    const int64_t first = std::max<int64_t>(currentQuest_->startingChunk, 0);
    // endingChunk is inclusive. Ten slots with a range of 2 to 20 give slots 2 to 9; a missing
    // level design gives a count of 0 and a last slot of at most -1, so the loop does not run.
    const int64_t last = std::min<int64_t>(currentQuest_->endingChunk, count - 1);
    for (int64_t k = first; k <= last; ++k) {
      const LevelDesignEntry& slot = (*slots)[static_cast<size_t>(k)];
      kovo::String library;
      for (const auto& [background, name] : backgroundLibraries_) {
        // The scan goes on after a match, so a later pair for the same background overrides an
        // earlier one.
        if (SameIgnoringCase(background, missions::BackgroundName(slot.bkg))) library = name;
      }
      libraries->push_back(library);
      // The chunk numbers intS ... intE; a slot ending below its start has none.
      const double start = slot.intS > 0.0f ? std::floor(std::min(static_cast<double>(slot.intS), 4294967295.0)) : 0.0;
      // The negated comparison also skips a slot whose intE is NaN.
      if (!(static_cast<double>(slot.intE) >= start)) continue;
      // Bounds the loop below, which would otherwise add a name for every number of a damaged
      // range. A span of exactly 4096 is refused as well.
      if (static_cast<double>(slot.intE) - start >= kMaxChunksPerSlot) {
        // This function sets the flag and does not clear it, so later oversized slots are skipped
        // without another log line.
        if (!chunkRangeLogged_) {
          kovo::log::Print("missions: a track slot of %s spans chunks %.0f to %.0f, more than %.0f; its chunks are "
                           "not loaded", currentQuest_->questId.c_str(), start, static_cast<double>(slot.intE),
                           kMaxChunksPerSlot);
          chunkRangeLogged_ = true;
        }
        continue;
      }
      // Both ends are included: intS 3.7 and intE 5.2 give "chunk3_", "chunk4_" and "chunk5_".
      for (uint64_t j = static_cast<uint64_t>(start); static_cast<float>(j) <= slot.intE; ++j) {
        libraries->push_back(kovo::String::Format("chunk%llu_", static_cast<unsigned long long>(j)));
      }
    }
    if (!currentQuest_->bossCar.IsEmpty()) libraries->push_back(currentQuest_->bossCar);
  }
  const kovo::String current = CurrentCarId(&profile_);
  // A lent car replaces the player's own, so at most one of the two is loaded.
  if (currentQuest_ != nullptr && !currentQuest_->carTry.IsEmpty()) {
    libraries->push_back(currentQuest_->carTry);
  } else if (!current.IsEmpty()) {
    libraries->push_back(current);
  }
  libraries->push_back(kGameplayLibrary);
}

void QuestManager::GetMenuLibraries(std::vector<kovo::String>* libraries) {
  libraries->clear();
  libraries->push_back(kMenuCarLibrary);
  // The menus show the garage car; a car lent by the current quest plays no part here.
  const kovo::String current = CurrentCarId(&profile_);
  if (!current.IsEmpty()) libraries->push_back(current);
}

// The configuration lists offers by the number of continues already used. A later member that
// applies overwrites an earlier one: with "continues" of 0, 1 and 3 and two continues used, the
// first two apply, the second stands and highest is 3. A current quest of tier 2 reads the key
// "TournamentContinueT2".
TournamentContinueOffer QuestManager::GetTournamentContinueOffer(const oi::StoreOfflineItem** item) {
  std::string key = "TournamentContinue";
  if (currentQuest_ != nullptr) key += "T" + std::to_string(currentQuest_->tierLv);
  TournamentContinueOffer offer;
  const oi::StoreOfflineItem* offered = nullptr;
  int32_t highest = 0;
  const Json::Value& members = Member(Member(OnlineGameConfig::GetRoot(), "tournamentBalancing"), key.c_str());
  if (members.isObject() || members.isArray()) {
    for (const Json::Value& member : members) {
      const int32_t continues = IntOf(NumberOf(Member(member, "continues")));
      highest = std::max(highest, continues);
      if (continuesUsed_ < continues) continue;
      offered = oi::OfflineStore::Get().FindItem(TextOf(Member(member, "WTOI")));
      if (offered != nullptr) {
        offer.currency = offered->GetFirstCurrency();
        offer.price = IntOf(offered->GetFirstPrice());
      }
      offer.timeIncrease = missions::ToFloat(NumberOf(Member(member, "timeIncrease")));
    }
  }
  offer.continuesUsed = continuesUsed_;
  offer.highestContinueCount = highest;
  // Beyond the highest configured count nothing is sold. The empty storeItem that results is what
  // tells TournamentEnd to finish the run.
  if (highest < continuesUsed_) offered = nullptr;
  offer.storeItem = offered != nullptr ? offered->GetName() : std::string();
  // Written even when there is no offer, so the caller gets null; FindSkipOffer leaves its pointer
  // untouched in that case.
  if (item != nullptr) *item = offered;
  return offer;
}

// Looks for the smallest "skip" item that covers the wait. For 62 minutes and items of 30, 120 and
// 90, it takes 30 first, then 120 because 30 falls short, then 90 as the smaller one that still
// covers. When none is large enough, the first skip item stays; with no skip item at all the
// result is 0.
int32_t QuestManager::FindSkipOffer(int32_t seconds, const oi::StoreOfflineItem** item) {
  // Dividing by 60.0 keeps the fraction for the rounding up: 61 seconds count as 2 minutes.
  const int64_t minutes = static_cast<int64_t>(std::ceil(seconds / 60.0));
  const oi::StoreOfflineItem* taken = nullptr;
  const std::vector<oi::StoreOfflineItem>* items = oi::OfflineStore::Get().GetItems();
  if (items != nullptr) {
    for (const oi::StoreOfflineItem& candidate : *items) {
      if (candidate.GetCategory(0) != "skip") continue;
      if (taken == nullptr ||
          (candidate.GetQuantity() >= minutes &&
           (taken->GetQuantity() < minutes || candidate.GetQuantity() < taken->GetQuantity()))) {
        taken = &candidate;
      }
    }
  }
  if (taken == nullptr) return 0;
  if (item != nullptr) *item = taken;
  return IntOf(taken->GetPrice("cash"));
}
