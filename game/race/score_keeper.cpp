/*
 * Turns what the player's car does into the run's statistics, combo score, nitro, HUD messages and
 * voices. Stunts, takedowns and near misses are booked as statistics, and all but the ground
 * stunts then go through ComboStep, which raises one family's count, scales the score by the sum
 * of the three counts and restarts the timer they share. Update books the distance driven and runs
 * that timer down, and AnnounceCombo closes the combo. Rewards come from the tuning, so ReadTuning
 * or SetTuning has to run before events are worth anything. The player may be null and is tested
 * before each use, while the services pointer is used untested and must be valid throughout.
 */
#include "game/race/score_keeper.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/race/global_params.h"
#include "game/race/race_tutorial_link.h"
#include "game/cars/stunt_interface.h"
#include "game/online/online_game_config.h"

namespace {

// The keeper constructed last, or null once that one is destroyed.
ScoreKeeper* instance = nullptr;

// Reward slots of StuntRewards.
enum NitroSlot : size_t {
  // The nitro and coin slots are ordered differently, so an index of one must not be used for the
  // other: a flip is slot 2 here but slot 4 among the coins.
  kNitroJump = 0, kNitroThreeSixty = 1, kNitroFlip = 2, kNitroBarrelRoll = 3, kNitroTwister = 4, kNitroTunnel = 5,
  kNitroTakedown = 8, kNitroNarrowEscape = 9, kNitroNearMiss = 10, kNitroNearMissSecond = 11,
};
// Both near-miss kinds share coin slot 10, whereas their nitro has a slot each (10 and 11).
enum CoinSlot : size_t {
  kCoinsJump = 0, kCoinsTwister = 1, kCoinsTunnel = 2, kCoinsBarrelRoll = 3, kCoinsFlip = 4, kCoinsThreeSixty = 5,
  kCoinsTakedown = 9, kCoinsNearMiss = 10, kCoinsNarrowEscape = 11,
};

// The amount shown beside a message: the coins as "%d" when shown is true, else empty.
std::string AmountText(double coins, bool shown) {
  if (!shown) return {};
  char text[32];
  // Converting a double outside the int range is undefined, so the amount is clamped first. The
  // fraction is dropped (99.9 shows "99") and a non-finite amount shows "0".
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(std::isfinite(coins) ? std::fmax(std::fmin(coins, 2147483647.0), -2147483648.0) : 0.0));
  return text;
}

// A member of a JSON object, or null (no lookup on other kinds, which would not be an object).
const Json::Value* Member(const Json::Value* value, const char* name) {
  if (value == nullptr || !value->isObject()) return nullptr;
  // This find takes the two ends of the name and gives null when the member is absent, which lets
  // lookups be nested without a test at each level.
  return value->find(name, name + std::char_traits<char>::length(name));
}

// Missing, non-numeric and non-finite values all become 0, so a bad configuration value cannot
// spread into the coin sums.
double NumberOf(const Json::Value* value) {
  if (value == nullptr || !value->isNumeric()) return 0.0;
  const double number = value->asDouble();
  return std::isfinite(number) ? number : 0.0;
}

}  // namespace

// The services are borrowed: the keeper never deletes them, so they must outlive its use.
ScoreKeeper::ScoreKeeper(ScoreServices* services) : services_(services) {
  instance = this;
  kovo::cars::ScoreSink::Set(this);
}

// Each registration is cleared only if it still points here. If a second keeper was built after
// this one, destroying this one leaves the second registered.
ScoreKeeper::~ScoreKeeper() {
  if (instance == this) instance = nullptr;
  if (kovo::cars::ScoreSink::Get() == this) kovo::cars::ScoreSink::Set(nullptr);
}

ScoreKeeper* ScoreKeeper::GetInstance() { return instance; }

// Starts from a fresh Tuning, so without global parameters their fields return to the defaults
// instead of keeping the previous level's values. The online multiplier is read in either case.
void ScoreKeeper::ReadTuning() {
  Tuning tuning;
  if (const GlobalParams* params = GlobalParams::GetInstance(); params != nullptr) {
    const GlobalParams::StuntFx& stunt = params->GetStuntFx();
    tuning.comboTimeMs = stunt.comboTime;
    tuning.comboExtenderRatio = params->GetMagnetParams().comboTimeExtenderRatio;
    tuning.wrongJumpDamage = static_cast<float>(stunt.wrongJumpDamage);
    tuning.nitroGainBig = stunt.nitroGainCollectibleBig;
    tuning.nitroGainSmall = stunt.nitroGainCollectibleSmall;
    tuning.fixitPoints = static_cast<float>(params->GetPickupParams().fixitTotalPoints);
    tuning.wrenchPoints = static_cast<float>(params->GetPickupParams().wrenchTotalPoints);
    tuning.rewards = stunt.rewards;
  }
  const Json::Value& root = OnlineGameConfig::GetRoot();
  // A level missing from the path yields null for the rest of the chain, and NumberOf makes that
  // 0: the distance then earns no coins.
  tuning.distanceMultiplier =
      NumberOf(Member(Member(Member(&root, "stuntsIncomes"), "distanceMultiplier"), "coinsReward"));
  tuning_ = tuning;
}

// Clears what belongs to one run. The tuning and the boost flags are kept, so boosts set before
// the level starts can still be consumed after it.
void ScoreKeeper::Reset(ScorePlayer* playerCar) {
  player_ = playerCar;
  stats_.Clear();
  bestCombo_ = 0;
  aerialTotal_ = abilityTotal_ = destructionTotal_ = 0;
  aerialCombo_ = abilityCombo_ = destructionCombo_ = 0;
  comboTimer_ = 0;
}

// The statistics hold their own mission-ended flag, so it is refreshed from the quest before every
// write.
void ScoreKeeper::Add(int32_t statistic, double amount) {
  stats_.SetMissionEnded(services_->IsQuestEnded());
  stats_.AddFloat(statistic, amount);
}

void ScoreKeeper::Count(int32_t statistic) {
  stats_.SetMissionEnded(services_->IsQuestEnded());
  stats_.Add(statistic, 1);
}

void ScoreKeeper::Update(uint32_t dtMs) {
  if (player_ != nullptr) {
    // The perk scales the distance itself, and with it every metre statistic below: 1000 m with a
    // perk of 1.25 is booked as 1250 m.
    const double travelled =
        static_cast<double>(player_->GetDistanceTravelled()) * services_->GetCarPerkValue(kPerkDistance, 1.0f);
    const double previous = stats_.Get(kDistance);
    // The metres covered never go back: a respawn that puts the car behind where it was (or any
    // step back along the track) takes nothing from the run's distance and score; the metres
    // driven again count once the car is past its furthest point.
    const double distance = std::max(travelled, previous);
    stats_.SetMissionEnded(services_->IsQuestEnded());
    stats_.SetFloat(kDistance, distance);
    // The categories are independent, so the same metres can count in several: 30 m drifted under
    // nitro add 30 to both. Sliding and two wheels exclude each other, being values of one motion
    // state.
    if (distance > previous) {
      const double covered = distance - previous;
      const int32_t motion = player_->GetMotionState();
      if (player_->IsNitroActive()) Add(kMetersNitro, covered);
      // Within 1 km/h below the top speed already counts as maximum speed.
      if (player_->GetSpeed() > player_->GetTopSpeed() - 1.0f) Add(kMetersMaxSpeed, covered);
      if (motion == kovo::cars::kStuntSlide) Add(kMetersSliding, covered);
      if (motion == kovo::cars::kStuntTwoWheels) Add(kMetersTwoWheels, covered);
      if (player_->IsDrifting()) Add(kMetersDrifting, covered);
      if (player_->IsDrafting()) Add(kMetersDrafting, covered);
    }
    services_->OfferTopSpeed(player_->GetSpeed());
  }
  // The combo clock runs down only while the car drives normally; a frame that reaches the time left
  // ends the combo, paused or not.
  if (comboTimer_ > 0) {
    // With 16 ms left, a 16 ms frame ends the combo. The comparison is made in 64 bits so that a
    // very large dtMs cannot turn negative.
    if (static_cast<int64_t>(dtMs) >= comboTimer_) {
      AnnounceCombo(kovo::cars::kComboTimedOut);
    } else if (!IsComboTimerPaused()) {
      // Here dtMs is less than the time left, so the cast fits and the timer stays above 0.
      comboTimer_ -= static_cast<int32_t>(dtMs);
    }
  }
  // The best combo is the largest sum of the three counts found at the end of an update: 2 aerial,
  // 1 ability and 1 destruction make 4.
  bestCombo_ = std::max(bestCombo_, aerialCombo_ + abilityCombo_ + destructionCombo_);
}

// The run's statistics are the player's own and merge into the profile whether or not the online
// side is up: a run played offline keeps its lifetime statistics.
int32_t ScoreKeeper::CommitRunStats() { return services_->MergeRunIntoProfile(stats_); }

float ScoreKeeper::GetComboMultiplier() const {
  // The families add up rather than multiply: 2 aerial and 1 destruction give 3. Without a combo
  // the multiplier is 1, not 0.
  const int32_t sum = aerialCombo_ + abilityCombo_ + destructionCombo_;
  return sum == 0 ? 1.0f : static_cast<float>(sum);
}

int32_t ScoreKeeper::ComboTime() const {
  if (player_ != nullptr && player_->IsComboExtenderActive()) {
    // Rounded to the nearest millisecond: 5000 ms with a ratio of 0.5 gives 7500. The extender is
    // looked at when the timer is restarted, so one activated during a combo takes effect at the
    // next step.
    const double extended =
        std::floor(static_cast<double>(tuning_.comboTimeMs) * (tuning_.comboExtenderRatio + 1.0) + 0.5);
    return static_cast<int32_t>(std::fmax(0.0, std::fmin(extended, 2147483647.0)));
  }
  return static_cast<int32_t>(std::min<uint32_t>(tuning_.comboTimeMs, std::numeric_limits<int32_t>::max()));
}

// Drafting or any stunt motion holds the clock. Without a player it is not paused, so a combo left
// running still expires.
bool ScoreKeeper::IsComboTimerPaused() const {
  return player_ != nullptr && (player_->IsDrafting() || player_->GetMotionState() != kovo::cars::kStuntNone);
}

float ScoreKeeper::GetComboTimeFraction() const {
  if (tuning_.comboTimeMs == 0) return 0.0f;
  // Measured against the plain combo time, not the extended one: with 7500 ms left of a 5000 ms
  // setting the fraction stays at 1 until less than 5000 ms remain.
  const float fraction = static_cast<float>(comboTimer_) / static_cast<float>(tuning_.comboTimeMs);
  return std::fmin(1.0f, std::fmax(0.0f, fraction));
}

// Books one step of a family. The count is raised before the multiplier is read, so a step counts
// itself: an aerial step after one aerial and one ability step is scored times 3.
void ScoreKeeper::ComboStep(Family family, float amount) {
  int32_t* combo = nullptr;
  int32_t countStatistic = 0;
  switch (family) {
    case Family::kAerial:
      ++aerialTotal_;
      combo = &aerialCombo_;
      countStatistic = kComboAerialCount;
      break;
    case Family::kAbility:
      ++abilityTotal_;
      combo = &abilityCombo_;
      countStatistic = kComboAbilityCount;
      break;
    case Family::kDestruction:
      ++destructionTotal_;
      combo = &destructionCombo_;
      countStatistic = kComboDestructionCount;
      break;
  }
  ++*combo;
  // The first step of a family does not count as a combo: three aerial steps in one combo add 2.
  if (*combo > 1) Add(countStatistic, 1.0);
  const double multiplier = GetComboMultiplier();
  const double plain = static_cast<double>(amount) * multiplier;
  double score = plain;
  switch (family) {
    case Family::kAerial:
      // The perk's share is booked separately. An amount of 100 at multiplier 3 with a perk of
      // 1.25 scores 375, of which 75 is credited to the perk.
      score = multiplier * (amount * static_cast<double>(services_->GetCarPerkValue(kPerkAerialScore, 1.0f)));
      Add(kStuntScoreWinByCarPerk, score - plain);
      Add(kStuntScoreMission, score);
      Add(kStuntScoreTotal, score);
      break;
    // No perk is applied here because OnNearMiss has already put it into the amount.
    case Family::kAbility:
      Add(kAbilityScoreMission, score);
      Add(kAbilityScoreTotal, score);
      break;
    case Family::kDestruction:
      score = multiplier * (amount * static_cast<double>(services_->GetCarPerkValue(kPerkDestruction, 1.0f)));
      Add(kDestructionScoreWinByCarPerk, score - plain);
      Add(kDestructionScoreMission, score);
      Add(kDestructionScoreTotal, score);
      break;
  }
  // A step of any family gives the shared timer its full time again, which also keeps the other
  // families' counts alive.
  comboTimer_ = ComboTime();
  if (family == Family::kAerial && aerialCombo_ == 3) services_->PlayVoice("jumps", false);
  // Only the displayed score is limited to what a float can hold; the statistics above received
  // the full value.
  const double shown = std::isfinite(score) ? std::fmax(std::fmin(score, 3.4e38), -3.4e38) : 0.0;
  services_->DisplayCombo(aerialCombo_, abilityCombo_, destructionCombo_, static_cast<float>(shown),
                          static_cast<float>(multiplier), false, 0);
}

// Closes the combo, either from Update on a timeout or from the car code with its own reason. The
// counts are cleared last because the display, the multiplier and the voice event are all taken
// from them. Without a combo nothing is shown or played.
void ScoreKeeper::AnnounceCombo(int32_t reason) {
  const int32_t sum = aerialCombo_ + abilityCombo_ + destructionCombo_;
  if (aerialCombo_ > 0 || abilityCombo_ > 0 || destructionCombo_ > 0) {
    services_->DisplayCombo(aerialCombo_, abilityCombo_, destructionCombo_, 0.0f, GetComboMultiplier(), true, reason);
  }
  if (sum > 1) {
    char event[64];
    // A sum of 4 plays "ev_vo_getaway_girl_combo_004". A lone step gets no voice, and none is
    // started while another voice is playing.
    std::snprintf(event, sizeof(event), "ev_vo_getaway_girl_combo_%03d", sum);
    if (!services_->IsGroupPlaying("voice")) services_->PlaySound(event);
  }
  // Update looks only at a timer above 0, so zeroing it keeps a closed combo from timing out
  // again.
  comboTimer_ = 0;
  aerialCombo_ = abilityCombo_ = destructionCombo_ = 0;
}

// The shared path of the aerial stunts; callers have already checked that the quest is running.
// The coins reward is the base amount of the combo score, while the message shows it without
// multiplier or perk.
void ScoreKeeper::AerialStunt(int32_t statistic, float nitro, float coins, const char* textId, bool tellTracker,
                              int32_t rating) {
  Add(statistic, 1.0);
  if (tellTracker) services_->OnStatisticChanged(statistic);
  if (player_ != nullptr) player_->AddNitro(nitro, true);
  ComboStep(Family::kAerial, coins);
  services_->DisplayMessage("aerial_notification", 1, services_->GetText(textId), AmountText(coins, coins > 0.0f), "1", 1,
                            rating);
}

void ScoreKeeper::OnNormalJump(int32_t rating) {
  // After the quest has ended a stunt is dropped whole: no statistic, nitro, combo step or
  // message. The other stunt, takedown and near-miss handlers begin with the same test.
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  AerialStunt(kNormalJump, r.nitro[kNitroJump], r.coins[kCoinsJump], "STR_STUNT_NORMAL_JUMP", true, rating);
}

void ScoreKeeper::OnBarrelRoll(int32_t rating) {
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  AerialStunt(kBarrelRoll, r.nitro[kNitroBarrelRoll], r.coins[kCoinsBarrelRoll], "STR_STUNT_BARREL_ROLL", true,
              rating);
}

void ScoreKeeper::OnThreeSixty(int32_t rating) {
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  AerialStunt(kThreeSixty, r.nitro[kNitroThreeSixty], r.coins[kCoinsThreeSixty], "STR_STUNT_360", true, rating);
}

void ScoreKeeper::OnFlip(int32_t rating) {
  if (services_->IsQuestEnded()) return;
  // The flip counts and shows as a 360, with the flip's own rewards.
  const StuntRewards& r = tuning_.rewards;
  AerialStunt(kThreeSixty, r.nitro[kNitroFlip], r.coins[kCoinsFlip], "STR_STUNT_360", true, rating);
}

void ScoreKeeper::OnTwister(int32_t rating) {
  if (services_->IsQuestEnded()) return;
  // Read before AerialStunt raises the count, so the voice is left out only when this twister is
  // the fourth aerial step of the combo.
  if (aerialCombo_ != 3) services_->PlayVoice("twister_low", false);
  const StuntRewards& r = tuning_.rewards;
  AerialStunt(kTwister, r.nitro[kNitroTwister], r.coins[kCoinsTwister], "STR_STUNT_TWISTER", true, rating);
}

void ScoreKeeper::OnTunnel(int32_t rating) {
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  // A tunnel passes false for tellTracker, so unlike the other aerial stunts it does not report
  // its statistic through OnStatisticChanged.
  AerialStunt(kTunnel, r.nitro[kNitroTunnel], r.coins[kCoinsTunnel], "STR_STUNT_TUNNEL", false, rating);
}

// Ground stunts give no nitro and are no combo step: the caller's coins enter the stunt score
// without the multiplier. With 0 coins the stunt still counts and its message appears without an
// amount.
void ScoreKeeper::GroundStunt(int32_t statistic, const char* textId, int32_t rating, int32_t coins) {
  if (services_->IsQuestEnded()) return;
  Add(statistic, 1.0);
  services_->OnStatisticChanged(statistic);
  Add(kStuntScoreMission, coins);
  Add(kStuntScoreTotal, coins);
  services_->DisplayMessage("aerial_notification", 1, services_->GetText(textId), AmountText(coins, coins >= 1.0), "1", 1,
                            rating);
}

void ScoreKeeper::OnSlide(int32_t rating, int32_t coins) { GroundStunt(kSlide, "STR_STUNT_SLIDE", rating, coins); }
void ScoreKeeper::OnTwoWheels(int32_t rating, int32_t coins) {
  GroundStunt(kTwoWheels, "STR_STUNT_TWO_WHEELS", rating, coins);
}
void ScoreKeeper::OnDrifting(int32_t rating, int32_t coins) {
  GroundStunt(kDrifting, "STR_STUNT_DRIFTING", rating, coins);
}

void ScoreKeeper::OnTakedown() {
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  Count(kTakedowns);
  ComboStep(Family::kDestruction, r.coins[kCoinsTakedown]);
  const std::string amount = AmountText(r.coins[kCoinsTakedown], r.coins[kCoinsTakedown] > 0.0f);
  if (player_ != nullptr) player_->AddNitro(r.nitro[kNitroTakedown], true);
  services_->DisplayMessage("destruction_notification", 1, services_->GetText("STR_STUNT_TAKEDOWN"), amount, "1", 1,
                            0);
}

void ScoreKeeper::OnNearMiss(int32_t kind) {
  if (services_->IsQuestEnded()) return;
  const StuntRewards& r = tuning_.rewards;
  const char* textId = "STR_STUNT_NEARMISS";
  float nitro = r.nitro[kNitroNearMiss];
  float coins = r.coins[kCoinsNearMiss];
  switch (kind) {
    case kovo::cars::kNearMissUnbreakable:
      break;
    case kovo::cars::kNearMissBreakable:
      // A breakable obstacle changes only the nitro; text and coins stay those of the ordinary
      // near miss.
      nitro = r.nitro[kNitroNearMissSecond];
      break;
    case kovo::cars::kNarrowEscape:
      textId = "STR_STUNT_NARROWESCAPE";
      nitro = r.nitro[kNitroNarrowEscape];
      coins = r.coins[kCoinsNarrowEscape];
      break;
    default:
      // An unknown kind leaves before anything is booked or shown.
      return;
  }
  if (player_ != nullptr) player_->AddNitro(nitro, true);
  Count(kNearMiss);
  services_->PlayVoice("nearmiss", false);
  // The perk enters the combo amount but not the message: 50 coins with a perk of 1.5 pass 75 to
  // ComboStep, while the HUD shows "50".
  ComboStep(Family::kAbility, services_->GetCarPerkValue(kPerkNearMiss, 1.0f) * coins);
  const std::string amount = AmountText(coins, coins > 0.0f);
  services_->DisplayMessage("dexterity_notification", 1, services_->GetText(textId), amount, "1", 1, 0);
}

// The tuning holds the damage as a positive number, hence the minus sign. The combo is left as it
// is, and the jump counts even after the quest has ended.
void ScoreKeeper::OnWrongJump() {
  if (player_ != nullptr) player_->ChangeHealth(-tuning_.wrongJumpDamage);
  Count(kWrongJump);
}

// Applies a pickup to the car and counts it as taken, then by kind where it has a statistic, then
// as used. Type 1 thus counts statistics 11, 36 and 12.
void ScoreKeeper::OnPickupCollected(int32_t type) {
  Count(kCollectiblesPickedUp);
  lastPickup_ = type;
  switch (type) {
    case 1:
      Count(kNitroCollected);
      if (player_ != nullptr) player_->CollectNitroPickup();
      services_->PlayVoice("nitro", true);
      break;
    case 2:
      if (player_ != nullptr) player_->ChangeHealth(tuning_.fixitPoints);
      break;
    case 3:
      if (player_ != nullptr) player_->ChangeHealth(tuning_.wrenchPoints);
      break;
    case 4:
      Count(kPulseCollected);
      if (player_ != nullptr) player_->CollectPulsePickup();
      break;
    case 5:
      Count(kRageCollected);
      if (player_ != nullptr) player_->CollectRagePickup();
      break;
    case 8:
      Count(kFuelCollected);
      break;
    // Counted as taken and used, with no effect on the car here.
    case 9:
      break;
    case 13:
      Count(kNitroFillBig);
      // Nitro from these pickups is added with force false, whereas stunts, takedowns and near
      // misses pass true.
      if (player_ != nullptr) player_->AddNitro(tuning_.nitroGainBig, false);
      break;
    case 14:
      Count(kNitroFillSmall);
      if (player_ != nullptr) player_->AddNitro(tuning_.nitroGainSmall, false);
      break;
    default:
      return;  // not used: stays the last pickup
  }
  Count(kCollectiblesUsed);
  lastPickup_ = kNoPickup;
}

void ScoreKeeper::OnPickupEvent(int32_t event) {
  constexpr int32_t kFuelPickup = 8;
  constexpr int32_t kCountedEvents[] = {kCollectiblesPickedUp, kCollectiblesUsed, kNitroCollected, kPulseCollected,
                                        kRageCollected, kNitroFillBig, kNitroFillSmall};
  if (event == kFuelPickup) {
    OnPickupCollected(kFuelPickup);
    return;
  }
  // Events are statistic numbers, so the list acts as a filter: without it an event 13 would count
  // a normal jump.
  for (const int32_t counted : kCountedEvents) {
    if (event == counted) Count(event);
  }
}

void ScoreKeeper::OnGoldenPartCollected(int32_t tier) {
  // Tiers 1 to 5 map to statistics 6 to 10. A tier of 6 would reach 11, the count of pickups
  // taken, so the range must be checked.
  if (tier >= 1 && tier <= 5) Count(kGoldenPartFirst + tier - 1);
}

uint32_t ScoreKeeper::AddCoins(uint32_t amount, int32_t statistic) {
  if (amount == 0) return 0;
  double coins = amount;
  // This depends on the numbering: every statistic from 13 to 22 takes the stunt coin perk, so a
  // new one placed in that range would take it too.
  if (statistic >= kNormalJump && statistic <= kDrifting) {
    coins = std::trunc(coins * services_->GetCarPerkValue(kPerkStuntCoins, 1.0f));
  }
  if (!std::isfinite(coins) || coins < 0.0) coins = 0.0;
  double extra = 0.0;
  if (stats_.HasExtraCoins()) {
    extra = std::ceil(static_cast<double>(stats_.GetExtraCoinFactor()) * coins);
    if (!std::isfinite(extra) || extra < 0.0) extra = 0.0;
  }
  // The sum is capped before the cast, so the value handed on never exceeds what the statistics
  // accept as their maximum.
  const double booked = std::fmin(coins + extra, RaceStats::kMax);
  stats_.SetMissionEnded(services_->IsQuestEnded());
  // When the statistics refuse the amount the caller gets 0, not the coins it asked for.
  if (!stats_.Add(statistic, static_cast<int64_t>(booked))) return 0;
  return static_cast<uint32_t>(booked);
}

uint32_t ScoreKeeper::ComputeDistanceCoins() const {
  const double distanceCoins =
      static_cast<double>(static_cast<float>(tuning_.distanceMultiplier)) * static_cast<double>(stats_.GetInt(kDistance));
  const double scores = static_cast<double>(stats_.GetInt(kStuntScoreTotal)) +
                        static_cast<double>(stats_.GetInt(kAbilityScoreTotal)) +
                        static_cast<double>(stats_.GetInt(kDestructionScoreTotal));
  // Fractions are dropped before the perk and again after it. At 0.5 per metre, 1235 m give 617.5;
  // with 300 of scores that is 917.5, cut to 917, and a perk of 1.25 makes 1146.25, paid as 1146.
  const double coins =
      std::trunc(static_cast<double>(services_->GetCarPerkValue(kPerkRunCoins, 1.0f)) * std::trunc(distanceCoins + scores));
  // Written as a negated test so that NaN also gives 0.
  if (!(coins > 0.0)) return 0;
  // A double beyond the uint32_t range cannot be converted, so the result stops at the maximum.
  return coins >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(coins);
}

int32_t ScoreKeeper::Consume(bool* flag, const char* item) {
  // The flag is cleared before the item is used and whatever its result, so one setting takes at
  // most one item; a second call returns 0 without touching the inventory.
  if (!*flag) return 0;
  *flag = false;
  return services_->UseBoostItem(item);
}

void ScoreKeeper::OnCarEvent() {
  if (RaceTutorialLink* tutorials = RaceTutorialLink::Get()) tutorials->OnCarEvent(RaceTutorialLink::kStuntEvent, 0.0f);
}
