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

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/interned_string.h"
#include "game/profile/profile_save_files.h"

namespace kovo::profile {

// Told after each change a save keeps (a balance credited or spent, experience, stars), with
// what changed: "energy", "coins", "cash", "xp" or "stars". The saved profile saves there.
using ProfileChangeHook = std::function<void(const char* what)>;

// The server day key "%02d_%02d_%04d" (day, month, year) of a time in UTC seconds.
std::string MakeDayKey(int64_t seconds);

// The quest-progress record: JSON objects of completion counts, best scores and stars by quest
// id, and the id of the last quest played.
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
  int32_t CountStars() const;
  const kovo::String& GetLastQuestId() const { return lastQuestId_; }
  void SetLastQuestId(const kovo::String& questId) { lastQuestId_ = questId; }
  // The member names of the record (the quests with a completion count).
  std::vector<std::string> GetKeys() const;
  void Clear();
  void SetChangeHook(const ProfileChangeHook* hook) { changed_ = hook; }
  // The "_questData" object, with the computed count of completed missions.
  void Save(Json::Value& questData) const;
  // Without "_completedMissions" the record is cleared; members of a wrong type read as empty.
  void Load(const Json::Value& questData);

 private:
  const ProfileChangeHook* changed_ = nullptr;
  Json::Value completions_{Json::objectValue};
  Json::Value bestScores_{Json::objectValue};
  Json::Value stars_{Json::objectValue};
  kovo::String lastQuestId_;
};

// The plays of one entry point by day.
class DailyQuestRecord {
 public:
  // The play count when the record's day is today's, else 0.
  int32_t GetTodayCount(int64_t now) const;
  // Consecutive days when the record's day is today or yesterday, else 0.
  int32_t GetConsecutiveDays(int64_t now) const;
  // One play today (a new day restarts the count; the day after the last one extends the row).
  void CountPlay(int64_t now);
  // A record without a date was never played.
  bool HasDate() const { return hasDate_; }

 private:
  bool hasDate_ = false;
  int64_t day_ = 0;  // days since the epoch (UTC)
  int32_t count_ = 0;
  int32_t consecutive_ = 0;
};

// A friend tournament of one period: its pot and the player's best score.
struct FriendTournament {
  std::string key;  // the entry point key, "_" and the day key
  uint32_t pot = 0;
  uint32_t bestScore = 0;
  bool rewardApplied = false;
  // Adds coins to the pot (saturating) and keeps the better score.
  void AddEntryFee(uint32_t coins, uint32_t score);
};

// An owned car with its three upgrade levels (engine, tanker, transmission).
struct OwnedCar {
  std::string carName;
  int32_t levels[3] = {0, 0, 0};
  int32_t GetUpgradeLevel(int32_t kind) const { return kind >= 0 && kind < 3 ? levels[kind] : 0; }
};

// The balances and the owned cars. Credits saturate at INT32_MAX; a spend the balance does not
// cover changes nothing.
class PlayerInventory {
 public:
  // The energy of a new profile.
  static constexpr int32_t kStartEnergy = 5;
  int32_t GetEnergy() const { return energy_; }
  int32_t GetCoins() const { return coins_; }
  int32_t GetCash() const { return cash_; }
  void AddEnergy(int32_t amount);
  void AddCoins(int32_t amount);
  void AddCash(int32_t amount);
  bool ConsumeEnergy(int32_t amount);
  bool ConsumeCoins(int32_t amount);
  bool ConsumeCash(int32_t amount);
  // Adds a car by id (no change when it is owned).
  void AddCar(const std::string& carName);
  OwnedCar* FindOwnedCar(const std::string& carName);
  int32_t GetOwnedCarCount() const { return static_cast<int32_t>(cars_.size()); }
  // The car the player has chosen for racing (its entity name), empty when none.
  const std::string& GetCurrentCarName() const { return currentCar_; }
  void SelectCarForPlaying(const std::string& name) { currentCar_ = name; }
  // A store item bought with coins (a continue): false when the balance is short.
  bool GrantStoreItem(const std::string& item, int32_t coinPrice);
  void SetChangeHook(const ProfileChangeHook* hook) { changed_ = hook; }
  // Writes "inventory" and "_inventoryItemState" into the document.
  void Save(Json::Value& document) const;
  // Reads them back; a missing or mistyped member reads as its default.
  void Load(const Json::Value& inventory, const Json::Value& itemState);

 private:
  void Changed(const char* what) const;
  const ProfileChangeHook* changed_ = nullptr;
  int32_t energy_ = 0;
  int32_t coins_ = 0;
  int32_t cash_ = 0;
  std::map<std::string, OwnedCar> cars_;
  std::string currentCar_;
};

// The profile singleton of the game; tests make their own.
class PlayerProfile {
 public:
  // Lifetime statistics the missions keep.
  static constexpr const char* kGetawayLossesInARow = "getawayMissionsLostInARow";

  PlayerProfile();
  ~PlayerProfile();
  PlayerProfile(const PlayerProfile&) = delete;
  PlayerProfile& operator=(const PlayerProfile&) = delete;

  // The profile made last while it lives, else null.
  static PlayerProfile* Get();

  QuestProgress& GetQuestProgress() { return progress_; }
  PlayerInventory& GetInventory() { return inventory_; }
  int64_t GetStat(const std::string& name) const;
  void SetStat(const std::string& name, int64_t value);
  void AddStat(const std::string& name, int64_t amount);
  // Experience, saturating.
  int64_t GetXp() const { return xp_; }
  void AddXp(uint32_t amount);
  // Sets xp (0 ... INT32_MAX) and saves.
  void SetXp(int64_t value);
  DailyQuestRecord& GetOrCreateDailyRecord(const std::string& name) { return daily_[name]; }
  const DailyQuestRecord* FindDailyRecord(const std::string& name) const;
  // The friend tournament of an entry point key in the period of the day key (made when absent).
  FriendTournament& GetCurrentTournament(const std::string& entryPointKey, const std::string& dayKey);
  const std::string& GetLastWorldTournamentDay() const { return lastWorldDay_; }
  void SetLastWorldTournamentDay(const std::string& dayKey) { lastWorldDay_ = dayKey; }
  // The server clock (UTC seconds); tests set their own, 0 gives the system clock.
  int64_t Now() const;
  void SetClock(int64_t seconds) { clock_ = seconds; }
  // A new profile: everything back to its start (the change hook stays).
  void Reset();
  void SetChangeHook(ProfileChangeHook hook) { changed_ = std::move(hook); }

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
  void SetSaveFiles(ProfileSaveFiles* files) { files_ = files != nullptr ? files : &ownFiles_; }
  void SetAlertHook(AlertHook hook) { alert_ = std::move(hook); }

  // Rebuilds the profile from the online copy (null when there is none) and the local save,
  // whichever shows more play time and restores. Saving starts here.
  LoadResult Load(const Json::Value* onlineCopy = nullptr);
  // Replaces the document with the local save's when it shows at least the play time and the
  // restores of the one given: true when it did.
  bool LoadSaveFile(Json::Value& document);
  // Writes the whole document to "save.enc": 0, 1 when there is nothing to save (no Load yet,
  // saving disabled, inside a batch: the profile stays dirty), or the save manager's error.
  int32_t Save();
  void BuildJson(Json::Value& document) const;
  // Removes "save.enc" and its backup; the first form also disables saving.
  void DeleteSaveFiles();
  void DeleteSaveFilesKeepSaving() { files_->Delete(); }
  void DisableSaving() { savingDisabled_ = true; }
  bool IsSavingDisabled() const { return savingDisabled_; }
  bool IsLoaded() const { return loaded_; }
  // A change not yet written.
  bool IsDirty() const { return dirty_; }
  // A written save not yet copied online.
  bool IsUploadPending() const { return uploadPending_; }
  // Per frame: retries a failed save at most every 5 s.
  void Update(int32_t dtMs);
  // Writes a change not yet written (going to the background, terminating).
  int32_t Flush();
  // Changes between the outermost Begin and its End save once, at that End.
  void BeginBatch() { ++batchDepth_; }
  int32_t EndBatch();

  int32_t GetLevel() const { return level_; }
  const std::string& GetLicensePlateName() const { return plate_; }
  // Upper-cases the ASCII letters and saves.
  void SetLicencePlateName(const std::string& text);
  uint32_t GetTotalPlaytime() const { return totalPlaytime_; }
  void AddPlaytime(uint32_t seconds);
  int32_t GetRestoreCount() const { return restoreCount_; }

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
  // Applies the members of a restored document it knows, by name ignoring case.
  void ApplyJson(const Json::Value& document);
  // The seconds since the epoch the cloud-slot check compares with; tests set their own, 0 gives
  // the device clock.
  void SetDeviceClock(int64_t seconds) { deviceClock_ = seconds; }
  // The balances, experience, quests and statistics in one line, for the log.
  std::string Summary() const;

 private:
  // A change a save keeps: saved now, or at the end of the batch.
  void Changed(const char* what, bool tellHook);
  void Defaults();
  // Takes every record's members from the document, as a load does.
  void ApplyDocument(const Json::Value& document);

  ProfileChangeHook saveHook_;
  ProfileSaveFiles ownFiles_;
  ProfileSaveFiles* files_ = &ownFiles_;
  AlertHook alert_;
  bool loaded_ = false;
  bool savingDisabled_ = false;
  bool dirty_ = false;
  bool uploadPending_ = false;
  int32_t batchDepth_ = 0;
  int32_t retryMs_ = 0;
  int32_t cloudCheckMs_ = 0;
  int64_t deviceClock_ = 0;
  int32_t level_ = 1;
  std::string plate_ = kDefaultPlate;
  uint32_t totalPlaytime_ = 0;
  bool hasPlaytime_ = false;
  int32_t restoreCount_ = 0;
  std::string reviewDisabledVersion_;
  Json::Value weekPendingRewards_;
  // "_socialData" as last loaded, "friendCount" and "clanMembership" included until the social
  // framework and the clan manager know better.
  Json::Value socialData_{Json::objectValue};

  ProfileChangeHook changed_;
  QuestProgress progress_;
  PlayerInventory inventory_;
  std::map<std::string, int64_t> stats_;
  int64_t xp_ = 0;
  std::map<std::string, DailyQuestRecord> daily_;
  std::map<std::string, FriendTournament> tournaments_;
  std::string lastWorldDay_;
  int64_t clock_ = 0;
};

// The changes made while it lives save once, when it ends (the outermost one).
class ProfileBatch {
 public:
  explicit ProfileBatch(PlayerProfile& profile) : profile_(profile) { profile_.BeginBatch(); }
  ~ProfileBatch() { profile_.EndBatch(); }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

 private:
  PlayerProfile& profile_;
};

}  // namespace kovo::profile
