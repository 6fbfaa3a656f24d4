// The run's rewards, the pick-ups during the run and the progress reads of the quest manager.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/missions/quest_manager.h"
#include "game/app/camel_case_id.h"
#include "game/profile/player_profile.h"
#include "game/online/online_game_config.h"

namespace {

constexpr uint32_t kMaxCount = std::numeric_limits<uint32_t>::max();
constexpr int32_t kMaxBalance = std::numeric_limits<int32_t>::max();
constexpr int32_t kMaxStars = 3;

// A counter from a float, truncated; negative and NaN give 0, values beyond the range its maximum.
uint32_t Count(float value) {
  if (!(value > 0.0f)) return 0;
  // The limit is 2 to the power of 32, which a float holds exactly; the largest uint32_t would be
  // rounded up to it anyway.
  if (value >= 4294967296.0f) return kMaxCount;
  return static_cast<uint32_t>(value);
}

// Follows the keys one level at a time and gives 0 as soon as one is missing or the value is no
// number. An amount that is not configured therefore pays nothing.
float ConfigNumber(const Json::Value& object, std::initializer_list<const char*> path) {
  const Json::Value* value = &object;
  for (const char* key : path) {
    if (!value->isObject() || !value->isMember(key)) return 0.0f;
    value = &(*value)[key];
  }
  return value->isNumeric() ? missions::ToFloat(value->asDouble()) : 0.0f;
}

const Json::Value& ConfigObject(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

// The credit that keeps a balance at most INT32_MAX.
int32_t Credit(uint32_t amount, int32_t balance) {
  // A negative balance is treated as 0, which keeps the room itself within int32_t. With a balance
  // of 2147483600 and an amount of 100, only 47 are credited.
  const int64_t room = static_cast<int64_t>(kMaxBalance) - std::max(balance, 0);
  return static_cast<int32_t>(std::min<int64_t>(amount, room));
}

// floor(amount) as the HUD's integer, within its range; NaN gives 0.
int32_t HudCount(float amount) {
  if (!(amount == amount)) return 0;
  // The upper bound is the largest float below 2 to the power of 31; INT32_MAX as a float would
  // round up to that power and overflow in the cast.
  return static_cast<int32_t>(std::clamp(std::floor(amount), -2147483648.0f, 2147483520.0f));
}

bool NamedEntry(const Quest* quest, const char* name) {
  return quest != nullptr && quest->entryPoint != nullptr && quest->entryPoint->name == name;
}

}  // namespace

// Computes the run's score in coins: the distance coins plus a bonus for average speed, raised by
// a percentage for clan members. GrantRunRewards uses the result both for the star thresholds and
// as the base of the percentage rewards.
uint32_t QuestManager::ComputeAverageSpeedCoins() {
  const Json::Value& root = OnlineGameConfig::GetRoot();
  const float base = static_cast<float>(world_.ComputeDistanceCoins());
  const float metres = static_cast<float>(Count(MetersCovered()));
  const float factor = DistanceFactor();
  // Metres per second times 3.6 is km/h: 3000 metres at factor 1 in 100 seconds give 108. A run
  // without elapsed time counts as speed 0 instead of dividing by zero.
  const float average = elapsedTime_ > 0.0f ? metres / factor / elapsedTime_ * 3.6f : 0.0f;
  const float m = ConfigNumber(root, {"stuntsIncomes", "averageSpeedMultiplier", "coinsReward"});
  const float e = ConfigNumber(root, {"stuntsIncomes", "averageSpeedExponent", "coinsReward"});
  const float o = ConfigNumber(root, {"stuntsIncomes", "averageSpeedOffset", "coinsReward"});
  const float minimum = ConfigNumber(root, {"stuntsIncomes", "minimumSpeedScore", "coinsReward"});
  // A speed below the offset is raised to 0, because a negative base with a fractional exponent
  // would give NaN.
  const float bonus = m * std::pow(std::max(0.0f, average - o), e);
  // The configured minimum replaces a smaller bonus; the two are not added.
  float total = base + std::max(bonus, minimum);
  if (world_.IsInClan()) {
    total += total * ConfigNumber(root, {"stuntsIncomes", "gangBonus", "coinsReward"}) / 100.0f;
  }
  return Count(total);
}

// Works out the payout of a finished run, posts its score, credits the balances and stores new
// stars. The quest's state must already be set, since it decides between the completed and the
// failed rewards. The reward fields are built in steps: stars, score share and fixed amounts, then
// pick-ups, then car perks.
void QuestManager::GrantRunRewards(Quest* quest) {
  if (quest == nullptr) return;
  // Mended: the HUD may save the finished race more than once; the run pays once.
  if (rewardsGranted_) return;
  rewardsGranted_ = true;
  const Json::Value& root = OnlineGameConfig::GetRoot();
  const Json::Value& reward = ConfigObject(ConfigObject(root, "questReward"), quest->questId.c_str());
  const float distance = MetersCovered();
  const float score = static_cast<float>(ComputeAverageSpeedCoins());
  rewardCoins_ = rewardCash_ = rewardEnergy_ = rewardXp_ = 0;
  rewardItem_ = kovo::String("");
  int32_t stars = 0;
  if (quest->state == Quest::kStateCompleted) {
    if (!NamedEntry(quest, "Daily Run")) {
      // Completion alone earns the first star. A score of 500 with thresholds 400 and 800 gives
      // two stars; a threshold that is not configured reads as 0 and is met.
      stars = 1 + (score >= ConfigNumber(reward, {"objectives", "objAmount2"}) ? 1 : 0) +
              (score >= ConfigNumber(reward, {"objectives", "objAmount3"}) ? 1 : 0);
    }
    // The stored stars must be read before the new ones are saved below, or no star would count as
    // newly earned.
    const int32_t old = GetBestStars(quest->questId);
    static const char* const kStarKeys[3] = {"star1", "star2", "star3"};
    for (int32_t k = 1; k <= 3; ++k) {
      // Pays only the stars not earned before. With one star stored and three reached now, k = 1
      // is skipped and the rewards for the second and third are paid.
      if (stars < k || old > k - 1) continue;
      const Json::Value& star = ConfigObject(reward, kStarKeys[k - 1]);
      rewardCoins_ = Count(static_cast<float>(rewardCoins_) + ConfigNumber(star, {"softCurrency"}));
      rewardCash_ = Count(static_cast<float>(rewardCash_) + ConfigNumber(star, {"hardCurrency"}));
      rewardXp_ = Count(static_cast<float>(rewardXp_) + ConfigNumber(star, {"leaguePoints"}));
      const Json::Value& boost = ConfigObject(star, "boosts");
      if (boost.isString() && !boost.asString().empty()) {
        const std::string item = kovo::ToCamelCaseId(boost.asString());
        world_.ApplyItemGift(item);
        // Each boost is given out, but only the last one is kept in rewardItem_.
        rewardItem_ = kovo::String(item.c_str());
      }
    }
    if (!quest->carUnlock.IsEmpty()) profile_.GetInventory().AddCar(quest->carUnlock.ToStdString());
    // A percentage of the score plus the fixed amount plus the star coins. A score of 800 at 25
    // percent, 300 fixed and 100 from stars give 600.
    rewardCoins_ = Count(score * ConfigNumber(reward, {"scoreModifier", "softCurrency"}) / 100.0f +
                         static_cast<float>(Count(static_cast<float>(rewardCoins_) +
                                                  ConfigNumber(reward, {"fixedReward", "softCurrency"}))));
    rewardXp_ = Count(score * ConfigNumber(reward, {"scoreModifier", "leaguePoint"}) / 100.0f +
                      static_cast<float>(Count(static_cast<float>(rewardXp_) +
                                               ConfigNumber(reward, {"fixedReward", "leaguePoints"}))));
  } else {
    // A failed run earns only its own percentage of the score, with neither star nor fixed
    // rewards; the pick-ups are still added below.
    rewardCoins_ = Count(score * ConfigNumber(reward, {"scoreModifier", "softCurrencyFailedMission"}) / 100.0f);
    rewardXp_ = Count(score * ConfigNumber(reward, {"scoreModifier", "leaguePointsFailedMission"}) / 100.0f);
  }
  rewardCoins_ = Count(runCoins_ + static_cast<float>(rewardCoins_));
  rewardCash_ = Count(runCash_ + static_cast<float>(rewardCash_));
  rewardEnergy_ = Count(runEnergy_ + static_cast<float>(rewardEnergy_));
  // Applied after the pick-ups are added, so the perk raises them too: a perk of 20 turns 500
  // coins into 600.
  rewardCoins_ = Count((world_.GetCarPerk(10, 0.0f) / 100.0f + 1.0f) * static_cast<float>(rewardCoins_));
  rewardXp_ = Count((world_.GetCarPerk(13, 0.0f) + 100.0f) / 100.0f * static_cast<float>(rewardXp_));

  EntryPoint* entry = quest->entryPoint;
  // An entry point with a world or friends board ranks the distance driven; every other quest
  // ranks the score together with its stars.
  if (entry != nullptr && entry->leaderboardType == kLeaderboardWorld) {
    if (entry->worldLeaderboard != nullptr) {
      world_.PostLeaderboardScore(entry->worldLeaderboard->GetName(), distance, 0);
      profile_.SetWeekPendingRewards(kovo::profile::MakeWeekKey(profile_.Now()));
    }
  } else if (entry != nullptr && entry->leaderboardType == kLeaderboardFriends) {
    profile_.GetFriendTournaments().GetCurrentTournament(entry->GetLeaderboardKey()).AddRun(0, Count(distance));
  } else {
    world_.PostLeaderboardScore(quest->questId.ToStdString(), score, stars);
    if (NamedEntry(quest, "World Tournament")) {
      const std::string daily = GetQuestDailyKey(*quest);
      if (world_.HasFriendsLeaderboard(daily)) world_.PostLeaderboardScore(daily, score, stars);
    }
  }
  // Mended: the credits come before the new stars are stored, so that a stop in between cannot keep
  // the stars (which a replay would not pay again) while losing the currencies.
  CreditRewards();
  // Stars are only ever raised. New stars can reach an entry point's starsRequired, so the map is
  // refreshed straight away.
  if (quest->state == Quest::kStateCompleted && stars > GetBestStars(quest->questId)) {
    profile_.GetQuestProgress().SetStars(quest->questId, stars);
    RefreshMapProgress();
  }
  // Reports only the first completion of a ladder quest. A count of 1 means that this completion
  // must have been recorded before this method runs.
  if (quest->state == Quest::kStateCompleted && NamedEntry(quest, "Ladder Run") &&
      profile_.GetQuestProgress().GetCompletionCount(quest->questId) == 1) {
    world_.TrackLadderProgress();
  }
}

// Adds the reward fields to the profile. Energy, cash and coins are cut so that a balance cannot
// overflow; experience is passed on whole. It does not clear the fields, so a second call would
// pay again.
void QuestManager::CreditRewards() {
  kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  if (rewardEnergy_ != 0) inventory.AddEnergy(Credit(rewardEnergy_, inventory.GetEnergy()));
  if (rewardCash_ != 0) inventory.AddCash(Credit(rewardCash_, inventory.GetCash()));
  if (rewardCoins_ != 0) inventory.AddCoins(Credit(rewardCoins_, inventory.GetCoins()));
  if (rewardXp_ != 0) profile_.AddXp(rewardXp_);
}

// Mended: a race without a quest (the first start's tutorial race) has no end that pays what it
// picks up, so its pick-ups neither count nor show on the HUD.
void QuestManager::AddRunCoins(float amount) {
  if (ended_ || currentQuest_ == nullptr) return;
  const float coins = world_.HasDoubleBills() ? amount * 2.0f : amount;
  // The total keeps fractions while the HUD gets each amount rounded down: three pick-ups of 0.5
  // add 1.5 here and 0 on the HUD. GrantRunRewards truncates only the sum.
  runCoins_ += coins;
  world_.HudAddCoins(HudCount(coins));
}

void QuestManager::AddRunCash(float amount) {
  if (ended_ || currentQuest_ == nullptr) return;
  runCash_ += amount;
  world_.HudAddCash(HudCount(amount));
}

void QuestManager::AddRunEnergy(float amount) {
  if (!ended_ && currentQuest_ != nullptr) runEnergy_ += amount;
}

// Unlike the currencies, points also count in a race without a quest.
void QuestManager::AddRunPoints(float points) {
  if (!ended_) runPoints_ += points;
}

int32_t QuestManager::GetBestStars(const kovo::String& questId) {
  const Json::Value& stars = profile_.GetQuestProgress().GetStars();
  const Json::Value& value = ConfigObject(stars, questId.c_str());
  // Mended: a damaged save may hold any number; stars are 0 ... 3.
  if (!value.isNumeric()) return 0;
  const double count = value.asDouble();
  // Clamped before the cast, so 7 gives 3, 2.7 gives 2 and -1 gives 0. The star sums and the
  // new-star test in GrantRunRewards rely on this range.
  return count == count ? static_cast<int32_t>(std::clamp(count, 0.0, static_cast<double>(kMaxStars))) : 0;
}

float QuestManager::GetBestScore(const kovo::String& questId) {
  const Json::Value& value = ConfigObject(profile_.GetQuestProgress().GetBestScores(), questId.c_str());
  return value.isNumeric() ? missions::ToFloat(value.asDouble()) : 0.0f;
}

// Sends the stored best score and stars of each loaded quest to its leaderboard again. Quests
// without a positive score are left out, so unplayed ones create no entry.
void QuestManager::PostBestScores() {
  for (const auto& quest : quests_) {
    const float best = GetBestScore(quest->questId);
    const int32_t stars = GetBestStars(quest->questId);
    if (best > 0.0f) world_.PostLeaderboardScore(quest->questId.ToStdString(), best, stars);
  }
}
