#pragma once

// The player's profile as the missions, the cars and the race use it: the quest-progress record
// (completion counts, best scores and stars by quest id, the last quest played), the lifetime
// statistics the missions keep, the inventory's balances and owned cars, the daily quest records
// of the entry points and the friend tournaments, experience, level and plate.
//
// The profile is one JSON document of format 5, saved as the third block of "save.enc" after
// every change once a Load has completed (profile_save_files.h). A failed save keeps the profile
// dirty; Update retries it and Flush forces it. Several changes inside a batch save once.

#include <json/value.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/profile/grant_ledger.h"
#include "game/profile/daily_challenges.h"
#include "game/profile/daily_events.h"
#include "game/profile/daily_quest_records.h"
#include "game/profile/friend_tournaments.h"
#include "game/profile/league.h"
#include "game/profile/live_events.h"
#include "game/profile/profile_save_files.h"
#include "game/profile/profile_save_writer.h"
#include "game/profile/race_stats.h"
#include "game/profile/server_timer.h"
#include "game/profile/tournament_weeks.h"
#include "game/profile/weekly_challenges.h"

namespace kovo::profile {

// The case-insensitive MurmurHash2 of a text: every byte OR-ed with 0x20 before it is mixed, so
// that ASCII letters hash alike in either case.
uint32_t HashTextNoCase(const std::string& text, uint32_t seed);
// The seed the profile's anonymous names and the daily challenges hash with.
constexpr uint32_t kNameHashSeed = 1045749;


// The server day key "%02d_%02d_%04d" (day, month, year) of a time in UTC seconds.
std::string MakeDayKey(int64_t seconds);

// What the quest progress reads of the quest manager's quests and map areas.
class QuestCatalogue {
 public:
  virtual ~QuestCatalogue() = default;
  // The quest's type name; false when the quest manager does not know the quest.
  virtual bool FindQuestType(const std::string& questId, std::string* type) = 0;
  // The id of the quest after it ("" at the end of a chain).
  virtual std::string GetNextQuest(const std::string& questId) = 0;
  // The 1-based position of the last unlocked map area, 0 when none is.
  virtual int32_t GetCurrentTier() = 0;
  // The first quest of the last unlocked area's first "Ladder Run" entry point; false when there
  // is no such area or entry point.
  virtual bool GetGetawayChainStart(std::string* questId) = 0;
  // Whether the configuration's "questReward" has an entry for the quest.
  virtual bool HasQuestReward(const std::string& questId) = 0;
};

// The server time the dates of the progress use, the device clock until the server's is known.
int64_t ProgressClockNow();

// The quest-progress record: JSON objects of completion counts, best scores and stars by quest
// id, the id of the last quest played and the date of the last progress.
class QuestProgress {
 public:
  bool IsCompleted(const kovo::String& questId) const;
  int32_t GetCompletionCount(const kovo::String& questId) const;
  // Adds 1 to the quest's completion count (creating it).
  void IncrementCounter(const kovo::String& questId);
  void SetCompletionCount(const kovo::String& questId, int32_t count);
  const Json::Value& GetStars() const { return stars_; }
  const Json::Value& GetBestScores() const { return bestScores_; }
  void SetStars(const kovo::String& questId, int32_t stars);
  void SetBestScore(const kovo::String& questId, double score);
  // The stars of every quest, summed (each as stored).
  int32_t GetTotalStars() const;
  // The best score of a quest in single precision, 0 when none.
  float GetQuestBestScore(const kovo::String& questId) const;
  // The quest played last; a new one saves.
  const kovo::String& GetCurrentQuest() const { return lastQuestId_; }
  void SetCurrentQuest(const kovo::String& questId);
  // The member names of the record (the quests with a completion count).
  std::vector<std::string> GetKeys() const;

  // Quest types by bit of a mask; kAllQuests passes every quest, whatever its type.
  static constexpr uint32_t kWorldTournament = 1, kFriendsTournament = 2, kLadderRun = 4, kPlaygroundJump = 8,
                            kPlaygroundDestruction = 16, kAllQuests = 0xFFFF;
  void SetCatalogue(QuestCatalogue* catalogue) { catalogue_ = catalogue; }
  QuestCatalogue* GetCatalogue() const { return catalogue_; }
  // Over the counts (of other when given): 1 per quest passing the mask with a count above 0
  // (countMode), else the counts summed.
  int64_t CountCompleted(uint32_t mask, bool countMode, const Json::Value* other = nullptr) const;
  // The best of the scores whose quest passes the mask (kAllQuests: the lifetime best given).
  float GetBestScore(uint32_t mask, float lifetimeBest, const Json::Value* completed = nullptr,
                     const Json::Value* scores = nullptr) const;
  float GetTotalScore(uint32_t mask, const Json::Value* ids = nullptr, const Json::Value* scores = nullptr) const;
  // The stars of the quests that count (known, rewarded, not a tutorial, test, daily run or boss
  // fight), or of one quest.
  int32_t GetTotalStarsOf(const Json::Value* stars, const std::string* questId) const;
  // The first quest of the current getaway chain not completed yet, "FINISHED" when none; a loop
  // in the chain ends at its first repeated quest.
  std::string GetCurrentGetAwayQuest() const;
  void SetLastProgressDateNow();
  const std::string& GetLastProgressDate() const { return lastProgressDate_; }
  // Whole days since the last progress, 0 when the date lies ahead or does not parse.
  int64_t GetDaysSinceLastProgress(int64_t now) const;
  void Clear();
  void SetChangeHook(const ProfileChangeHook* hook) { changed_ = hook; }
  // The "_questData" object, with the computed count of completed missions.
  void Save(Json::Value& questData) const;
  // Without "_completedMissions" the record is cleared and its own last progress date kept;
  // members of a wrong type read as empty. A date that is empty after the load becomes now.
  void Load(const Json::Value& questData);

 private:
  bool PassesMask(const std::string& questId, uint32_t mask) const;
  const ProfileChangeHook* changed_ = nullptr;
  QuestCatalogue* catalogue_ = nullptr;
  std::string lastProgressDate_;
  Json::Value completions_{Json::objectValue};
  Json::Value bestScores_{Json::objectValue};
  Json::Value stars_{Json::objectValue};
  kovo::String lastQuestId_;
};


// Car names ordered ignoring ASCII letter case: "Corvane_GT" and "corvane_gt" are one car.
struct CarNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// An owned car with its three upgrade levels (engine, tanker, transmission), its paint and decal
// and the races started with it.
struct OwnedCar {
  std::string carName;
  int32_t levels[3] = {0, 0, 0};
  std::string currentVisual;
  std::string currentDecal;
  int32_t useCounter = 0;
  // Delivery after the purchase, and an upgrade under way per slot.
  ServerTimer purchaseTimer;
  ServerTimer upgradeTimers[3];
  int32_t GetUpgradeLevel(int32_t kind) const { return kind >= 0 && kind < 3 ? levels[kind] : 0; }
  int32_t GetTotalUpgradeLevel() const;
  void IncrementUseCounter() { useCounter = useCounter < INT32_MAX ? useCounter + 1 : useCounter; }
  int32_t GetUseCounter() const { return useCounter; }
};

// The consumable boosts the inventory counts; the first seven are read from a saved profile but
// not written back (their counts last until the next load).
enum class Boost : int32_t {
  kMagnets,
  kCoinMultipliers,
  kReplacementCars,
  kLightspeedBoosts,
  kHalfNitro,
  kPimpMyCar,
  kFullNitro,
  kInvincibility,
  kDoubleBills,
  kComboExtender,
};
inline constexpr int32_t kBoostCount = 10;
// The boost's member name in "inventory" ("fullNitro" ...).
const char* BoostName(Boost boost);
// The boost of a member name (exact spelling), false when none.
bool FindBoost(const std::string& name, Boost* boost);

// An item of the offline store: its first billing method's currency and price, its first
// category and the quantity it grants.
struct StoreItem {
  std::string name;
  std::string category;
  std::string currency;  // "coins" or "cash", compared ignoring case
  int32_t price = 0;
  int32_t quantity = 1;
};

// The game's achievements record (the online layer's): each index below 40 unlocks once.
class ProfileAchievements {
 public:
  virtual ~ProfileAchievements() = default;
  // The record exists; the unlocks of the cars and the spending wait for it.
  virtual bool Exists() = 0;
  virtual void Unlock(int32_t index) = 0;
};

// The profile's online copy: requests to the player's profile at the storage service (credential
// "me") and objects written into the main player's standard profile. Answers are the online
// layer's; the profile sends and forgets.
class ProfileOnlineCopy {
 public:
  virtual ~ProfileOnlineCopy() = default;
  // The member path (empty: the whole profile), the operation ("batch_set" or "add") and the
  // object (a document, or a number for "add").
  virtual void SendStorageRequest(const std::string& selector, const std::string& operation,
                                  const Json::Value& object) = 0;
  // Writes the object's members into the standard profile.
  virtual void SaveToStandardProfile(const Json::Value& object) = 0;
  // The visibility settings of the stored profile of the anonymous account type (19), answered
  // later on the game thread: true and the answer's first element (null for an empty answer), or
  // false when the request failed.
  using VisibilityDone = std::function<void(bool ok, const Json::Value& visibility)>;
  virtual void RequestVisibility(VisibilityDone done) = 0;
  // Sends the visibility settings of the anonymous account type's stored profile.
  virtual void SendVisibility(const Json::Value& visibility) = 0;
  // Downloads the save a customer-care message names into the restore file, answered later on
  // the game thread with the save manager's result (0: downloaded) and the file's name.
  using RestoreDone = std::function<void(int32_t result, const std::string& fileName)>;
  virtual void DownloadRestore(const Json::Value& message, RestoreDone done) = 0;
  // Deletes the player's stored profile at the storage service (the main player's account),
  // answered later on the game thread with the result (0: deleted).
  using DeleteDone = std::function<void(int32_t result)>;
  virtual void DeleteStoredProfile(DeleteDone done) = 0;
  // Replaces the stored profile of the account type: deleted, then written as the replacement
  // (visibility 4: the stored settings stay; credential "me"), in this order.
  virtual void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) = 0;
};

// The profile's own answer until the game installs its online copy: nothing is sent, the
// visibility request and a restore's download fail at once, a deletion succeeds at once.
class OfflineOnlineCopy : public ProfileOnlineCopy {
 public:
  void SendStorageRequest(const std::string&, const std::string&, const Json::Value&) override {}
  void SaveToStandardProfile(const Json::Value&) override {}
  void RequestVisibility(VisibilityDone done) override { done(false, Json::Value()); }
  void SendVisibility(const Json::Value&) override {}
  void DownloadRestore(const Json::Value&, RestoreDone done) override { done(-1, std::string()); }
  // There is no stored profile to delete.
  void DeleteStoredProfile(DeleteDone done) override { done(0); }
  void ReplaceStoredProfile(int32_t, const Json::Value&) override {}
};

// What a customer-care restore shows and reports around the profile: the game's localised
// texts, the optional restore's question, the mandatory restore's alert, the tracking of the
// answer and what follows an applied restore.
class RestoreServices {
 public:
  virtual ~RestoreServices() = default;
  // The localised text of an id.
  virtual std::string GetText(const std::string& id) = 0;
  // The localised text of an id without its markup and with its double quotes escaped (the car's
  // name in the question).
  virtual std::string GetEscapedText(const std::string& id) = 0;
  // Asks with the buttons "OK" and "Ignore" in the device language; answer(true) for "OK", at
  // most once.
  virtual void AskRestore(const std::string& text, std::function<void(bool accepted)> answer) = 0;
  // An alert with the "OK" button of the device language.
  virtual void ShowAlert(const std::string& text) = 0;
  // The player's answer with the restore message's id.
  virtual void TrackRestore(bool accepted, const std::string& messageId) = 0;
  // After an applied restore: the quests reload and the account state is reported.
  virtual void OnRestored() = 0;
};

// What the inventory and the profile tell the online layer's campaigns and event tracking: a store
// item bought, a balance or consumable run out, the start values of a new player, a change of
// league, every load.
class InventoryEvents {
 public:
  virtual ~InventoryEvents() = default;
  // A store item paid and granted.
  virtual void OnStoreItemBought(const StoreItem& item) = 0;
  // The balance or count of the item ran out ("coins", "cash", "energy", a boost's name,
  // "gangChangeToken").
  virtual void OnResourceEmpty(const std::string& item) = 0;
  // A profile without an inventory got the start values.
  virtual void OnDefaultResources() = 0;
  // The league rank changed by delta (not 0).
  virtual void OnLeagueRankChanged(int32_t delta) = 0;
  // A load completed.
  virtual void OnProfileLoaded() = 0;
};

// The balances and the owned cars. Credits saturate at INT32_MAX; a spend the balance does not
// cover changes nothing.
class PlayerInventory {
 public:
  // The energy of a new profile.
  static constexpr int32_t kStartEnergy = 5;
  // The achievements the inventory and the plate unlock.
  static constexpr int32_t kAchievementFullyUpgraded = 25;
  static constexpr int32_t kAchievementAllTiers = 26;
  static constexpr int32_t kAchievementThirtyCars = 27;
  static constexpr int32_t kAchievementPaint = 28;
  static constexpr int32_t kAchievementPlate = 29;
  static constexpr int32_t kAchievementCoinsSpent = 35;
  static constexpr int32_t kAchievementCashSpent = 36;
  int32_t GetEnergy() const { return energy_; }
  int32_t GetCoins() const { return coins_; }
  int32_t GetCash() const { return cash_; }
  int64_t GetConsumedCoins() const { return consumedCoins_; }
  int64_t GetConsumedCash() const { return consumedCash_; }
  // The energy's maximum: the configuration's, or no maximum while none is set.
  int32_t GetMaxEnergy() const { return maxEnergy_; }
  void SetMaxEnergy(int32_t maximum) { maxEnergy_ = maximum; }
  // One unit of energy comes back every period (seconds; 0 or below: none does) while below the
  // maximum.
  void SetEnergyRecoverySeconds(int64_t seconds) { recoverySeconds_ = seconds; }
  // Seconds to the next unit, -1 when the timer does not run.
  int64_t GetTimeLeftForEnergyRegeneration() { return energyTimer_.GetRemainingTime(); }
  // Seconds to a full tank, -1 when the timer does not run.
  int64_t GetTimeToFullEnergy();
  // Back to the values of a new inventory; the configuration (maximum, period, caps, sources, listeners)
  // and the change hook stay.
  void ResetValues();
  // Stops the energy timer at the maximum, starts it below when it does not run.
  void ReevaluateEnergyTimer();
  // A gift command's reset: no golden parts, boosts, decals, cars or item counts, the energy at
  // its maximum with its timer stopped; the balances, what was spent, the plates and the pending
  // level-up rewards stay. Saves.
  void ResetKeepingBalances();
  ServerTimer& GetEnergyTimer() { return energyTimer_; }
  // Per frame: the once-a-second checks (the regeneration period, a unit of energy back), then
  // the update hook (the records that update with the inventory).
  void Update(int32_t dtMs);
  void SetUpdateHook(std::function<void(int32_t dtMs)> hook) { updateHook_ = std::move(hook); }
  // Energy up to the maximum; nothing (and no save) when that is no increase.
  void AddEnergy(int32_t amount);
  // Negative amounts are refused; credits saturate at INT32_MAX.
  void AddCoins(int32_t amount);
  void AddCash(int32_t amount);
  void SetCoins(int32_t amount);
  void SetCash(int32_t amount);
  // The run is free when a draw of 1 to 99 from the game's random generator is at most the
  // current car's free-run perk (type 6); else energy is spent.
  bool ConsumeEnergy(int32_t amount);
  // The perk values of the car in use (the online layer's); none: no perks.
  using PerkSource = float (*)(int32_t perk, float fallback);
  void SetPerkSource(PerkSource source) { perkSource_ = source; }
  // The game's achievements record, not owned; null (tools, a profile of its own) unlocks nothing.
  void SetAchievements(ProfileAchievements* achievements) { achievements_ = achievements; }
  ProfileAchievements* GetAchievements() const { return achievements_; }
  // Unlocks through the record when there is one.
  void UnlockAchievement(int32_t index);
  // Who hears the purchases and the balances running out, not owned; null: nobody.
  void SetEvents(InventoryEvents* events) { events_ = events; }
  InventoryEvents* GetEvents() const { return events_; }
  static constexpr int32_t kFreeRunPerk = 6;
  // The configuration's energy block of the player's gang state ("energy"."inAGang" or
  // "energy"."notInAGang"): its "energyAmount" is the maximum and its "recoverySecondsPerUnit" the
  // regeneration period; nothing changes while it is missing.
  void ReadEnergyConfig();
  // Pays from the balance (a short balance or a negative amount changes nothing), counting what
  // was spent.
  bool ConsumeCoins(int32_t amount);
  bool ConsumeCash(int32_t amount);

  int32_t GetBoost(Boost boost) const { return boosts_[static_cast<size_t>(boost)]; }
  // Adds to a boost's count (negative amounts refused, saturating); saves.
  void AddBoost(Boost boost, int32_t amount);
  // One boost used: false (nothing changed) when none is left.
  bool ConsumeBoost(Boost boost);
  int32_t GetFullNitro() const { return GetBoost(Boost::kFullNitro); }
  int32_t GetInvincibility() const { return GetBoost(Boost::kInvincibility); }
  int32_t GetDoubleBills() const { return GetBoost(Boost::kDoubleBills); }
  int32_t GetComboExtender() const { return GetBoost(Boost::kComboExtender); }
  int32_t GetMagnets() const { return GetBoost(Boost::kMagnets); }

  // Golden car parts of tier 1 to 5, each up to its cap.
  int32_t GetGoldenCarParts(int32_t tier) const;
  void SetGoldenCarPartCap(int32_t tier, int32_t cap);
  // The caps of the level's global parameters ("GoldenCarPartsTier1" ...), read at each add;
  // none: the caps set above.
  using GoldenCapSource = int32_t (*)(int32_t tier);
  void SetGoldenCapSource(GoldenCapSource source) { goldenCapSource_ = source; }
  // One part of the tier unless the cap is reached (then nothing changes and nothing saves).
  bool AddGoldenCarPart(int32_t tier);

  // The bag of named counts (store items by name, "gangChangeToken", "leagueRank").
  int32_t GetItemCount(const std::string& name) const;
  void AddItemCount(const std::string& name, int32_t amount);
  int32_t GetGangChangeTokens() const { return GetItemCount("gangChangeToken"); }
  // One token used: false (nothing changed) when none is left.
  bool ConsumeGangChangeToken();
  // The owned licence plates, in the order they were got.
  const std::vector<std::string>& GetLicensePlates() const { return licensePlates_; }
  // The league number: the stored rank plus 1.
  int32_t GetLeagueRank() const { return GetItemCount("leagueRank") + 1; }
  // A change of league tells the league hook (the league starts again for the new one).
  void AddLeagueRank(int32_t delta);
  void SetLeagueChangeHook(std::function<void()> hook) { leagueChanged_ = std::move(hook); }

  // The unlocked decals, bit n for decal n of "customization"."decals".
  uint32_t GetDecals() const { return decals_; }
  // Unlocks a decal by its name (ignoring case) or its camel-case id, and puts it on the current
  // car; false when it was unlocked already or is past the 32 bits.
  bool UnlockDecal(const std::string& name);
  // The camel-case form of a configured decal name (the online layer's); none: names only.
  using IdForm = std::string (*)(std::string_view text);
  void SetIdForm(IdForm form) { idForm_ = form; }

  // Adds a car by id (no change when it is owned under any spelling of its letters' case);
  // unless delivered now, its configured delivery time runs first.
  void AddCar(const std::string& carName, bool deliverNow = true);
  // The configuration's delivery time of a car (its "timeOfDelivery" minutes) and waiting time of
  // an upgrade level (its "upgrades"[level - 1]."waitingTime" seconds; -1 past the table).
  int64_t GetDeliveryTime(const std::string& carName) const;
  int64_t GetUpgradeWaitingTime(const std::string& carName, int32_t level) const;
  // Seconds left of a delivery, -1 when none runs.
  int64_t GetDeliveryTimeLeft(const std::string& carName);
  // The smallest time left of the running deliveries, and of the running upgrades, among the
  // owned cars; -1 when none runs.
  int64_t GetSoonestDeliveryTimeLeft();
  int64_t GetSoonestUpgradeTimeLeft();
  void FinishDelivery(const std::string& carName);
  // Starts an upgrade of a slot: nothing while one runs or past the configured levels; at once
  // when instant or without a waiting time.
  void StartUpgrade(const std::string& carName, int32_t slot, bool instant);
  void CompleteUpgrade(const std::string& carName, int32_t slot);
  // Completes a finished upgrade (with its "upgrade_car" notification); the seconds left, -1
  // when none runs.
  int64_t UpdateUpgrade(const std::string& carName, int32_t slot);
  // Told the menus' push notifications ("upgrade_car").
  void SetNotificationHook(std::function<void(const char*)> hook) { notify_ = std::move(hook); }
  void SetConfigSource(const std::function<const Json::Value*()>* source) { config_ = source; }
  // Whether the player is in a gang, which chooses the energy settings (null: not in one).
  void SetGangSource(const std::function<bool()>* source) { inAGang_ = source; }
  OwnedCar* FindOwnedCar(const std::string& carName);
  const OwnedCar* FindOwnedCar(const std::string& carName) const;
  int32_t GetCarCount() const { return static_cast<int32_t>(cars_.size()); }
  // The sum of the upgrade levels over all owned cars.
  int32_t GetCarUpgradeCount() const;
  // The owned car with the most races (counters above 0; the first by name wins a tie).
  std::string GetFavoriteCar() const;
  // The car the player has chosen for racing (its entity name), empty when none.
  const std::string& GetCurrentCarName() const { return currentCar_; }
  void SetCurrentCar(const std::string& name) { currentCar_ = name; }
  // The owned car's paint, else the fallback (the definition's first paint).
  std::string GetCarVisualName(const std::string& carName, const std::string& fallback) const;
  // Sets an owned car's paint; saves only when it changes.
  void SetCarVisual(const std::string& carName, const std::string& visual);

  // A store item: pays its price in its currency and grants it in the same change, with one
  // save; false (nothing changed) when the currency is neither coins nor cash or the payment
  // fails.
  bool BuyItem(const StoreItem& item);
  // The visual a bought paint names among the visuals of the car the garage shows: that car's
  // owned-car name and the visual's own name; false when the car has no such visual. Without a
  // choice the paint goes to the current car as it is named.
  using PaintChoice = std::function<bool(const std::string& paint, std::string* carName, std::string* visual)>;
  void SetPaintChoice(PaintChoice choice) { paintChoice_ = std::move(choice); }

  // Levels reached whose rewards are not paid yet (not saved).
  const std::vector<int32_t>& GetPendingLevelUpRewards() const { return pendingLevelUps_; }
  void AddPendingLevelUpReward(int32_t level) { pendingLevelUps_.push_back(level); }
  // Pays each pending level's "cash" and "coins" from the "levels" table (entry level - 1) and
  // empties the list: one save for all; a second call pays nothing.
  void ExecutePendingLevelUpRewards(const Json::Value& levels);
  // The inventory's changes, and the server's answers for its timers (energy, each owned car's
  // delivery and upgrades), reach the hook, which saves the profile.
  void SetChangeHook(const ProfileChangeHook* hook) {
    changed_ = hook;
    energyTimer_.SetChangeHook([](void* owner) { static_cast<PlayerInventory*>(owner)->Changed("energyTimer"); }, this);
    for (auto& [name, car] : cars_) HookCarTimers(car);
  }
  // Writes "inventory" and "_inventoryItemState" into the document (bringing the timers' uptime
  // counts up to date).
  void Save(Json::Value& document);
  // Reads them back; a missing or mistyped member reads as its default.
  void Load(const Json::Value& inventory, const Json::Value& itemState);

 private:
  void Changed(const char* what) const;
  void HookCarTimers(OwnedCar& car);
  // Unlocks the achievement when the record exists and the spent total passes the threshold.
  bool Pay(int32_t* balance, int64_t* consumed, int32_t amount, const char* what, int32_t achievement,
           int64_t threshold);
  const ProfileChangeHook* changed_ = nullptr;
  int32_t energy_ = 0;
  int32_t maxEnergy_ = INT32_MAX;
  int64_t recoverySeconds_ = 0;
  ServerTimer energyTimer_;
  int32_t updateBudgetMs_ = 0;
  const Json::Value& CarConfig(const std::string& carName) const;
  const std::function<const Json::Value*()>* config_ = nullptr;
  const std::function<bool()>* inAGang_ = nullptr;
  std::function<void(const char*)> notify_;
  std::function<void(int32_t)> updateHook_;
  std::function<void()> leagueChanged_;
  GoldenCapSource goldenCapSource_ = nullptr;
  PerkSource perkSource_ = nullptr;
  PaintChoice paintChoice_;
  ProfileAchievements* achievements_ = nullptr;
  InventoryEvents* events_ = nullptr;
  IdForm idForm_ = nullptr;
  int32_t coins_ = 0;
  int32_t cash_ = 0;
  int64_t consumedCoins_ = 0;
  int64_t consumedCash_ = 0;
  std::array<int32_t, kBoostCount> boosts_{};
  std::array<int32_t, 5> goldenParts_{};
  std::array<int32_t, 5> goldenCaps_{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  Json::Value itemCounts_{Json::objectValue};
  uint32_t decals_ = 0;
  std::vector<std::string> licensePlates_;
  std::vector<int32_t> pendingLevelUps_;
  std::map<std::string, OwnedCar, CarNameLess> cars_;
  std::string currentCar_;
};

// The profile singleton of the game; tests make their own.
class PlayerProfile {
 public:
  // Lifetime statistics the missions keep.
  static constexpr const char* kGetawayLossesInARow = "getawayMissionsLostInARow";
  // The game version the review prompt is turned off for.
  static constexpr const char* kGameVersion = "1.0.2a";

  PlayerProfile();
  ~PlayerProfile();
  PlayerProfile(const PlayerProfile&) = delete;
  PlayerProfile& operator=(const PlayerProfile&) = delete;

  // The profile made last while it lives, else null.
  static PlayerProfile* Get();

  QuestProgress& GetQuestProgress() { return progress_; }
  PlayerInventory& GetInventory() { return inventory_; }
  // The lifetime statistics.
  const RaceStats& GetRaceStats() const { return stats_; }
  // A lifetime statistic by key (0 for a key the table has not); the writers force.
  int64_t GetStat(const std::string& name) const;
  void SetStat(const std::string& name, int64_t value);
  void AddStat(const std::string& name, int64_t amount);
  // Experience, saturating at INT32_MAX. Each threshold of the configuration's "levels" table
  // passed gains a level and queues its reward.
  int64_t GetXp() const { return xp_; }
  void AddXp(int64_t amount);
  // Sets xp (0 ... INT32_MAX) and saves.
  void SetXp(int64_t value);
  // Told each level gained ("level_up" for the online layer).
  using LevelUpHook = std::function<void(int32_t level)>;
  void SetLevelUpHook(LevelUpHook hook) { levelUp_ = std::move(hook); }
  // Pays the pending level-up rewards from the configuration's "levels" in one save.
  void ExecutePendingLevelUpRewards();

  // The online game configuration's root the profile reads ("levels"), null until known.
  using ConfigSource = std::function<const Json::Value*()>;
  void SetConfigSource(ConfigSource source) { config_ = std::move(source); }
  const Json::Value& ConfigMember(const char* key) const;

  // The end of a run: the lifetime statistics take the run's, the bests and totals, the play
  // time, the current car's race count and the top speed candidate; one save. coinResult is the
  // run's coin result (the quest manager's), bestCombo the score keeper's best combo.
  void OnRaceFinished(const RaceStats& run, double coinResult, int64_t bestCombo);
  // Kept as top speed candidate when above both the stored "_topSpeed" and the candidate.
  void OfferTopSpeed(float speed);
  float GetTopSpeedCandidate() const { return topSpeedCandidate_; }
  uint32_t GetRaceTime() const { return raceTimeMs_; }
  void AddRaceTime(uint32_t ms) { raceTimeMs_ = ms > UINT32_MAX - raceTimeMs_ ? UINT32_MAX : raceTimeMs_ + ms; }
  void ResetRaceTime() { raceTimeMs_ = 0; }
  void ResetLostInARow() { SetStat("getawayMissionsLostInARow", 0); }
  void AddLostInARow() { AddStat("getawayMissionsLostInARow", 1); }
  void ResetMissionsWithoutPopup() { SetStat("missionsWithoutPopup", 0); }
  void AddMissionWithoutPopup() { AddStat("missionsWithoutPopup", 1); }
  // The first time fills the energy to its maximum; every time counts "timesReceivedFreeEnergy".
  void GrantFreeEnergy();

  // The player's name without a signed-in network: the anonymous text and five digits from the
  // hash of the first credential ("00001" without credentials).
  static std::string GetAnonymousPlayerName(const std::string& anonymousText, const std::string* firstCredential);

  // The player's clan as the clan layer last wrote it into the standard profile (the tracking
  // sends its id); empty without a clan.
  const std::string& GetCachedClanId() const { return cachedClanId_; }
  const std::string& GetCachedClanName() const { return cachedClanName_; }
  void SetCachedClan(const std::string& clanId, const std::string& clanName) {
    cachedClanId_ = clanId;
    cachedClanName_ = clanName;
  }

  bool IsReviewEnabled() const { return reviewDisabledVersion_ != kGameVersion; }
  void DisableReview();
  const std::string& GetWeekPendingRewards() const { return weekPendingRewards_; }
  // Stores the text and saves, unless it equals the stored one ignoring case.
  void SetWeekPendingRewards(const std::string& text);
  // The daily record of an entry point (its area's and its own name), made when missing.
  DailyQuestRecord& GetOrCreateDailyRecord(const std::string& name) { return daily_.GetOrCreate(name); }
  const DailyQuestRecord* FindDailyRecord(const std::string& name) const { return daily_.Find(name); }
  DailyQuestRecords& GetDailyQuestRecords() { return daily_; }
  // The server clock (UTC seconds); tests set their own, 0 gives the system clock.
  int64_t Now() const;
  void SetClock(int64_t seconds) { clock_ = seconds; }
  // A new profile: everything back to its start (the change hook stays).
  void Reset();
  // The servers' reset command for the player's account type: the stored profile is replaced by
  // one holding only the next restore count, and the local saves are removed with saving off. The
  // online layer then signs the player in again, whose Load starts from that stored profile.
  void ResetProfile(int32_t accountType);
  void SetChangeHook(ProfileChangeHook hook) { changed_ = std::move(hook); }
  // A change of a record the profile carries (the live events): saved now or at the batch's end.
  void MarkChanged(const char* what) { Changed(what, false); }

  // --- The live events ---
  // The services the live events use; the profile's own offline answers while none is given
  // (null) or until the game installs its own.
  void SetLiveOpsLinks(LiveOpsLinks* links);
  const EventDefinition& GetEventDefinition() const { return *definitions_; }
  DailyEventMgr& GetDailyEvents() { return *dailyEvents_; }
  DailyChallengesMgr& GetDailyChallenges() { return *dailyChallenges_; }
  // The tournaments' services (the missions' catalogue, leaderboards, friends, storage); the
  // profile's stand-ins while none is given.
  void SetTournamentLinks(TournamentLinks* links);
  FriendTournamentManager& GetFriendTournaments() { return *friendTournaments_; }
  WorldTournamentRewards& GetWorldTournamentRewards() { return *worldRewards_; }
  WeeklyChallengesMgr& GetWeeklyChallenges() { return *weekly_; }
  LeagueMgr& GetLeague() { return *league_; }

  // --- The document and its saves ---
  static constexpr int32_t kFormatVersion = 5;
  static constexpr const char* kDefaultPlate = "CORVANE O";
  // Shown when a save of a newer game is found: nothing is removed and saving stays off.
  static constexpr const char* kNewerVersionAlert = "This profile needs a newer version of the game. Please update";
  static constexpr const char* kIncompatibleAlert = "Your profile is no longer compatible and has been deleted";
  // A failed save is tried again after this long.
  static constexpr int32_t kSaveRetryMs = 5000;

  enum class LoadResult { kLoaded, kDeletedOldVersion, kNewerVersion };
  // Told the text of an alert the player must see (the incompatible or the newer profile).
  using AlertHook = std::function<void(const std::string& text)>;

  // The files the document is saved in; the profile's own over the save manager by default.
  void SetSaveFiles(ProfileSaveFiles* files);
  void SetAlertHook(AlertHook hook) { alert_ = std::move(hook); }

  // Rebuilds the profile from the online copy (null when there is none) and the local save,
  // whichever shows more play time and restores. Saving starts here.
  LoadResult Load(const Json::Value* onlineCopy = nullptr);
  // Replaces the document with the local save's when it shows at least the play time and the
  // restores of the one given: true when it did.
  bool LoadSaveFile(Json::Value& document);
  // Writes the whole document to "save.enc" before it returns: 0, 1 when there is nothing to save
  // (no Load yet, saving disabled, inside a batch: the profile stays dirty), or the save manager's
  // error. A save handed to the frame saves' writer is written first.
  int32_t Save();
  // Asks for a save whose outcome the caller does not wait for: written at once, or, with the
  // frame saves on, once at the frame's end however many were asked for; inside a batch, at its end.
  void RequestSave();
  // The game's frames: every save asked for during a frame (a record's change, RequestSave, the
  // end of a ProfileBatch) is written once, with the frame's last content, by a thread of its own
  // that EndFrame hands the content to; Save, EndBatch and Flush still write before they return.
  // Off (the default): every save is written at once, on the calling thread.
  void SetFrameSaves(bool on);
  // The end of a frame: the outcomes of finished writes are taken, and a save asked for is built
  // and handed to the writer.
  void EndFrame();
  void BuildJson(Json::Value& document);
  // Removes "save.enc" and its backup; the first form also disables saving.
  void DeleteSaveFiles();
  void DeleteSaveFilesKeepSaving();
  void DisableSaving() { savingDisabled_ = true; }
  bool IsSavingDisabled() const { return savingDisabled_; }
  bool IsLoaded() const { return loaded_; }
  // A change not yet written.
  bool IsDirty() const { return dirty_; }
  // Saved since the last load: the profile is copied online at once, then every interval.
  bool IsUploadPending() const { return uploadPending_; }
  // The period of the online copies, counted in update time.
  static constexpr int32_t kUploadIntervalMs = 300000;
  // The online copy the profile sends to; null: the offline one (nothing sent). Not owned.
  void SetOnlineCopy(ProfileOnlineCopy* copy) { onlineCopy_ = copy != nullptr ? copy : &offlineCopy_; }
  // The whole document to the storage service's profile ("batch_set"); the upload is no longer
  // pending.
  void UploadProfile();
  // Adds 1 to the stored profile's "_restoreCount".
  void AddToOnlineRestoreCount();
  // Per frame: retries a failed save at most every 5 s.
  void Update(int32_t dtMs);
  // Writes a change not yet written, waiting for the frame saves' writer first (going to the
  // background, terminating): 0 when the change is on disk, 1 when there was none, or the error.
  int32_t Flush();
  // Changes between the outermost Begin and its End save once, at that End: EndBatch writes before
  // it returns (its outcome is the save's), EndBatchRequestingSave asks for the save (RequestSave).
  void BeginBatch() { ++batchDepth_; }
  int32_t EndBatch();
  void EndBatchRequestingSave();
  // What has been credited, by id; recording one is a change that saves (with the grants of the
  // same batch).
  const GrantLedger& GetGrantLedger() const { return ledger_; }
  bool RecordGrant(GrantLedger::Kind kind, const std::string& id);
  // The open award claims by event id: a positive count of started claims, or minus that count
  // after a failed one. Each change saves (or joins the batch).
  int32_t GetPendingAward(const std::string& eventId) const;
  std::vector<std::string> GetPendingAwardIds() const;
  // The entry becomes its absolute value plus 1.
  void AddPendingAward(const std::string& eventId);
  // The entry becomes minus its absolute value.
  void FailPendingAward(const std::string& eventId);
  void RemovePendingAward(const std::string& eventId);
  // Every this many milliseconds of the inventory's update, each award claim that failed (below 0)
  // is started again.
  static constexpr int32_t kAwardRetryMs = 60000;
  // The friends invited from the game, by credential ("facebook:" and the friend's id): true once
  // that friend plays.
  Json::Value GetFriendInvites() const;
  // Records a Facebook friend invited by the game (not yet playing) unless it is recorded
  // already; a new entry saves. An empty id is refused.
  void AddInvitedFriend(const std::string& id);
  // The friends list has loaded: every invited friend not yet joined whose credential is among
  // the friends' becomes joined and is counted; a change saves.
  void UpdateFriendInvites(const std::vector<std::string>& friendCredentials);
  int32_t GetSuccessfulFriendInviteCount() const;
  // Marks the first Facebook connection in the social record; a new mark saves. False when it
  // was marked already.
  bool SetHasConnectedToFacebook();

  int32_t GetLevel() const { return level_; }
  const std::string& GetLicensePlateName() const { return plate_; }
  // Upper-cases the ASCII letters, saves and tells the plate hook (the level draws the plate
  // again).
  void SetLicencePlateName(const std::string& text);
  void SetPlateChangeHook(std::function<void()> hook) { plateChanged_ = std::move(hook); }
  // The starting car of the race's global parameters: its entity and car (definition) names;
  // false without one.
  using StarterCarSource = std::function<bool(std::string* entity, std::string* carName)>;
  void SetStarterCarSource(StarterCarSource source) { starterCar_ = std::move(source); }
  // Told after the starter car is given (the game shows the garage from the main menu).
  void SetStarterCarHook(std::function<void()> hook) { starterCarGiven_ = std::move(hook); }
  // A gift command: the inventory reset, the starting car made current and added (its delivery
  // time applies), all in one save; the inventory goes to the online copy; then the hook.
  void ResetAndGiveStarterCar();
  uint32_t GetTotalPlaytime() const { return totalPlaytime_; }
  void AddPlaytime(uint32_t seconds);
  int32_t GetRestoreCount() const { return restoreCount_; }
  // "_socialData" as last loaded ("hasConnectedToFacebook", "successfulFriendInviteCount" ...).
  const Json::Value& GetSocialData() const { return socialData_; }

  // --- The cloud slot and restores ---
  // The cloud slot is written again when it is older than this, missing, or dated ahead.
  static constexpr int64_t kCloudSlotMaxAgeSeconds = 86400;
  static constexpr int32_t kCloudSlotCheckMs = 60000;
  // Writes the document into the cloud slot "_" and queues it for the cloud, described as "IAP"
  // after a purchase, else "auto-save": the save manager's result, 1 before a Load or with saving
  // off.
  int32_t SaveToCloud(bool afterPurchase);
  // The cloud save's description of the profile now.
  std::string CloudDescription(bool afterPurchase) const;
  // The restore of a downloaded save (the customer-care file): a document that is not an object
  // of format 5 with an "inventory" object is refused and nothing changes; otherwise it is
  // applied, counted, put in place of "save.enc" and saved. 0, or the failure.
  int32_t RestoreFromFile(const std::string& fileName);
  // Applies the members of a restored document it knows, by name ignoring case; the members the
  // document carries of those the profile writes go to the standard profile, one each.
  void ApplyJson(const Json::Value& document);
  // What the restores show and report; null (not owned): an optional restore is not offered, a
  // mandatory one applies without its alert.
  void SetRestoreServices(RestoreServices* services) { restoreServices_ = services; }
  // The optional restore (a message "OptionalRestoreSave"): the message's save is downloaded and
  // the player asked, with its coins, cash, league rank and car, whether it replaces the
  // profile. A failed download or a file that is no profile shows nothing.
  void CheckCloudRestore(const std::string& messageId, const Json::Value& message);
  // The mandatory restore (a message "MandatoryRestoreSave"): downloaded, restored, then an alert.
  void RestoreFromCloud(const std::string& messageId, const Json::Value& message);
  // The optional restore's question: the template with "<value1>" to "<value4>" replaced (each at
  // its first occurrence) by the restored coins, cash, league rank + 1 and current car's name.
  std::string RestoreQuestion(const Json::Value& restored, std::string text) const;

  // --- The online copy's visibility ---
  // Asks the stored profile's visibility and sends it back with every member of the required
  // table set as other players need it; nothing is sent when all match or the request fails.
  void EnsureOnlineVisibility();
  // Sets the members of the required table that differ: true when anything changed.
  static bool ApplyRequiredVisibility(Json::Value* visibility);
  // The seconds since the epoch the cloud-slot check compares with; tests set their own, 0 gives
  // the device clock.
  void SetDeviceClock(int64_t seconds) { deviceClock_ = seconds; }
  // The balances, experience, quests and statistics in one line, for the log.
  std::string Summary() const;

 private:
  // A change a save keeps: saved as RequestSave saves.
  void Changed(const char* what, bool tellHook);
  // A change not yet written: counted, so that a write of older content leaves the profile dirty.
  void MarkDirty();
  // The document's save as it stands now.
  ProfileSaveContent TakeSaveContent();
  // Waits for what the writer was handed, then takes its outcomes.
  void SettleWrites();
  // The outcomes of the writer's finished writes, each as a save's end.
  void TakeWriteOutcomes();
  // A save's end: the profile is clean when the newest change is on disk; logged. Its result.
  int32_t FinishSave(const ProfileSaveOutcome& outcome);
  void Defaults();
  // Which live events a document's members are loaded into.
  struct LiveEventLoads {
    bool friendsTournaments = true;
    bool weeklyChallenges = true;
    bool dailyEvents = true;
    bool league = true;
  };
  // Takes every record's members from the document, as a load does; the live events as told.
  // True when the document had no inventory and the start values were given.
  bool ApplyDocument(const Json::Value& document, const LiveEventLoads& loads);
  // The restore of the downloaded file: applied, counted and saved, then reported; the alert
  // follows a mandatory one.
  void RunRestore(const std::string& fileName, bool mandatory);
  void OfferRestore(const std::string& fileName);
  // Answers that come after the profile is gone find it false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  RestoreServices* restoreServices_ = nullptr;
  std::string restoreMessageId_;
  Json::Value restoreMessage_;

  StarterCarSource starterCar_;
  std::function<void()> starterCarGiven_;
  ProfileChangeHook saveHook_;
  std::function<bool()> gangHook_;
  ProfileSaveFiles ownFiles_;
  ProfileSaveFiles* files_ = &ownFiles_;
  AlertHook alert_;
  bool loaded_ = false;
  bool savingDisabled_ = false;
  bool dirty_ = false;
  // Changes counted since the start; a save holds the count it was taken at.
  uint64_t changes_ = 0;
  bool frameSaves_ = false;
  bool saveRequested_ = false;
  bool uploadPending_ = false;
  int32_t batchDepth_ = 0;
  int32_t retryMs_ = 0;
  int32_t cloudCheckMs_ = 0;
  int32_t uploadMs_ = 0;
  OfflineOnlineCopy offlineCopy_;
  ProfileOnlineCopy* onlineCopy_ = &offlineCopy_;
  int64_t deviceClock_ = 0;
  int32_t level_ = 1;
  std::string plate_ = kDefaultPlate;
  uint32_t totalPlaytime_ = 0;
  bool hasPlaytime_ = false;
  int32_t restoreCount_ = 0;
  std::string reviewDisabledVersion_;
  std::string cachedClanId_;
  std::string cachedClanName_;
  std::string weekPendingRewards_;
  bool hasWeekPendingRewards_ = false;
  uint32_t raceTimeMs_ = 0;
  float topSpeedCandidate_ = 0.0f;
  ConfigSource config_;
  LevelUpHook levelUp_;
  std::function<void()> plateChanged_;
  // "_socialData" as last loaded, "friendCount" and "clanMembership" included until the social
  // framework and the clan manager know better.
  Json::Value socialData_{Json::objectValue};
  GrantLedger ledger_;

  ProfileChangeHook changed_;
  QuestProgress progress_;
  PlayerInventory inventory_;
  RaceStats stats_;
  int64_t xp_ = 0;
  DailyQuestRecords daily_;
  int64_t clock_ = 0;
  // The live events: their links, the readers of the event attributes, the daily events and the
  // daily challenges, made in this order with the profile.
  std::unique_ptr<LiveOpsLinks> ownLinks_;
  LiveOpsLinks* links_ = nullptr;
  int32_t awardRetryMs_ = kAwardRetryMs;
  std::unique_ptr<EventDefinition> definitions_;
  std::unique_ptr<DailyEventMgr> dailyEvents_;
  std::unique_ptr<DailyChallengesMgr> dailyChallenges_;
  // The tournaments and the league, made after the daily events.
  std::unique_ptr<TournamentLinks> ownTournamentLinks_;
  TournamentLinks* tournamentLinks_ = nullptr;
  std::unique_ptr<FriendTournamentManager> friendTournaments_;
  std::unique_ptr<WorldTournamentRewards> worldRewards_;
  std::unique_ptr<WeeklyChallengesMgr> weekly_;
  std::unique_ptr<LeagueMgr> league_;
  // The frame saves' writer, made with the first save it writes. Last: it ends first, writing
  // what it holds while the files are still there.
  std::unique_ptr<ProfileSaveWriter> writer_;
};

// The changes made while it lives save once, when it ends (the outermost one), as RequestSave
// saves.
class ProfileBatch {
 public:
  explicit ProfileBatch(PlayerProfile& profile) : profile_(profile) { profile_.BeginBatch(); }
  ~ProfileBatch() { profile_.EndBatchRequestingSave(); }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

 private:
  PlayerProfile& profile_;
};

}  // namespace kovo::profile
