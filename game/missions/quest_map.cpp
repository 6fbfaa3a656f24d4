// Map progression of the quest manager: the quest each chain offers, the open areas, the locked
// entry points, the stars, and the achievements of a completion.
#include <algorithm>
#include <limits>
#include <set>

#include "game/missions/quest_manager.h"
#include "game/profile/player_profile.h"

namespace {

bool Named(const EntryPoint* entry, const char* name) { return entry != nullptr && entry->name == name; }

bool IsBossFight(const EntryPoint* entry) { return Named(entry, "Boss Fight"); }

}  // namespace

// Follows questUnlocked from the first quest and returns the quests in chain order, each one once.
// A chain that leads back into itself ends at the first repeat, which is reported through
// revisited; a chain that simply ends leaves revisited null. With A to B to C to B the result is
// A, B, C and revisited is B. A null first quest gives an empty list, so callers need no check of
// their own.
std::vector<Quest*> QuestManager::WalkChain(QuestManager& manager, Quest* first, Quest** revisited) {
  std::vector<Quest*> chain;
  std::set<Quest*> seen;
  if (revisited != nullptr) *revisited = nullptr;
  for (Quest* quest = first; quest != nullptr; quest = manager.FindQuest(quest->questUnlocked)) {
    // Without this check a looping chain would never end.
    if (!seen.insert(quest).second) {
      if (revisited != nullptr) *revisited = quest;
      break;
    }
    chain.push_back(quest);
    // An empty id must not reach FindQuest, which would match a quest whose own questId was left
    // empty by the configuration.
    if (quest->questUnlocked.IsEmpty()) break;
  }
  return chain;
}

// Recomputes what the entry point offers from the stored completions: the first uncompleted quest
// of its chain. It also sets the back pointers from the quests to the entry point, which the
// rewards and achievements use later. If two entry points share a quest, the one updated last owns
// it. currentQuest stays null when a chain without a loop is fully completed.
void QuestManager::UpdateEntryPointChain(EntryPoint* entry) {
  if (entry == nullptr) return;
  entry->currentQuest = nullptr;
  // An entry point without quests has nothing to walk and no daily record of its own.
  if (entry->initialQuest == nullptr) return;
  kovo::profile::QuestProgress& progress = profile_.GetQuestProgress();
  Quest* revisited = nullptr;
  const std::vector<Quest*> chain = WalkChain(*this, entry->initialQuest, &revisited);
  // Starts past the end, so that a chain with no open quest leaves nothing for the last loop to
  // do.
  size_t stop = chain.size();
  for (size_t i = 0; i < chain.size(); ++i) {
    Quest* quest = chain[i];
    quest->entryPoint = entry;
    // Only quests up to and including the first uncompleted one get a state here; those behind it
    // keep the state they had.
    quest->state = progress.IsCompleted(quest->questId) ? Quest::kStateCompleted : Quest::kStateNew;
    if (quest->state != Quest::kStateCompleted) {
      entry->currentQuest = quest;
      stop = i;
      break;
    }
  }
  const kovo::profile::DailyQuestRecord& record = profile_.GetOrCreateDailyRecord(entry->GetDailyRecordName());
  // RefreshMapProgress combines this flag over an area's entry points, so this method has to run
  // before it.
  entry->neverPlayed = !record.HasDate();
  if (entry->currentQuest == nullptr && revisited != nullptr) {
    // A looping chain with every quest completed offers the looped quest played least, the earliest
    // on a tie.
    const auto loopStart = std::find(chain.begin(), chain.end(), revisited);
    // Only quests from the loop's start on take part; a lead-in before it is never offered again.
    // For A to B to C to B with completion counts 1, 2 and 2, A is left out and B wins over C,
    // because the strict comparison keeps the earlier quest.
    int32_t fewest = std::numeric_limits<int32_t>::max();
    for (auto it = loopStart; it != chain.end(); ++it) {
      const int32_t count = progress.GetCompletionCount((*it)->questId);
      if (count < fewest) {
        fewest = count;
        entry->currentQuest = *it;
      }
    }
    return;
  }
  // The rest of the chain after the current quest belongs to this entry point as well.
  for (size_t i = stop + 1; i < chain.size(); ++i) chain[i]->entryPoint = entry;
}

// Works in two passes. The first decides which areas are blocked by looking at the area just
// before each one; the second applies entry point unlocks, star thresholds and play limits inside
// every area. Afterwards it compares the furthest opened area with the remembered one to flag a
// new area. It relies on the order of mapAreas_ and on entry points already updated by
// UpdateEntryPointChain.
void QuestManager::RefreshMapProgress() {
  kovo::profile::QuestProgress& progress = profile_.GetQuestProgress();
  const int64_t now = profile_.Now();
  // Ends as the highest index opened below, since later areas overwrite it; 0 means only the first
  // area is open.
  int32_t open = 0;
  for (size_t a = 0; a < mapAreas_.size(); ++a) {
    MapArea& area = *mapAreas_[a];
    if (a == 0) {
      area.blocked = false;
      area.firstArea = true;
      continue;
    }
    area.blocked = true;
    area.firstArea = false;
    MapArea& previous = *mapAreas_[a - 1];
    EntryPoint* boss = nullptr;
    EntryPoint* ladder = nullptr;
    for (const auto& entry : previous.entryPoints) {
      // Only a boss entry with a quest counts, so an area whose boss entry is empty falls back to
      // its ladder.
      if (IsBossFight(entry.get()) && entry->initialQuest != nullptr && boss == nullptr) boss = entry.get();
      if (Named(entry.get(), "Ladder Run") && ladder == nullptr) ladder = entry.get();
    }
    if (boss != nullptr) {
      int32_t done = 0;
      // One completed quest at the head of the boss chain is enough to open the next area, whereas
      // the ladder branch asks for the whole chain.
      for (Quest* quest : WalkChain(*this, boss->initialQuest, nullptr)) {
        if (!progress.IsCompleted(quest->questId)) break;
        ++done;
      }
      if (done > 0) {
        area.blocked = false;
        open = static_cast<int32_t>(a);
      }
    } else if (ladder != nullptr) {
      // Mended: without a ladder the area stays blocked (unless a boss opened it).
      bool allDone = ladder->initialQuest != nullptr;
      for (Quest* quest : WalkChain(*this, ladder->initialQuest, nullptr)) {
        if (!progress.IsCompleted(quest->questId)) {
          allDone = false;
          break;
        }
      }
      if (allDone) {
        area.blocked = false;
        open = static_cast<int32_t>(a);
      }
    }
  }
  for (const auto& areaPointer : mapAreas_) {
    MapArea& area = *areaPointer;
    int32_t completions = 0;
    int32_t stars = 0;
    // Stays true for an area without entry points.
    bool allNeverPlayed = true;
    for (const auto& entry : area.entryPoints) {
      allNeverPlayed = allNeverPlayed && entry->neverPlayed;
      // These entry points still count towards completions and unlocks, but their stars do not
      // help to reach starsRequired.
      const bool countsStars = !Named(entry.get(), "Tutorial") && !Named(entry.get(), "Daily Run") &&
                               !IsBossFight(entry.get());
      for (Quest* quest : WalkChain(*this, entry->initialQuest, nullptr)) {
        if (progress.IsCompleted(quest->questId)) {
          // The unlocked entry point is looked up in the same area only; an unknown name gives
          // null and unlocks nothing.
          if (EntryPoint* unlocked = FindEntryPoint(&area, quest->entryPointUnlocked)) {
            unlocked->locked = false;
            // Depends on the current quest still being stored, so this must run before the end of
            // the method clears it.
            if (quest->questId == progress.GetCurrentQuest()) unlocked->unlockedInLastRace = true;
          }
          completions += progress.GetCompletionCount(quest->questId);
        }
        if (countsStars) stars += GetBestStars(quest->questId);
      }
    }
    // Needs the area's full star sum, hence a second loop over the entry points. The play limit
    // comes after the star unlock and so has the last word: with lockAfterPlay 3 and three plays
    // today, the entry is locked whatever its stars.
    for (const auto& entry : area.entryPoints) {
      if (entry->starsRequired > 0 && stars >= entry->starsRequired) entry->locked = false;
      // A value of -1 means no daily limit. A missing record counts as zero plays, which locks the
      // entry only when the limit is 0.
      if (entry->lockAfterPlay != -1) {
        const kovo::profile::DailyQuestRecord* record = profile_.FindDailyRecord(entry->GetDailyRecordName());
        if ((record != nullptr ? record->GetTodayCount(now) : 0) >= entry->lockAfterPlay) entry->locked = true;
      }
    }
    area.completions = completions;
    area.neverPlayed = allNeverPlayed;
  }
  // The first refresh only takes over the present state, so areas that were already open are not
  // announced as new.
  if (lastOpenArea_ == -1) lastOpenArea_ = open;
  if (lastOpenArea_ != open) {
    if (open >= 0 && static_cast<size_t>(open) < mapAreas_.size()) mapAreas_[static_cast<size_t>(open)]->newlyUnlocked = true;
    progress.SetCurrentQuest(kovo::String(""));
    lastOpenArea_ = open;
  }
  // The value -1 spares the stored quest for one refresh and turns into 0; any other nonzero value
  // clears it.
  if (clearLastQuestPending_ == -1) {
    clearLastQuestPending_ = 0;
  } else if (clearLastQuestPending_ != 0) {
    progress.SetCurrentQuest(kovo::String(""));
  }
}

// Appends the chain's quests to the list and skips those already in it, so a quest shared by
// several entry points is counted once in the sums built on it.
void QuestManager::CollectChainQuests(EntryPoint* entry, std::vector<Quest*>* quests) {
  if (entry == nullptr || entry->initialQuest == nullptr || quests == nullptr) return;
  for (Quest* quest : WalkChain(*this, entry->initialQuest, nullptr)) {
    if (std::find(quests->begin(), quests->end(), quest) == quests->end()) quests->push_back(quest);
  }
}

void QuestManager::CollectAreaChainQuests(MapArea* area, std::vector<Quest*>* quests) {
  if (area == nullptr) return;
  for (const auto& entry : area->entryPoints) {
    if (Named(entry.get(), "Test") || Named(entry.get(), "Tutorial") || Named(entry.get(), "Daily Run") ||
        Named(entry.get(), "Boss fight")) {
      continue;
    }
    CollectChainQuests(entry.get(), quests);
  }
}

int32_t QuestManager::GetAreaStars(MapArea* area) {
  std::vector<Quest*> quests;
  CollectAreaChainQuests(area, &quests);
  int32_t stars = 0;
  for (Quest* quest : quests) stars += GetBestStars(quest->questId);
  return stars;
}

// Three stars per distinct quest, the same ceiling GetBestStars clamps to; seven quests give 21.
int32_t QuestManager::GetAreaMaxStars(MapArea* area) {
  std::vector<Quest*> quests;
  CollectAreaChainQuests(area, &quests);
  return 3 * static_cast<int32_t>(quests.size());
}

int32_t QuestManager::GetEntryPointStars(EntryPoint* entry) {
  if (entry == nullptr || Named(entry, "Daily Run") || Named(entry, "Boss fight")) return 0;
  std::vector<Quest*> quests;
  CollectChainQuests(entry, &quests);
  int32_t stars = 0;
  for (Quest* quest : quests) stars += GetBestStars(quest->questId);
  return stars;
}

int32_t QuestManager::GetEntryPointMaxStars(EntryPoint* entry) {
  if (entry == nullptr || Named(entry, "Daily Run") || Named(entry, "Boss fight")) return 0;
  std::vector<Quest*> quests;
  CollectChainQuests(entry, &quests);
  return 3 * static_cast<int32_t>(quests.size());
}

// Takes the tier of the last unblocked area in map order, which need not be the highest tier.
// Gives 0 when no area is loaded.
int32_t QuestManager::GetLastOpenAreaTier() const {
  int32_t tier = 0;
  for (const auto& area : mapAreas_) {
    if (!area->blocked) tier = area->tierRelated;
  }
  return tier;
}

// Adds up, over the reachable entry points, the position of the current quest in its chain,
// counted from 1. A chain standing at its second quest and a completed chain of three give 2 + 3 =
// 5.
int32_t QuestManager::GetProgressIndex() {
  if (world_.IsTutorialRunning()) return 0;
  int32_t index = 0;
  for (const auto& area : mapAreas_) {
    if (area->blocked && !area->firstArea) continue;
    for (const auto& entry : area->entryPoints) {
      if (entry->locked && !entry->unlockedAtStart) continue;
      if (Named(entry.get(), "Tutorial") || Named(entry.get(), "Test")) continue;
      std::set<Quest*> seen;
      for (Quest* quest = entry->initialQuest; quest != nullptr; quest = FindQuest(quest->questUnlocked)) {
        ++index;
        // Stops after counting the current quest. The set ends a looping chain that never meets
        // it.
        if (quest == entry->currentQuest || !seen.insert(quest).second || quest->questUnlocked.IsEmpty()) break;
      }
    }
  }
  return index;
}

// Expects the quest to be linked to its entry point, since the tier comes from that entry point's
// area; without one the tier is 0 and no tier achievement is given.
void QuestManager::UnlockCompletionAchievements(Quest* quest) {
  if (quest == nullptr) return;
  if (world_.HasPlayerCar() && !world_.HasPlayerHitSomething()) world_.UnlockAchievement(24);
  const MapArea* area = quest->entryPoint != nullptr ? quest->entryPoint->area : nullptr;
  const int32_t tier = area != nullptr ? area->tierRelated : 0;
  if (IsBossFight(quest->entryPoint)) {
    // Boss achievements use the ids 6 to 10, right after the getaway ids 1 to 5: tier 3 gives 8
    // here and 3 there.
    if (tier >= 1 && tier <= 5) world_.UnlockAchievement(5 + tier);
    return;
  }
  UnlockGetawayChainAchievement(quest);
}

void QuestManager::UnlockGetawayChainAchievement(Quest* quest) {
  if (quest == nullptr || FirstObjectiveOf(quest).type != QuestObjective::kGetaway || quest->objectives.empty() ||
      world_.IsTutorialRunning()) {
    return;
  }
  const MapArea* area = quest->entryPoint != nullptr ? quest->entryPoint->area : nullptr;
  const int32_t tier = area != nullptr ? area->tierRelated : 0;
  const Quest* next = FindQuest(quest->questUnlocked);
  // An empty id ends the chain, even if some quest without an id was found for it.
  if (quest->questUnlocked.IsEmpty()) next = nullptr;
  // The achievement needs the chain to be finished: either no quest follows, or the one that
  // follows is already completed, as in a chain that loops back.
  if ((next == nullptr || profile_.GetQuestProgress().IsCompleted(next->questId)) && tier >= 1 && tier <= 5) {
    world_.UnlockAchievement(tier);
  }
}
