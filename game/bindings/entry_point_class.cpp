// "QF.Game"."EntryPoint": one entry point of the map with its mission chain, stars, police
// figures, daily plays and tournaments.

#include <algorithm>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/missions/mission_modes.h"
#include "game/missions/quest_manager.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/race/quest_link.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "social_framework/friends.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::bindings {

namespace {

// Builds the script class for a map entry point and answers its calls from the game's records, the
// player's profile and the online config. Callbacks that need the entry point fetch it from the
// call's this-object through ThisEntry and handle a missing record with their own fallback.
// Mission figures come from walking the chain that starts at initialQuest, daily and tournament
// figures from the profile, and police power and prizes from the config. The callbacks keep no
// state between calls here: reads go to the live records, and SetVisited,
// RefreshFriendsTournamentData and ApplyFriendTournamentPendingReward pass changes on to the
// profile's objects. CreateEntryPointClass at the end ties script names to callbacks, so a new
// callback is unreachable until it has a row there.
constexpr int64_t kSecondsPerDay = 86400;

// The pointer is borrowed from the record behind the script object. Null means no record, and what
// that answers differs by callback: IsBlocked and NeverPlayed say true, IsValid and IsVisible say
// false.
EntryPoint* ThisEntry(const flinta::FunctionCall& call) {
  return RecordOf<EntryPoint>(call.thisObject, kClassEntryPointObject);
}

flinta::ASObject* NewEntryPoint(flinta::Player* player) { return new RecordObject(player, kClassEntryPointObject); }

void SetNumber(const flinta::FunctionCall& call, double value) { call.result->setNumber(value); }

// A null entry gives an empty chain, so callers may loop over the result without a null check of
// their own, even when the loop body reads the entry.
std::vector<Quest*> Chain(const EntryPoint* entry) {
  std::vector<Quest*> chain;
  if (entry != nullptr) WalkChain(entry->initialQuest, &chain);
  return chain;
}

// These two kinds answer 0 for both star counts. The texts must match the values of the BOSS_FIGHT
// and DAILY_RUN constants, since the kind of an entry point is told by its name alone.
bool IsBossOrDaily(const EntryPoint& entry) { return entry.name == "Daily Run" || entry.name == "Boss Fight"; }

// Without a profile the clock reads 0, so the day, week and countdown figures are then worked out
// for time 0 instead of failing.
int64_t Now() {
  const kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr ? profile->Now() : 0;
}

// --- The chain and the entry point's state ---

void GetInitMission(const flinta::FunctionCall& call) {
  // Both this and GetNextMission pass null on to SetMissionResult when there is no record, so the
  // missing case is settled in one place.
  EntryPoint* entry = ThisEntry(call);
  SetMissionResult(call, entry != nullptr ? entry->initialQuest : nullptr);
}

void GetNextMission(const flinta::FunctionCall& call) {
  EntryPoint* entry = ThisEntry(call);
  SetMissionResult(call, entry != nullptr ? entry->currentQuest : nullptr);
}

// Lists the completed missions from the start of the chain plus the first one not completed. With
// missions A, B and C and only A completed, the list holds A and B.
void GetPlayableMissionList(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (Quest* quest : Chain(ThisEntry(call))) {
    flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(player, "Mission", kClassMissionObject, quest);
    // A mission without a script object is left out of the list, but the completion test below
    // still runs on it, so the list ends at the same mission either way.
    if (object != nullptr) list->push(flinta::ASValue(object.get()));
    if (!IsCompletedQuest(quest)) break;
  }
  call.result->setObject(list.get());
}

void GetStarsToUnlock(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  SetNumber(call, entry != nullptr ? entry->starsRequired : 0);
}

void GetStarCount(const flinta::FunctionCall& call) {
  EntryPoint* entry = ThisEntry(call);
  QuestManager* quests = Quests();
  SetNumber(call, entry != nullptr && quests != nullptr && !IsBossOrDaily(*entry) ? quests->GetEntryPointStars(entry) : 0);
}

void GetMaxStarCount(const flinta::FunctionCall& call) {
  EntryPoint* entry = ThisEntry(call);
  QuestManager* quests = Quests();
  SetNumber(call,
            entry != nullptr && quests != nullptr && !IsBossOrDaily(*entry) ? quests->GetEntryPointMaxStars(entry) : 0);
}

// The police's speed over the chain's first objectives, through the displayed speed.
double PoliceSpeed(const EntryPoint* entry, bool maximum) {
  // In both variables -1 stands for "no speed yet". An entry point whose missions have no
  // objectives therefore sends -1 on to ComputeDisplayedSpeed, the same value as a missing entry
  // point.
  int32_t most = -1;
  int32_t least = -1;
  if (entry == nullptr) return Truncate(ComputeDisplayedSpeed(-1.0f, false));
  for (const Quest* quest : Chain(entry)) {
    if (quest->objectives.empty()) continue;
    const QuestObjective& first = quest->objectives.front();
    // Mended: an objective without the chase keys would divide by 0; its police speed is 0.
    const float span = first.distance + first.policeDistanceQTELose;
    // The police speed is scaled by the share of the distance in the whole span: speed 30,
    // distance 100 and lose distance 50 give 30 * 100 / 150 = 20.
    const float v = span != 0.0f ? first.speedPolice1 * first.distance / span : 0.0f;
    // The new speed is compared as a float with the integer kept so far, and is cut to an integer
    // only when stored. Speeds of 10.5 and then 12.5 leave most at 12 and least at 10.
    if (v > static_cast<float>(most)) most = Truncate(v);
    if (least == -1 || v < static_cast<float>(least)) least = Truncate(v);
  }
  return Truncate(ComputeDisplayedSpeed(static_cast<float>(maximum ? most : least), false));
}

void GetMaxSpeedPolice(const flinta::FunctionCall& call) { SetNumber(call, PoliceSpeed(ThisEntry(call), true)); }
void GetMinSpeedPolice(const flinta::FunctionCall& call) { SetNumber(call, PoliceSpeed(ThisEntry(call), false)); }

// The figure is looked up in the config as modifier, then the key, then value. Bound is the end of
// the key, so tier 2 with "Max" reads carPowerTier2Max; an entry point without an area uses tier
// 0.
void PolicePower(const flinta::FunctionCall& call, const char* bound) {
  const EntryPoint* entry = ThisEntry(call);
  if (entry == nullptr) {
    SetNumber(call, 0);
    return;
  }
  char key[64];
  std::snprintf(key, sizeof(key), "carPowerTier%d%s", entry->area != nullptr ? entry->area->tierRelated : 0, bound);
  SetNumber(call, NumberOf(Member(Member(Member(OnlineGameConfig::GetRoot(), "modifier"), key), "value")));
}
void GetMaxPowerPolice(const flinta::FunctionCall& call) { PolicePower(call, "Max"); }
void GetMinPowerPolice(const flinta::FunctionCall& call) { PolicePower(call, "Min"); }

// Only the first objective of each mission counts, and missions without objectives are skipped. If
// nothing is left, the start values go to the script as they are: -1 for the maximum and
// 2147483647 for the minimum.
void ObjectiveAmount(const flinta::FunctionCall& call, bool maximum) {
  int32_t most = -1;
  int32_t least = 2147483647;
  for (const Quest* quest : Chain(ThisEntry(call))) {
    if (quest->objectives.empty()) continue;
    const int32_t amount = Truncate(quest->objectives.front().amount);
    most = std::max(most, amount);
    least = std::min(least, amount);
  }
  SetNumber(call, maximum ? most : least);
}
void GetMaxObjectiveAmount(const flinta::FunctionCall& call) { ObjectiveAmount(call, true); }
void GetMinObjectiveAmount(const flinta::FunctionCall& call) { ObjectiveAmount(call, false); }

// The type is the entry point's name, the same text the class constants such as LADDER_RUN carry,
// so scripts can compare the two.
void GetType(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  call.result->setString(entry != nullptr ? entry->name.c_str() : "");
}

void IsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisEntry(call) != nullptr); }

// A missing record counts as blocked, while IsBlockedByDefault answers false for it.
void IsBlocked(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  call.result->setBool(entry == nullptr || entry->locked);
}

// Most kinds are visible exactly when unlocked. A boss fight in an area follows its own rule: it
// can show while still locked, and it goes away once its whole chain is completed.
void IsVisible(const flinta::FunctionCall& call) {
  EntryPoint* entry = ThisEntry(call);
  if (entry == nullptr) {
    call.result->setBool(false);
    return;
  }
  bool visible = !entry->locked;
  QuestManager* quests = Quests();
  if (entry->name == "Boss Fight" && entry->area != nullptr) {
    // An empty chain starts as not done, so a boss fight without missions is not hidden for being
    // finished.
    bool done = entry->initialQuest != nullptr;
    std::set<const Quest*> seen;
    for (Quest* quest = entry->initialQuest; quest != nullptr && done;) {
      // The set of missions already met ends the walk when questUnlocked links lead back to an
      // earlier one. Such a ring counts as not done; without this test a ring of completed
      // missions would loop forever.
      if (!seen.insert(quest).second || !IsCompletedQuest(quest)) {
        done = false;
        break;
      }
      // The chain ends when the mission unlocks no other or the unlocked one is not found. Without
      // a quest manager only the first mission is looked at.
      quest = quests != nullptr && !quest->questUnlocked.IsEmpty() ? quests->FindQuest(quest->questUnlocked) : nullptr;
    }
    const int32_t stars = quests != nullptr ? quests->GetAreaStars(entry->area) : 0;
    // While locked, the boss fight appears once the area has starsForIntro stars: with 10 needed,
    // 9 stars keep it hidden and 10 show it. Once unlocked, the stars no longer matter.
    visible = !(done || (entry->locked && stars < entry->starsForIntro));
  }
  call.result->setBool(visible);
}

void IsBlockedByDefault(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  call.result->setBool(entry != nullptr && !entry->unlockedAtStart);
}

void UnlockedInLastRace(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  call.result->setBool(entry != nullptr && entry->unlockedInLastRace);
}

// Without a record the entry point counts as never played, the same way NeverVisited treats a
// missing record or profile.
void NeverPlayed(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  call.result->setBool(entry == nullptr || entry->neverPlayed);
}

// Visits are counted among the quest progress counters under a made-up id, such as "Ladder
// Run_visited". NeverVisited and SetVisited must both build the id here, or a visit would be
// written under one name and looked for under another.
String VisitedId(const EntryPoint& entry) { return String((entry.name.ToStdString() + "_visited").c_str()); }

void NeverVisited(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  kovo::profile::PlayerProfile* profile = Profile();
  call.result->setBool(entry == nullptr || profile == nullptr ||
                       profile->GetQuestProgress().GetCompletionCount(VisitedId(*entry)) <= 0);
}

void SetVisited(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  kovo::profile::PlayerProfile* profile = Profile();
  if (entry == nullptr || profile == nullptr) return;
  // The counter goes up on each visit, though NeverVisited only asks whether it is above 0. The
  // save is requested after the change so that it covers the new count.
  profile->GetQuestProgress().IncrementCounter(VisitedId(*entry));
  profile->RequestSave();
}

// Without a record the call's result is left as it was, not set to null.
void GetMapArea(const flinta::FunctionCall& call) {
  EntryPoint* entry = ThisEntry(call);
  if (entry != nullptr) SetMapAreaResult(call, entry->area);
}

// The Ladder Run chain of the area up to the mission that opens this entry point: the missions
// not completed on the way (that one included), or its position; -1 when none opens it.
int32_t GetawayMissions(const EntryPoint* entry, bool total) {
  EntryPoint* ladder =
      entry != nullptr && entry->area != nullptr ? QuestManager::FindEntryPoint(entry->area, String("Ladder Run")) : nullptr;
  if (ladder == nullptr) return -1;
  int32_t open = 0;
  int32_t position = 0;
  // Position counts every mission up to the opening one, open only those not completed. If the
  // third mission opens this entry point and only the first is completed, the total is 3 and the
  // open count is 2.
  for (Quest* quest : Chain(ladder)) {
    ++position;
    if (!IsCompletedQuest(quest)) ++open;
    // The link is by name: a ladder mission names the entry point it unlocks. The test comes after
    // both counters are raised, which is why the opening mission is included.
    if (quest->entryPointUnlocked == entry->name) return total ? position : open;
  }
  return -1;
}

void GetNumberGetawayMissionsToUnlock(const flinta::FunctionCall& call) {
  SetNumber(call, GetawayMissions(ThisEntry(call), false));
}
void GetTotalGetawayMissionsToUnlock(const flinta::FunctionCall& call) {
  SetNumber(call, GetawayMissions(ThisEntry(call), true));
}

// Difficulty 0, also used when no argument is given, counts the missions of every difficulty; any
// other value counts exact matches only.
void GetNumberOfMissions(const flinta::FunctionCall& call) {
  const int32_t difficulty = call.argCount > 0 ? call.arg(0).toInt() : 0;
  int32_t count = 0;
  for (const Quest* quest : Chain(ThisEntry(call))) {
    if (difficulty == 0 || GetQuestDifficulty(quest) == difficulty) ++count;
  }
  SetNumber(call, count);
}

// Missions before the current one count without a completion test; from the current one on, only
// completed ones count. With five missions, the third being current and only the fifth completed
// later on, the answer is 3.
void GetNumberOfMissionsCompleted(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  int32_t count = 0;
  bool reachedCurrent = false;
  for (const Quest* quest : Chain(entry)) {
    // Entry may be null, but then the chain is empty and this line is not reached. If currentQuest
    // is not in the chain, the flag stays false and every mission counts.
    if (quest == entry->currentQuest) reachedCurrent = true;
    if (!reachedCurrent || IsCompletedQuest(quest)) ++count;
  }
  SetNumber(call, count);
}

// Counts the missions from the current one onward that are no harder than it. With difficulties 1,
// 1, 2, 2, 3 and the third mission current, the answer is 2. If the current mission is not in the
// chain, it is 0.
void GetNumberOfMissionsNextDifficulty(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  int32_t count = 0;
  bool reachedCurrent = false;
  int32_t currentDifficulty = 0;
  for (const Quest* quest : Chain(entry)) {
    if (quest == entry->currentQuest) {
      reachedCurrent = true;
      currentDifficulty = GetQuestDifficulty(quest);
    }
    if (reachedCurrent && GetQuestDifficulty(quest) <= currentDifficulty) ++count;
  }
  SetNumber(call, count);
}

// --- Daily members ---

kovo::profile::DailyQuestRecord* DailyRecord(const EntryPoint* entry) {
  // The pointer leads into the profile's own record, so callers use it within the call and do not
  // free it. Null means no entry point or no profile, and the callers answer 0 for it.
  kovo::profile::PlayerProfile* profile = Profile();
  return entry != nullptr && profile != nullptr ? &profile->GetOrCreateDailyRecord(entry->GetDailyRecordName()) : nullptr;
}

void GetNumberOfTodaysMissions(const flinta::FunctionCall& call) {
  const kovo::profile::DailyQuestRecord* record = DailyRecord(ThisEntry(call));
  SetNumber(call, record != nullptr ? record->GetTodayCount(Now()) : 0);
}

void GetMaxTodaysMissions(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  SetNumber(call, entry != nullptr ? entry->lockAfterPlay : 0);
}

void GetConsecutiveDays(const flinta::FunctionCall& call) {
  const kovo::profile::DailyQuestRecord* record = DailyRecord(ThisEntry(call));
  SetNumber(call, record != nullptr ? record->GetConsecutiveDays(Now()) : 0);
}

void GetDailyBonus(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  if (entry == nullptr) {
    SetNumber(call, 0);
    return;
  }
  // The day counts from 0 and is held to the five entries of the bonus table: a request for day 7
  // reads entry 4, and a negative day or no argument reads entry 0.
  const int32_t day = std::clamp(call.argCount > 0 ? call.arg(0).toInt() : 0, 0, 4);
  SetNumber(call, Truncate(entry->day[day]));
}

int64_t SecondsOfDay() {
  const int64_t now = Now();
  // In C++ the remainder of a negative number is negative, so a day is added and the remainder
  // taken again to stay within 0 to 86399. A clock of -1 gives 86399.
  return ((now % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
}

// The answer runs from 86400 down to 1 and never reaches 0: exactly at the turn of the day a full
// day is left.
void GetTimeToUnlockDaily(const flinta::FunctionCall& call) {
  SetNumber(call, static_cast<double>(kSecondsPerDay - SecondsOfDay()));
}

// The tournament week ends at Monday 00:00 UTC.
void GetTournamentTimeLeft(const flinta::FunctionCall& call) {
  SetNumber(call, static_cast<double>(kovo::profile::GetTournamentTimeLeft(Now())));
}

// --- Tournament members ---

kovo::profile::FriendTournament* CurrentTournament(const EntryPoint* entry) {
  // The tournament belongs to the profile's manager and is only borrowed. A result that is not
  // null also proves that the entry point is not null, which GetFriendsTournamentData relies on.
  kovo::profile::PlayerProfile* profile = Profile();
  return entry != nullptr && profile != nullptr
             ? &profile->GetFriendTournaments().GetCurrentTournament(entry->GetLeaderboardKey())
             : nullptr;
}

void GetCurrentFriendsTournamentPot(const flinta::FunctionCall& call) {
  const kovo::profile::FriendTournament* tournament = CurrentTournament(ThisEntry(call));
  SetNumber(call, tournament != nullptr ? tournament->GetCoinsStash() : 0);
}

kovo::profile::FriendTournamentManager* Tournaments() {
  kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr ? &profile->GetFriendTournaments() : nullptr;
}

const Json::Value& Balancing() { return Member(OnlineGameConfig::GetRoot(), "tournamentBalancing"); }

// The entry point must not be null. The prize callbacks check it first and only then work out the
// tier; a missing area counts as tier 0.
int32_t TierOf(const EntryPoint* entry) { return entry->area != nullptr ? entry->area->tierRelated : 0; }

void RefreshFriendsTournamentData(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  if (kovo::profile::FriendTournamentManager* tournaments = Tournaments(); entry != nullptr && tournaments != nullptr) {
    tournaments->RefreshCurrentTournament(entry->GetLeaderboardKey());
  }
}

// The signed-in player of the social framework; null without one.
socialframework::User* SignedInPlayer() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

// A user as the movies' "UserMaravel" object; null without a user.

flinta::smart_ptr<flinta::ASObject> TournamentRow(flinta::Player* player, double bestScore, socialframework::User* user,
                                                  bool isPlayer, int32_t position) {
  // The scripts read these members by name, so the names are part of the interface. The user may
  // be null, and the row then carries a null User.
  flinta::smart_ptr<flinta::ASObject> row = new flinta::ASObject(player);
  row->setMember(flinta::StringI(flinta::String("BestScore")), flinta::ASValue(bestScore));
  row->setMember(flinta::StringI(flinta::String("User")), UserValue(player, user));
  row->setMember(flinta::StringI(flinta::String("IsPlayer")), flinta::ASValue(isPlayer));
  row->setMember(flinta::StringI(flinta::String("Position")), flinta::ASValue(static_cast<double>(position)));
  return row;
}

// The friends that took part in the current tournament, with their best scores, best first; false
// while their results are not in.
struct FriendResult {
  // The header declares another FriendResult in kovo::bindings. Inside this unnamed namespace the
  // plain name means this one; after the namespace closes, the plain name would be ambiguous. The
  // user is borrowed, not owned.
  socialframework::User* user;
  double bestScore;
};
bool CurrentFriendResults(const EntryPoint* entry, std::vector<FriendResult>* results) {
  kovo::profile::FriendTournamentManager* tournaments = Tournaments();
  std::vector<kovo::profile::FriendTournamentManager::ResultPair> pairs;
  // The entry point must not be null here; both callers make sure of it. On false the results are
  // left as they were.
  if (tournaments == nullptr || !tournaments->GetCurrentFriendResults(entry->GetLeaderboardKey(), &pairs)) return false;
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  for (const auto& pair : pairs) {
    socialframework::User* user = users != nullptr ? users->GetUserMaravel(pair.credential) : nullptr;
    // A friend whose user or record cannot be found is dropped without failing the call, so true
    // with an empty list is possible.
    if (user == nullptr || pair.record == nullptr) continue;
    results->push_back({user, static_cast<double>(pair.record->GetBestScore())});
  }
  // std::sort does not keep the order of equal scores, so friends with the same score may come in
  // either order.
  std::sort(results->begin(), results->end(),
            [](const FriendResult& a, const FriendResult& b) { return a.bestScore > b.bestScore; });
  return true;
}

// Rows by position: the friends that took part, the player among them by score, then the friends
// that did not take part, as many as asked (-1: every one that took part and the player).
void GetFriendsTournamentData(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> rows = flinta::createArray(player);
  // The array is made the result before it is filled, so each early return below still hands the
  // script an empty array instead of nothing.
  call.result->setObject(rows.get());
  const EntryPoint* entry = ThisEntry(call);
  const kovo::profile::FriendTournament* tournament = CurrentTournament(entry);
  std::vector<FriendResult> results;
  if (tournament == nullptr || !CurrentFriendResults(entry, &results)) return;
  int64_t count = call.argCount > 0 ? call.arg(0).toInt() : 0;
  // One place for each result and one for the player: three friends with results give a count of
  // 4.
  if (count == -1) count = static_cast<int64_t>(results.size()) + 1;
  socialframework::User* me = SignedInPlayer();
  const double own = static_cast<double>(tournament->GetBestScore());
  int32_t position = 0;
  // Each row added takes the next position, starting at 1, and uses up one of the rows asked for,
  // so position and count stay in step across all three groups below.
  const auto add = [&](double bestScore, socialframework::User* user, bool isPlayer) {
    rows->push(flinta::ASValue(TournamentRow(player, bestScore, user, isPlayer, ++position).get()));
    --count;
  };
  bool playerAdded = false;
  for (const FriendResult& result : results) {
    if (count <= 0) break;
    // The player goes in before the first friend with a lower score, so friends with an equal
    // score stand ahead. With friends at 300, 200 and 100 and an own score of 200, the player is
    // third.
    if (!playerAdded && result.bestScore < own) {
      add(own, me, true);
      playerAdded = true;
    }
    // If the signed-in user is also among the friend results, that row is skipped, because the
    // player's own row is added separately.
    if (result.user != me) add(result.bestScore, result.user, false);
  }
  // This covers a player who is behind or level with every friend, and the case where no friend
  // has a result.
  if (count > 0 && !playerAdded) add(own, me, true);
  // The cast gives null both when nobody is signed in and when the user is of another kind; the
  // friends that did not take part are then left out.
  auto* main = dynamic_cast<socialframework::UserMaravel*>(me);
  const socialframework::FriendsMaravel* friends = main != nullptr ? main->GetFriendsMaravel() : nullptr;
  if (friends == nullptr) return;
  std::set<std::string> tookPart;
  // Friends are matched by the uid in their credential, not by pointer, so a friend already listed
  // above is recognised even if the friends list holds a different object for the same user.
  for (const FriendResult& result : results) tookPart.insert(socialframework::GetCredentialUid(result.user->GetCredential()));
  for (auto it = friends->GetFriends().Begin(); it != friends->GetFriends().End() && count > 0; ++it) {
    if (*it == nullptr || tookPart.count(socialframework::GetCredentialUid((*it)->GetCredential())) != 0) continue;
    // Friends that did not take part get a score of 0 and the positions that follow on from the
    // rows above.
    add(0, *it, false);
  }
}

void GetFriendsTournamentPlayerData(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  flinta::Player* player = PlayerOf(call);
  if (entry == nullptr || player == nullptr) return;
  const kovo::profile::FriendTournament* tournament = CurrentTournament(entry);
  const double best = tournament != nullptr ? tournament->GetBestScore() : 0;
  // Behind every friend with a better score; first while the friends' results are not in.
  int32_t position = 1;
  std::vector<FriendResult> results;
  if (CurrentFriendResults(entry, &results)) {
    // Only strictly better scores push the player down: against 300, 200 and 100, a best score of
    // 200 gives position 2.
    for (const FriendResult& result : results) position += result.bestScore > best ? 1 : 0;
  }
  call.result->setObject(TournamentRow(player, best, SignedInPlayer(), true, position).get());
}

// Without an entry point or a manager there is nothing to wait for, so the answer is true.
// Otherwise the current tournament and each one with a pending award must have its friends'
// results.
void IsFriendsTournamentDataReady(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  kovo::profile::FriendTournamentManager* tournaments = Tournaments();
  if (entry == nullptr || tournaments == nullptr) {
    call.result->setBool(true);
    return;
  }
  std::vector<kovo::profile::FriendTournamentManager::ResultPair> pairs;
  bool ready = tournaments->GetCurrentFriendResults(entry->GetLeaderboardKey(), &pairs);
  // The call stands on the left of && so that it is made for every pending key. With the operands
  // swapped, the first result not ready would stop the later keys from being asked for.
  for (const std::string& key : tournaments->GetPendingAwards()) ready = tournaments->GetFriendResults(key, &pairs) && ready;
  call.result->setBool(ready);
}

void GetFriendTournamentPendingRewardData(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  const EntryPoint* entry = ThisEntry(call);
  kovo::profile::FriendTournamentManager* tournaments = Tournaments();
  std::string key;
  int32_t rank = 0;
  int32_t prize = 0;
  const bool hasReward = entry != nullptr && tournaments != nullptr &&
                         tournaments->FindPendingReward(entry->GetLeaderboardKey(), &key, &rank, &prize);
  // The movies count the position from 2 for the best rank.
  const int32_t position = hasReward ? rank + 1 : 0;
  // The object carries its full set of members in either case. Without a reward HasReward is false
  // and Position is 0, which cannot be mistaken for the best rank, since that is sent as 2.
  flinta::smart_ptr<flinta::ASObject> data = new flinta::ASObject(player);
  data->setMember(flinta::StringI(flinta::String("HasReward")), flinta::ASValue(hasReward));
  data->setMember(flinta::StringI(flinta::String("User")), UserValue(player, SignedInPlayer()));
  data->setMember(flinta::StringI(flinta::String("Position")), flinta::ASValue(static_cast<double>(position)));
  data->setMember(flinta::StringI(flinta::String("prize")), flinta::ASValue(static_cast<double>(prize)));
  data->setMember(flinta::StringI(flinta::String("key")), flinta::ASValue(key.c_str()));
  call.result->setObject(data.get());
}

// The prize, the mark and the key off the list in one save (the manager's).
void ApplyFriendTournamentPendingReward(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  if (kovo::profile::FriendTournamentManager* tournaments = Tournaments(); entry != nullptr && tournaments != nullptr) {
    tournaments->ApplyPendingAward(entry->GetLeaderboardKey());
  }
}

void GetFriendTournamentPrizeForPos(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  const int32_t position = call.argCount > 0 ? call.arg(0).toInt() : 1;
  // The prize from the balancing table is multiplied by 100 before it reaches the script, so a
  // table result of 5 is sent as 500. Without an argument the prize for position 1 is given.
  SetNumber(call, entry != nullptr ? 100.0 * kovo::profile::GetFriendTournamentPrize(
                                                  Balancing(), position, TierOf(entry), kovo::profile::MakeDayKey(Now()))
                                   : 0.0);
}

void GetWorldTournamentPrizeForPos(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  const EntryPoint* entry = ThisEntry(call);
  const int32_t position = call.argCount > 0 ? call.arg(0).toInt() : 1;
  std::vector<kovo::profile::TournamentPrize> prizes;
  if (entry != nullptr) {
    kovo::profile::GetWorldTournamentPrizes(Balancing(), position, TierOf(entry), kovo::profile::MakeDayKey(Now()),
                                            &prizes);
  }
  // Only the first prize in the list is passed on. With no prizes the script still gets an object,
  // with prize 0 and an empty currency; an amount that is not a number also gives 0.
  const bool any = !prizes.empty();
  flinta::smart_ptr<flinta::ASObject> prize = new flinta::ASObject(player);
  prize->setMember(flinta::StringI(flinta::String("prize")),
                   flinta::ASValue(any && prizes[0].amount.isNumeric() ? prizes[0].amount.asDouble() : 0.0));
  prize->setMember(flinta::StringI(flinta::String("currency")), flinta::ASValue(any ? prizes[0].currency.c_str() : ""));
  call.result->setObject(prize.get());
}

// The entry point's own board of the world tournament, borrowed: the entry point keeps it. Null
// with no record or no world board.
void GetWorldTournamentLeaderboard(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  // Null is set first so that the early return answers null; ReturnSocial replaces it when there
  // is a board.
  call.result->setObject(nullptr);
  if (entry == nullptr || entry->worldLeaderboard == nullptr) return;
  ReturnSocial(call, "Leaderboard", {entry->worldLeaderboard.get()});
}

void GetWorldTournamentLeaderboardName(const flinta::FunctionCall& call) {
  const EntryPoint* entry = ThisEntry(call);
  // The name is the leaderboard key, an underscore and the week key, so it changes with the
  // tournament week. The joined string is a temporary that lives until this statement ends, which
  // is long enough for the setString call.
  call.result->setString(entry != nullptr ? (entry->GetLeaderboardKey() + "_" + kovo::profile::MakeWeekKey(Now())).c_str() : "");
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateEntryPointClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "EntryPoint", NewEntryPoint);
  static constexpr const char* kKinds[][2] = {
      {"BOSS_FIGHT", "Boss Fight"},
      {"DAILY_RUN", "Daily Run"},
      {"LADDER_RUN", "Ladder Run"},
      {"PLAYGROUND_JUMP", "Playground Jump"},
      {"PLAYGROUND_DESTRUCTION", "Playground Destruction"},
      {"FRIEND_FIGHTS", "Friend Fights"},
      {"RESTRICTION_RUN", "Restriction Run"},
      {"FRIENDS_TOURNAMENT", "Friends Tournament"},
      {"WORLD_TOURNAMENT", "World Tournament"},
  };
  // The values are the entry point names themselves, the same texts that IsBossOrDaily, IsVisible
  // and GetawayMissions compare against, so a changed value here has to be changed there too.
  for (const auto& kind : kKinds) AddConstant(cls.get(), kind[0], flinta::ASValue(kind[1]));
  // The text on the left is the name scripts call and the right side is the function that answers.
  // The two need not be spelled alike, as ApplyFriendTournametPendingReward shows, and scripts
  // depend on the left one as it is written.
  const std::pair<const char*, flinta::NativeCallback> members[] = {
      {"GetInitMission", GetInitMission},
      {"GetNextMission", GetNextMission},
      {"GetPlayableMissionList", GetPlayableMissionList},
      {"GetStarsToUnlock", GetStarsToUnlock},
      {"GetStarCount", GetStarCount},
      {"GetMaxStarCount", GetMaxStarCount},
      {"GetMaxSpeedPolice", GetMaxSpeedPolice},
      {"GetMinSpeedPolice", GetMinSpeedPolice},
      {"GetMaxPowerPolice", GetMaxPowerPolice},
      {"GetMinPowerPolice", GetMinPowerPolice},
      {"GetMaxObjectiveAmount", GetMaxObjectiveAmount},
      {"GetMinObjectiveAmount", GetMinObjectiveAmount},
      {"GetType", GetType},
      {"IsValid", IsValid},
      {"IsBlocked", IsBlocked},
      {"IsVisible", IsVisible},
      {"IsBlockedByDefault", IsBlockedByDefault},
      {"UnlockedInLastRace", UnlockedInLastRace},
      {"NeverPlayed", NeverPlayed},
      {"NeverVisited", NeverVisited},
      {"SetVisited", SetVisited},
      {"GetMapArea", GetMapArea},
      {"GetNumberGetawayMissionsToUnlock", GetNumberGetawayMissionsToUnlock},
      {"GetTotalGetawayMissionsToUnlock", GetTotalGetawayMissionsToUnlock},
      {"GetNumberOfMissions", GetNumberOfMissions},
      {"GetNumberOfMissionsCompleted", GetNumberOfMissionsCompleted},
      {"GetNumberOfMissionsNextDifficulty", GetNumberOfMissionsNextDifficulty},
      {"GetNumberOfTodaysMissions", GetNumberOfTodaysMissions},
      {"GetMaxTodaysMissions", GetMaxTodaysMissions},
      {"GetConsecutiveDays", GetConsecutiveDays},
      {"GetDailyBonus", GetDailyBonus},
      {"GetTimeToUnlockDaily", GetTimeToUnlockDaily},
      {"GetTournamentTimeLeft", GetTournamentTimeLeft},
      {"GetCurrentFriendsTournamentPot", GetCurrentFriendsTournamentPot},
      {"RefreshFriendsTournamentData", RefreshFriendsTournamentData},
      {"GetFriendsTournamentData", GetFriendsTournamentData},
      {"GetFriendsTournamentPlayerData", GetFriendsTournamentPlayerData},
      {"IsFriendsTournamentDataReady", IsFriendsTournamentDataReady},
      {"GetFriendTournamentPendingRewardData", GetFriendTournamentPendingRewardData},
      {"ApplyFriendTournametPendingReward", ApplyFriendTournamentPendingReward},
      {"GetFriendTournamentPrizeForPos", GetFriendTournamentPrizeForPos},
      {"GetWorldTournamentPrizeForPos", GetWorldTournamentPrizeForPos},
      {"GetWorldTournamentLeaderboard", GetWorldTournamentLeaderboard},
      {"GetWorldTournamentLeaderboardName", GetWorldTournamentLeaderboardName},
  };
  for (const auto& [name, callback] : members) AddMethod(cls.get(), name, callback);
  return cls;
}


// Defined outside the unnamed namespace because the header declares it for other users.
flinta::ASValue UserValue(flinta::Player* player, socialframework::User* user) {
  flinta::ASValue value;
  // The value is made a null object before the user is checked, so a missing user gives the script
  // null and not a value that was never set.
  value.setObject(nullptr);
  if (user != nullptr) CreateNativeObject(&value, player, kSocialPackage, "UserMaravel", SocialUserPointers(user), false);
  return value;
}

}  // namespace kovo::bindings
