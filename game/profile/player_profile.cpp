/*
 * Keeps the player's persistent state in one object and moves it between memory, the local save
 * file, the cloud slot and the online copy. Load and ApplyJson both fill the state through
 * ApplyDocument, and BuildJson is the way back for saves, uploads and the slot. A change marks the
 * profile dirty and asks for a save, which is written at once, held until a batch ends, or left to
 * EndFrame, which hands it to a writer. Outcomes return through FinishSave, and Update drives
 * retries, uploads and the slot's renewal. Save, EndFrame and SaveToCloud write nothing until a
 * Load has succeeded.
 */
#include "game/profile/player_profile.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <limits>
#include <set>

#include "engine/core/log.h"
#include "game/profile/profile_values.h"

namespace kovo::profile {

namespace {

// The profile constructed last. It is not owned, and the destructor clears it only while it still
// points at the object being destroyed.
PlayerProfile* g_profile = nullptr;

}  // namespace

// Members read by the task layer's rule: a missing member or one of the wrong type reads as the
// default, never ending the process as JsonCpp's as*() would.
const Json::Value& Member(const Json::Value& object, const char* key) {
  // The shared null gives the returned reference something that outlives the call. A found member
  // is a reference into the object, so the object must outlive its use.
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(key, key + std::strlen(key));
  return found != nullptr ? *found : kNull;
}
// Whole numbers come back exactly, including reals such as 5.0, which JsonCpp also counts as
// Int64. Other finite reals lose their fraction (2.7 gives 2), and the fallback is left for text,
// bools, null and non-finite values.
int64_t ReadInt64(const Json::Value& value, int64_t fallback) {
  if (value.isInt64()) return value.asInt64();
  // Reached only by values above the int64 range, since the test before it has taken the smaller
  // ones; they saturate instead of wrapping to negative.
  if (value.isUInt64()) return std::numeric_limits<int64_t>::max();
  if (value.isDouble() && std::isfinite(value.asDouble())) {
    // Casting a double outside the int64 range is undefined, so the value is first held to bounds
    // just inside it: 1e300 becomes 9000000000000000000.
    return static_cast<int64_t>(std::clamp(value.asDouble(), -9.0e18, 9.0e18));
  }
  return fallback;
}
// An integer within 0 ... INT32_MAX.
int32_t ReadCount(const Json::Value& value, int32_t fallback) {
  // The fallback passes through the same clamp as a stored value. A stored -5 reads as 0 and
  // 3000000000 as 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(ReadInt64(value, fallback), 0, std::numeric_limits<int32_t>::max()));
}
std::string ReadText(const Json::Value& value, const std::string& fallback) {
  return value.isString() ? value.asString() : fallback;
}

// The object's members that hold finite numbers (reals) or integers (counts), others dropped.
Json::Value NumbersOf(const Json::Value& value, bool integers) {
  Json::Value kept(Json::objectValue);
  if (!value.isObject()) return kept;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // JsonCpp's isIntegral also accepts reals with a whole value, so 3.0 is kept as a count while
    // 3.5 is dropped. Bools are not numeric to JsonCpp and are dropped in both modes.
    if (integers ? it->isIntegral() : (it->isNumeric() && std::isfinite(it->asDouble()))) kept[it.name()] = *it;
  }
  return kept;
}

namespace {

// BuildJson spells this member out as a literal, so the two must change together or pending awards
// would no longer survive a save.
constexpr const char* kPendingAwards = "eventIdPendingDeliverAwards";

// Takes a bool or a whole number, where anything but 0 is true. Text, null and fractions give the
// fallback.
bool ReadFlag(const Json::Value& value, bool fallback) {
  if (value.isBool()) return value.asBool();
  if (value.isIntegral()) return ReadInt64(value, 0) != 0;
  return fallback;
}
Json::Value ReadObject(const Json::Value& value) { return value.isObject() ? value : Json::Value(Json::objectValue); }

// "yyyy-mm-dd hh:mm:ss" in UTC.
std::string StampText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // The conversion fails when the year does not fit an int; the stamp is then empty rather than
  // made of unset fields.
  if (gmtime_r(&time, &parts) == nullptr) return std::string();
  // Room for every int the fields can hold, so no stamp is ever cut.
  char text[80];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace

// Follows the steps of MurmurHash2, with bit 0x20 set in each byte first so that 'A' (0x41) and
// 'a' (0x61) hash alike. The bit also merges pairs that are not letters, such as '@' (0x40) and
// '`' (0x60), so equal hashes do not prove equal text. GetAnonymousPlayerName depends on the exact
// result: changing a step would change players' names.
uint32_t HashTextNoCase(const std::string& text, uint32_t seed) {
  constexpr uint32_t kM = 0x5BD1E995u;
  const size_t length = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    // The word is put together byte by byte, lowest first, so the result does not depend on the
    // machine's byte order or on alignment.
    uint32_t k = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    // Sets the case bit in all four bytes at once, as the tail below does for single bytes.
    k |= 0x20202020u;
    k *= kM;
    k ^= k >> 24;
    k *= kM;
    h = (h * kM) ^ k;
  }
  // One to three bytes can remain. Each goes to its own position in the hash, and the single
  // multiplication follows the last of them; with none left the hash goes straight to the final
  // mixing. For 7 bytes the loop takes 4 and the tail 3.
  const size_t left = length - i;
  if (left == 3) h ^= static_cast<uint32_t>(bytes[i + 2] | 0x20) << 16;
  if (left >= 2) h ^= static_cast<uint32_t>(bytes[i + 1] | 0x20) << 8;
  if (left >= 1) {
    h ^= static_cast<uint32_t>(bytes[i] | 0x20);
    h *= kM;
  }
  h ^= h >> 13;
  h *= kM;
  h ^= h >> 15;
  return h;
}

// Names the UTC day, day first, so time 0 gives "01_01_1970" and the key changes at midnight UTC.
// Because the year comes last, comparing keys as text does not order them by date.
std::string MakeDayKey(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return "00_00_0000";
  char text[32];
  std::snprintf(text, sizeof(text), "%02d_%02d_%04d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
  return text;
}

// The parts are built in order of need: the links first, then the definitions that refer to them,
// then the managers that refer to both. The hooks capture this object or are passed by the address
// of a member, so the profile must stay where it was constructed.
PlayerProfile::PlayerProfile() {
  g_profile = this;
  // Changes reported by the progress, the inventory and the daily records arrive here under the
  // name they give, ask for a save and are passed on to the outside hook.
  saveHook_ = [this](const char* what) { Changed(what, true); };
  progress_.SetChangeHook(&saveHook_);
  inventory_.SetChangeHook(&saveHook_);
  inventory_.SetConfigSource(&config_);
  // Reads links_ at the time of the call, so links set later by SetLiveOpsLinks are used without
  // registering the hook again.
  gangHook_ = [this] { return links_->IsInAGang(); };
  inventory_.SetGangSource(&gangHook_);
  daily_.SetChangeHook(&saveHook_);
  // The offline links are owned and kept for the profile's lifetime, so links_ always has
  // something to point at, also after SetLiveOpsLinks(nullptr).
  ownLinks_ = std::make_unique<OfflineLiveOpsLinks>();
  links_ = ownLinks_.get();
  definitions_ = std::make_unique<EventDefinition>(*this, *links_);
  dailyEvents_ = std::make_unique<DailyEventMgr>(*definitions_);
  dailyChallenges_ = std::make_unique<DailyChallengesMgr>(*definitions_);
  ownTournamentLinks_ = std::make_unique<OfflineTournamentLinks>();
  tournamentLinks_ = ownTournamentLinks_.get();
  friendTournaments_ = std::make_unique<FriendTournamentManager>(*this, *tournamentLinks_);
  worldRewards_ = std::make_unique<WorldTournamentRewards>(*this, *tournamentLinks_);
  weekly_ = std::make_unique<WeeklyChallengesMgr>(*definitions_, *tournamentLinks_);
  league_ = std::make_unique<LeagueMgr>(*definitions_, *tournamentLinks_);
  // The inventory's per-frame update carries the live operations', in this order.
  inventory_.SetUpdateHook([this](int32_t dtMs) {
    // The social data's update: the failed award claims are started again once a minute.
    if (awardRetryMs_ < dtMs) {
      awardRetryMs_ = kAwardRetryMs;
      // The ids are a copy, so a task that adds or removes an award while it starts does not
      // disturb the loop.
      for (const std::string& eventId : GetPendingAwardIds()) {
        // A negative count marks a claim that failed. Positive ones are still under way and are
        // not started a second time.
        if (GetPendingAward(eventId) < 0) links_->StartEventRewardTask(eventId);
      }
    } else {
      awardRetryMs_ -= dtMs;
    }
    tournamentLinks_->RunCompletions();
    friendTournaments_->Update();
    worldRewards_->Update(dtMs);
    weekly_->Update(dtMs);
    league_->Update(dtMs);
    dailyEvents_->Update(dtMs);
  });
  inventory_.SetLeagueChangeHook([this] { league_->Reset(); });
  kovo::log::Print("profile: the daily challenges stay idle (nothing readies them)\n");
}

// Null goes back to the owned offline links. The four managers hold their own reference, so each
// must be told; one left out would go on using the earlier object. Links passed in are not owned
// and must outlive their use here.
void PlayerProfile::SetTournamentLinks(TournamentLinks* links) {
  tournamentLinks_ = links != nullptr ? links : ownTournamentLinks_.get();
  friendTournaments_->SetLinks(*tournamentLinks_);
  worldRewards_->SetLinks(*tournamentLinks_);
  weekly_->SetLinks(*tournamentLinks_);
  league_->SetLinks(*tournamentLinks_);
}

// Null goes back to the owned offline links. Only the definitions were given a reference of their
// own at construction, so only they need telling; this class's other uses read links_ afresh.
void PlayerProfile::SetLiveOpsLinks(LiveOpsLinks* links) {
  links_ = links != nullptr ? links : ownLinks_.get();
  definitions_->SetLinks(*links_);
}

// Callbacks still waiting at the online copy or the restore question hold their own handle on the
// alive flag and test it before they touch the profile. Nothing is saved here, so Flush has to
// come first where changes should be kept.
PlayerProfile::~PlayerProfile() {
  *alive_ = false;
  if (g_profile == this) g_profile = nullptr;
}

PlayerProfile* PlayerProfile::Get() { return g_profile; }

int64_t PlayerProfile::GetStat(const std::string& name) const { return stats_.GetInt(RaceStats::FindIndex(name.c_str())); }

// A save is asked for only when the stats accept the value. The outside hook is not told about
// changes to single stats, here or in AddStat.
void PlayerProfile::SetStat(const std::string& name, int64_t value) {
  if (!stats_.SetInt(RaceStats::FindIndex(name.c_str()), value, true)) return;
  Changed("stats", false);
}

void PlayerProfile::AddStat(const std::string& name, int64_t amount) {
  if (!stats_.Add(RaceStats::FindIndex(name.c_str()), amount, true)) return;
  Changed("stats", false);
}

// The configuration is asked for on each call, so a replaced one takes effect at once. Without a
// source or a root the result is null, which the Read functions turn into their defaults.
const Json::Value& PlayerProfile::ConfigMember(const char* key) const {
  static const Json::Value kNull;
  const Json::Value* root = config_ ? config_() : nullptr;
  return root != nullptr ? Member(*root, key) : kNull;
}

// Adds experience, climbs as many levels as the new total reaches, then saves and posts the total.
// Amounts of 0 or less are ignored, so experience never falls through this method.
void PlayerProfile::AddXp(int64_t amount) {
  if (amount <= 0) return;
  // Comparing with the room left avoids adding first, which could overflow for a huge amount. With
  // 2147483000 held, the room is 647, and an amount of 1000 gives 2147483647.
  const int64_t room = std::numeric_limits<int32_t>::max() - xp_;
  xp_ = amount > room ? std::numeric_limits<int32_t>::max() : xp_ + amount;
  // "levels"[n]."xp" is the experience that reaches level n + 1; the table's length bounds the
  // level.
  const Json::Value& levels = ConfigMember("levels");
  const int32_t levelBefore = level_;
  // One amount can pass several levels. With "xp" 100 at index 1 and 250 at index 2, a level 1
  // player who reaches 260 goes to level 2, then to level 3, and stops there if the table ends or
  // index 3 asks for more.
  while (levels.isArray() && level_ >= 0 && static_cast<Json::ArrayIndex>(level_) < levels.size()) {
    // A missing "xp" reads as INT64_MAX, which the capped total cannot reach, so the climb ends
    // there instead of granting levels for free.
    const int64_t needed = ReadInt64(Member(levels[static_cast<Json::ArrayIndex>(level_)], "xp"), INT64_MAX);
    if (xp_ < needed) break;
    // Raised before the reward is recorded and the callback runs, so both get the level just
    // reached. The callback sees the energy settings of the earlier level, as they are read again
    // only after the loop.
    ++level_;
    inventory_.AddPendingLevelUpReward(level_);
    kovo::log::Print("profile: level %d reached\n", level_);
    if (levelUp_) levelUp_(level_);
  }
  // A new level may bring another maximum energy: the regeneration starts or stops with it.
  if (level_ != levelBefore) {
    inventory_.ReadEnergyConfig();
    inventory_.ReevaluateEnergyTimer();
  }
  // Asked for once experience, level and energy have settled, so this save holds them together.
  Changed("xp", true);
  links_->PostXpToGameCenter(static_cast<int32_t>(xp_));
}

// Only carries out rewards that AddXp recorded earlier. The batch holds back the saves that the
// single rewards ask for, so they are written together.
void PlayerProfile::ExecutePendingLevelUpRewards() {
  ProfileBatch batch(*this);
  inventory_.ExecutePendingLevelUpRewards(ConfigMember("levels"));
}

// Folds one finished race into the totals, the bests, the playtime and the live events. The batch
// turns the many changes into one save at its end.
void PlayerProfile::OnRaceFinished(const RaceStats& run, double coinResult, int64_t bestCombo) {
  ProfileBatch batch(*this);
  stats_.Accumulate(run);
  if (inventory_.GetEnergy() == 0) stats_.Add(RaceStats::kTimesEmptyEnergy, 1, true);
  // The best distance is compared with this run's own distance, not with the accumulated total.
  const double distance = run.Get(RaceStats::kMetersCovered);
  if (distance > stats_.Get(RaceStats::kBestDistance)) stats_.SetFloat(RaceStats::kBestDistance, distance, true);
  // A NaN or infinite result must not reach the total, where it would spoil every later sum. The
  // rest of the race still counts.
  if (std::isfinite(coinResult)) {
    if (stats_.Get(RaceStats::kBestScore) < coinResult) stats_.SetFloat(RaceStats::kBestScore, coinResult, true);
    stats_.AddFloat(RaceStats::kTotalScore, coinResult, true);
    const kovo::String& quest = progress_.GetCurrentQuest();
    if (!quest.IsEmpty() && coinResult > progress_.GetQuestBestScore(quest)) progress_.SetBestScore(quest, coinResult);
  }
  if (stats_.GetInt(RaceStats::kBestCombo) < bestCombo) stats_.SetInt(RaceStats::kBestCombo, bestCombo, true);
  // Only whole seconds count: 95900 ms adds 95. The sum stops at UINT32_MAX instead of wrapping
  // round to a small playtime, which LoadSaveFile would take for an older save.
  const uint32_t seconds = raceTimeMs_ / 1000;
  totalPlaytime_ = seconds > UINT32_MAX - totalPlaytime_ ? UINT32_MAX : totalPlaytime_ + seconds;
  hasPlaytime_ = true;
  // The current car may not be among the owned ones; no use is counted then.
  if (OwnedCar* car = inventory_.FindOwnedCar(inventory_.GetCurrentCarName())) car->IncrementUseCounter();
  // The speed offered during the race becomes the record only here. The candidate is cleared with
  // it, so the next race starts from the new record.
  if (topSpeedCandidate_ > stats_.GetFloat(RaceStats::kTopSpeed)) {
    stats_.SetFloat(RaceStats::kTopSpeed, topSpeedCandidate_, true);
    topSpeedCandidate_ = 0.0f;
  }
  // Runs after the stats are updated, so whatever the live events read from this profile includes
  // the race just finished.
  if (links_->AreSocialFeaturesActive()) {
    weekly_->OnRaceEnd();
    dailyEvents_->OnRaceEnd();
    league_->OnRaceEnd();
  }
  // Marks the change without asking for a save of its own; the end of the batch finds the profile
  // dirty and sees to it.
  MarkDirty();
}

// Keeps the highest speed above the stored record in a separate field, so frequent offers cause
// neither a stat change nor a save. OnRaceFinished moves it into the stats.
void PlayerProfile::OfferTopSpeed(float speed) {
  if (std::isfinite(speed) && speed > stats_.GetFloat(RaceStats::kTopSpeed) && speed > topSpeedCandidate_) {
    topSpeedCandidate_ = speed;
  }
}

// Only the first grant fills the energy up to its maximum; later calls just raise the counter. The
// test must come before the counter is raised, or the first grant would give nothing.
void PlayerProfile::GrantFreeEnergy() {
  ProfileBatch batch(*this);
  if (stats_.GetInt(RaceStats::kTimesReceivedFreeEnergy) == 0) {
    // Energy may already be above the maximum: with 7 held and a maximum of 5 the difference is
    // -2, and 0 is added instead of taking 2 away.
    inventory_.AddEnergy(std::max(inventory_.GetMaxEnergy() - inventory_.GetEnergy(), 0));
  }
  stats_.Add(RaceStats::kTimesReceivedFreeEnergy, 1, true);
  MarkDirty();
}

// Appends five digits taken from the hash of the credential, so the same credential gets the same
// name whatever its case. Without one the hash is 1 and the digits are 00001. Different
// credentials can share a name.
std::string PlayerProfile::GetAnonymousPlayerName(const std::string& anonymousText, const std::string* firstCredential) {
  const uint32_t hash = firstCredential != nullptr ? HashTextNoCase(*firstCredential, kNameHashSeed) : 1;
  char digits[16];
  // The width pads short numbers on the left with spaces, which guarantees the five characters
  // copied next. Long ones keep their leading digits: 3141592653 gives 31415, and 42 gives "
  // 42", then 00042.
  std::snprintf(digits, sizeof(digits), "%5u", hash);
  std::string five(digits, 5);
  for (char& c : five) {
    if (c == ' ') c = '0';
  }
  return anonymousText + five;
}

void PlayerProfile::DisableReview() {
  reviewDisabledVersion_ = kGameVersion;
  Changed("review", false);
}

// Text that differs from the stored one only in case counts as the same and is not stored. The
// flag tells an empty text from none at all: setting "" for the first time is a change, and the
// member is then written.
void PlayerProfile::SetWeekPendingRewards(const std::string& text) {
  if (hasWeekPendingRewards_ && strcasecmp(text.c_str(), weekPendingRewards_.c_str()) == 0) return;
  weekPendingRewards_ = text;
  hasWeekPendingRewards_ = true;
  Changed("weekPendingRewards", false);
}

// Sets the total alone: no level is gained, no reward recorded and nothing posted, unlike AddXp.
// The next AddXp with a positive amount catches up on the levels this total has reached.
void PlayerProfile::SetXp(int64_t value) {
  xp_ = std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max());
  Changed("xp", true);
}

// A clock_ other than 0 replaces the real time.
int64_t PlayerProfile::Now() const { return clock_ != 0 ? clock_ : ProgressClockNow(); }

// Clears progress, inventory, stats, experience and live events, the last by loading a null value
// as if the document had no such member. Level, plate, playtime, restore count, social data and
// grant ledger are left as they are.
void PlayerProfile::Reset() {
  progress_.Clear();
  inventory_.ResetValues();
  stats_.Clear();
  xp_ = 0;
  daily_.Clear();
  dailyEvents_->Load(Json::Value());
  friendTournaments_->Load(Json::Value());
  weekly_->Load(Json::Value());
  league_->Load(Json::Value());
  weekPendingRewards_.clear();
  hasWeekPendingRewards_ = false;
}

// The device's time stands in only until the server's is known, so the value can jump forwards or
// backwards at that moment.
int64_t ProgressClockNow() {
  ServerClock& clock = ServerClock::Get();
  return clock.IsServerTimeKnown() ? clock.GetServerTimeNow() : static_cast<int64_t>(std::time(nullptr));
}

std::string PlayerProfile::Summary() const {
  std::string text = "cash " + std::to_string(inventory_.GetCash()) + ", coins " +
                     std::to_string(inventory_.GetCoins()) + ", energy " + std::to_string(inventory_.GetEnergy()) +
                     ", xp " + std::to_string(xp_) + ", " + std::to_string(progress_.GetKeys().size()) + " quests played";
  for (int32_t i = 0; i < RaceStats::kCount; ++i) {
    // What is not above 0 reads as missing after a load.
    if (!(stats_.Get(i) > 0.0)) continue;
    char value[48];
    // Nine significant digits print whole counts without decimals (12 as "12"), while large ones
    // turn to exponents: 1234567890 becomes 1.23456789e+09.
    std::snprintf(value, sizeof(value), "%.9g", stats_.Get(i));
    text += ", " + std::string(RaceStats::GetName(i)) + " " + value;
  }
  return text;
}

// The save is asked for before the hook is told, so when saves are immediate the write has already
// been tried by the time the listener runs.
void PlayerProfile::Changed(const char* what, bool tellHook) {
  RequestSave();
  if (tellHook && changed_) changed_(what);
}

// The counter identifies the state a save was taken from. FinishSave compares it to see whether
// anything changed while that save was being written.
void PlayerProfile::MarkDirty() {
  dirty_ = true;
  ++changes_;
}

// There are three outcomes. Inside a batch the dirty flag alone remains, for the end of the batch
// to act on; with frame saves the request waits for EndFrame; otherwise the file is written before
// this returns.
void PlayerProfile::RequestSave() {
  MarkDirty();
  if (batchDepth_ > 0) return;
  if (frameSaves_) {
    saveRequested_ = true;
    return;
  }
  Save();
}

void PlayerProfile::SetFrameSaves(bool on) {
  if (on == frameSaves_) return;
  if (!on) {
    // What was asked for under the frame saves is written now, as it would be from now on.
    SettleWrites();
    writer_.reset();
    if (saveRequested_ && dirty_) Save();
    saveRequested_ = false;
  }
  frameSaves_ = on;
}

void PlayerProfile::EndFrame() {
  // Taken even when no save is wanted, since this is how the result of an earlier frame's write
  // reaches the dirty flag.
  TakeWriteOutcomes();
  // A request made before or during a batch is kept, not dropped, so the first frame end after the
  // batch serves it.
  if (!saveRequested_ || batchDepth_ > 0) return;
  saveRequested_ = false;
  if (!loaded_ || savingDisabled_ || !dirty_) return;
  if (writer_ == nullptr) writer_ = std::make_unique<ProfileSaveWriter>();
  // Restarting the retry time gives the write a full interval to report back before Update asks
  // for another. The profile stays dirty until the outcome arrives.
  retryMs_ = kSaveRetryMs;
  writer_->Hand(TakeSaveContent());
}

// Gathers all that a write needs, so the writer does not have to read the profile while the game
// goes on changing it. The change number belongs to exactly this text.
ProfileSaveContent PlayerProfile::TakeSaveContent() {
  Json::Value document;
  BuildJson(document);
  Json::StreamWriterBuilder writer;
  // An empty indentation makes JsonCpp write the document on one line.
  writer["indentation"] = "";
  ProfileSaveContent content;
  content.change = changes_;
  content.text = Json::writeString(writer, document);
  // The stamp is the server's time once the clock knows it (flag 1), else the device's.
  ServerClock& clock = ServerClock::Get();
  content.serverStamp = clock.IsServerTimeKnown();
  content.stamp = StampText(content.serverStamp ? clock.GetServerTimeNow() : static_cast<int64_t>(std::time(nullptr)));
  content.summary = Summary();
  content.files = files_;
  return content;
}

// Waits for the writes handed over, then books their outcomes. Code that reads, replaces or
// deletes the save file calls this first, as a late write would otherwise undo its work.
void PlayerProfile::SettleWrites() {
  if (writer_ != nullptr) writer_->Drain();
  TakeWriteOutcomes();
}

void PlayerProfile::TakeWriteOutcomes() {
  if (writer_ == nullptr) return;
  for (const ProfileSaveOutcome& outcome : writer_->TakeOutcomes()) FinishSave(outcome);
}

// Shared by direct saves and the writer's. A failure leaves the dirty flag set, which is what
// makes Update try again.
int32_t PlayerProfile::FinishSave(const ProfileSaveOutcome& outcome) {
  if (outcome.result != 0) {
    kovo::log::Print("PlayerProfile: the profile could not be saved (%d); it is tried again\n", outcome.result);
    return outcome.result;
  }
  // A change made after the content was taken still waits for its save.
  if (outcome.change == changes_) dirty_ = false;
  // Stays set until the next Load, so uploads go on at their interval after the first successful
  // save.
  uploadPending_ = true;
  kovo::log::Print("profile: save.enc written (%s)\n", outcome.summary.c_str());
  return 0;
}

// Content already handed over names the earlier files object, so it is written out before the
// switch. Null selects the profile's own files; an object passed in is not owned.
void PlayerProfile::SetSaveFiles(ProfileSaveFiles* files) {
  SettleWrites();
  files_ = files != nullptr ? files : &ownFiles_;
}

// Unlike DeleteSaveFiles this leaves saving on, so the next save creates the file again from the
// state in memory.
void PlayerProfile::DeleteSaveFilesKeepSaving() {
  SettleWrites();
  files_->Delete();
}

// Covers the fields that no other part owns. Experience, stats, inventory and live events are not
// touched; ApplyDocument handles those itself.
void PlayerProfile::Defaults() {
  level_ = 1;
  plate_ = kDefaultPlate;
  totalPlaytime_ = 0;
  hasPlaytime_ = false;
  restoreCount_ = 0;
  reviewDisabledVersion_.clear();
  weekPendingRewards_.clear();
  hasWeekPendingRewards_ = false;
  raceTimeMs_ = 0;
  topSpeedCandidate_ = 0.0f;
  socialData_ = Json::Value(Json::objectValue);
  ledger_.Clear();
}

// Replaces the state with the document's and returns true for a new player. A member that is
// missing or of the wrong type gives its default, not the value held before. The caller decides
// about the dirty flag, since loading the parts may set it.
bool PlayerProfile::ApplyDocument(const Json::Value& document, const LiveEventLoads& loads) {
  // Changes the document makes are its own: nothing to save for them one by one.
  ++batchDepth_;
  const ProfileChangeHook outside = std::move(changed_);
  // Cleared explicitly, because a move alone need not leave the hook empty, and listeners must not
  // hear of values being loaded.
  changed_ = nullptr;
  Defaults();
  xp_ = 0;
  stats_.Clear();
  const int64_t level = ReadInt64(Member(document, "level"), 1);
  // The lowest level is 1: a stored 0 or -3 reads as 1.
  level_ = level >= 1 ? static_cast<int32_t>(std::min<int64_t>(level, std::numeric_limits<int32_t>::max())) : 1;
  // The maximum energy depends on the level, so this has to follow it, and it has to come before a
  // new player's energy is filled below.
  inventory_.ReadEnergyConfig();
  const Json::Value& inventory = Member(document, "inventory");
  // Only a missing or null inventory means a new player. One of another type goes to the
  // inventory's own Load.
  const bool fresh = inventory.isNull();
  if (fresh) {
    // A new player: the start values of the configuration's initial profile ("game"."init"), else
    // of its "globals".
    inventory_.ResetValues();
    const Json::Value& start = Member(Member(ConfigMember("game"), "init"), "inventory");
    const Json::Value& globals = ConfigMember("globals");
    // The source is chosen as a whole: if the initial profile exists but lacks "coins", the player
    // starts with 0 coins and not with "defaultCoins".
    const bool initial = start.isObject();
    inventory_.AddCoins(ReadCount(initial ? Member(start, "coins") : Member(globals, "defaultCoins"), 0));
    inventory_.AddCash(ReadCount(initial ? Member(start, "cash") : Member(globals, "defaultCash"), 0));
    // A maximum of INT32_MAX is no amount to start with, so the fixed start energy is used
    // instead.
    inventory_.AddEnergy(inventory_.GetMaxEnergy() != INT32_MAX ? inventory_.GetMaxEnergy() : PlayerInventory::kStartEnergy);
  } else {
    inventory_.Load(inventory, Member(document, "_inventoryItemState"));
  }
  stats_.Load(Member(document, "_raceStats"));
  socialData_ = ReadObject(Member(document, "_socialData"));
  // A delivery counted when the file was written may not have reached the player: every stored
  // one is retried.
  if (socialData_.isMember(kPendingAwards) && socialData_[kPendingAwards].isObject()) {
    Json::Value& awards = socialData_[kPendingAwards];
    for (const std::string& eventId : awards.getMemberNames()) {
      // A stored 3 becomes -3, the sign that the inventory's update hook looks for when it starts
      // claims again. Negative counts already have it.
      if (awards[eventId].isInt() && awards[eventId].asInt() > 0) awards[eventId] = -awards[eventId].asInt();
    }
  }
  ledger_.FromJson(Member(document, "_grantLedger"));
  xp_ = ReadCount(Member(document, "xp"), 0);
  plate_ = ReadText(Member(document, "_licensePlate"), plate_);
  progress_.Load(Member(document, "_questData"));
  daily_.Load(Member(Member(document, "_questData"), "_dailyQuestsRecords"));
  // A live event whose flag is off keeps the state it has in memory; ApplyJson uses this for
  // events the restored document does not carry.
  if (loads.dailyEvents) dailyEvents_->Load(Member(document, "_dailyEvents"));
  if (loads.friendsTournaments) friendTournaments_->Load(Member(document, "_friendsTournaments"));
  if (loads.weeklyChallenges) weekly_->Load(Member(document, "_weeklyChallenges"));
  if (loads.league) league_->Load(Member(document, "_league"));
  const Json::Value& pending = Member(document, "_weekPendingRewards");
  hasWeekPendingRewards_ = pending.isString();
  weekPendingRewards_ = ReadText(pending, std::string());
  const Json::Value& playtime = Member(document, "total_playtime");
  // Remembers whether the member was there at all, so that BuildJson does not add a playtime to a
  // document that had none.
  hasPlaytime_ = playtime.isNumeric();
  totalPlaytime_ = static_cast<uint32_t>(std::clamp<int64_t>(ReadInt64(playtime, 0), 0, UINT32_MAX));
  reviewDisabledVersion_ = ReadText(Member(document, "_reviewDisabledVersion"), std::string());
  restoreCount_ = ReadCount(Member(document, "_restoreCount"), 0);
  changed_ = outside;
  // Lowered directly instead of through EndBatch, which could save the state that has just been
  // read.
  --batchDepth_;
  return fresh;
}

// Picks the newer of the online copy and the local file, checks its format and applies it. The
// online copy may be null. After either format refusal the profile in memory is unchanged and
// saving is off.
PlayerProfile::LoadResult PlayerProfile::Load(const Json::Value* onlineCopy) {
  Json::Value document = onlineCopy != nullptr && onlineCopy->isObject() ? *onlineCopy : Json::Value();
  // The local save read is the newest written.
  SettleWrites();
  LoadSaveFile(document);
  const Json::Value& version = Member(document, "_profileFormatVersion");
  // A document without an inventory is a new player's and needs no version. With one, a missing
  // version reads as 0 and so as an older format.
  if (document.isMember("inventory") && ReadInt64(version, 0) != kFormatVersion) {
    if (ReadInt64(version, 0) > kFormatVersion) {
      // A later build wrote it: keep every copy for that build, and write nothing over them.
      kovo::log::Print("PlayerProfile: the saved profile has format %lld; saving is off\n",
                   static_cast<long long>(ReadInt64(version, 0)));
      savingDisabled_ = true;
      if (alert_) alert_(kNewerVersionAlert);
      return LoadResult::kNewerVersion;
    }
    // Also turns saving off, so the profile still in memory cannot recreate the file. Only a later
    // successful Load turns it on again.
    DeleteSaveFiles();
    // The stored copy goes too, so that it cannot come back at the next load; the player is told
    // (and offered the restart) once it is gone.
    kovo::log::Print("profile: the saved profile has format %lld; it is deleted here and at the storage service\n",
                     static_cast<long long>(ReadInt64(version, 0)));
    onlineCopy_->DeleteStoredProfile([this, alive = alive_](int32_t result) {
      if (!*alive) return;
      if (result != 0) kovo::log::Print("profile: the stored profile could not be deleted (%d)\n", result);
      if (alert_) alert_(kIncompatibleAlert);
    });
    return LoadResult::kDeletedOldVersion;
  }
  const bool fresh = ApplyDocument(document, LiveEventLoads());
  // The flags are set after ApplyDocument, as loading may have marked the profile dirty, and
  // before the events below, so that changes made by their handlers count and can be saved.
  savingDisabled_ = false;
  uploadPending_ = false;
  dirty_ = false;
  saveRequested_ = false;
  loaded_ = true;
  kovo::log::Print("profile: loaded (%s)\n", Summary().c_str());
  if (InventoryEvents* events = inventory_.GetEvents()) {
    if (fresh) events->OnDefaultResources();
    events->OnProfileLoaded();
  }
  // Friends read the online copy: its members' visibility is set as they need it.
  if (onlineCopy != nullptr && onlineCopy->isObject()) EnsureOnlineVisibility();
  return LoadResult::kLoaded;
}

// Replaces the document with the local file unless the file is behind in playtime or in restores.
// Equal values favour the file. With 500 seconds and 1 restore in the file against 480 and 2
// online, the online copy stays. The two are never merged, and a failed read leaves the document
// as it was.
bool PlayerProfile::LoadSaveFile(Json::Value& document) {
  Json::Value file;
  if (files_->Read(&file) != 0) return false;
  const int64_t filePlay = ReadInt64(Member(file, "total_playtime"), 0);
  const int64_t fileRestores = ReadInt64(Member(file, "_restoreCount"), 0);
  if (filePlay < ReadInt64(Member(document, "total_playtime"), 0) ||
      fileRestores < ReadInt64(Member(document, "_restoreCount"), 0)) {
    return false;
  }
  document = std::move(file);
  return true;
}

// Writes the whole state in the form ApplyDocument reads. The document is emptied first, so
// nothing the caller had in it remains.
void PlayerProfile::BuildJson(Json::Value& document) {
  document = Json::Value(Json::objectValue);
  inventory_.Save(document);
  stats_.Save(document);
  // Built from a fixed set of members, so others found in the loaded social data are not written
  // back.
  Json::Value social(Json::objectValue);
  social["friendInvitesStatus"] = ReadObject(Member(socialData_, "friendInvitesStatus"));
  social["successfulFriendInviteCount"] = ReadCount(Member(socialData_, "successfulFriendInviteCount"), 0);
  social["hasConnectedToFacebook"] = ReadFlag(Member(socialData_, "hasConnectedToFacebook"), false);
  // The friends list and the clan as the online layer knows them now; as last loaded only until
  // the list has loaded and the clan manager has answered.
  const int32_t friends = links_->GetFriendCount();
  const int32_t clan = links_->GetClanMembership();
  social["friendCount"] = friends >= 0 ? friends : ReadCount(Member(socialData_, "friendCount"), 0);
  // A negative answer means not known yet, and the loaded value is kept. A known one is reduced to
  // 0 or 1.
  social["clanMembership"] = clan >= 0 ? (clan > 0 ? 1 : 0) : ReadCount(Member(socialData_, "clanMembership"), 0);
  social["eventIdPendingDeliverAwards"] = NumbersOf(Member(socialData_, "eventIdPendingDeliverAwards"), true);
  document["_socialData"] = social;
  document["_grantLedger"] = ledger_.ToJson();
  document["xp"] = static_cast<Json::Int64>(xp_);
  document["level"] = level_;
  Json::Value quests(Json::objectValue);
  progress_.Save(quests);
  // The daily records go into the same object as the quests, which is why ApplyDocument looks for
  // them inside "_questData".
  daily_.Save(quests, Now());
  document["_questData"] = quests;
  document["_licensePlate"] = plate_;
  if (hasWeekPendingRewards_) document["_weekPendingRewards"] = weekPendingRewards_;
  if (hasPlaytime_) document["total_playtime"] = static_cast<Json::Int64>(totalPlaytime_);
  document["_reviewDisabledVersion"] = reviewDisabledVersion_;
  document["_restoreCount"] = restoreCount_;
  dailyEvents_->Save(document);
  friendTournaments_->Save(document);
  weekly_->Save(document);
  league_->Save(document);
  document["_profileFormatVersion"] = kFormatVersion;
  document["country"] = links_->GetCountryCode();
}

// Writes the file before returning. The result is 1 when no write was tried (not loaded, saving
// off or inside a batch), 0 on success, and otherwise what the files object reported.
int32_t PlayerProfile::Save() {
  if (!loaded_ || savingDisabled_ || batchDepth_ > 0) return 1;
  // Content handed to the writer is older: it is on disk before this one.
  SettleWrites();
  // This write covers whatever EndFrame was asked to save, so the request is dropped.
  saveRequested_ = false;
  const ProfileSaveContent content = TakeSaveContent();
  const int32_t result = content.files->Write(content.serverStamp, content.stamp, content.text);
  retryMs_ = kSaveRetryMs;
  return FinishSave({content.change, result, content.summary});
}

// Only the end of the outermost batch saves, and it writes at once even while frame saves are on.
// A result of 1 can mean that there was nothing to write.
int32_t PlayerProfile::EndBatch() {
  if (batchDepth_ > 0) --batchDepth_;
  return batchDepth_ == 0 && dirty_ ? Save() : 1;
}

// Like EndBatch, but with frame saves on it leaves the write to EndFrame instead of holding up the
// caller.
void PlayerProfile::EndBatchRequestingSave() {
  if (batchDepth_ > 0) --batchDepth_;
  if (batchDepth_ > 0 || !dirty_) return;
  if (frameSaves_) {
    saveRequested_ = true;
    return;
  }
  Save();
}

// When the ledger refuses the id, the result is false and no save is asked for.
bool PlayerProfile::RecordGrant(GrantLedger::Kind kind, const std::string& id) {
  if (!ledger_.Add(kind, id)) return false;
  Changed("grantLedger", false);
  return true;
}

// The sign tells the state and the size the number of claims: 3 is under way, -3 has failed and
// waits for a retry, and 0 means nothing is pending.
int32_t PlayerProfile::GetPendingAward(const std::string& eventId) const {
  const Json::Value& entry = Member(Member(socialData_, kPendingAwards), eventId.c_str());
  return entry.isInt() ? entry.asInt() : 0;
}

std::vector<std::string> PlayerProfile::GetPendingAwardIds() const {
  const Json::Value& awards = Member(socialData_, kPendingAwards);
  return awards.isObject() ? awards.getMemberNames() : std::vector<std::string>();
}

void PlayerProfile::AddPendingAward(const std::string& eventId) {
  if (eventId.empty()) return;
  // Adding makes the count positive again, so a failed -2 becomes 3 and no longer counts as
  // failed. The value is widened first because the absolute value of INT32_MIN does not fit an
  // int32.
  const int64_t count = std::abs(static_cast<int64_t>(GetPendingAward(eventId))) + 1;
  // A damaged member (not an object) starts anew.
  if (!socialData_[kPendingAwards].isObject()) socialData_[kPendingAwards] = Json::Value(Json::objectValue);
  socialData_[kPendingAwards][eventId] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  Changed("pendingAwards", false);
}

// Turns 3 into -3 and leaves a negative count alone, so a second failure does not flip it back to
// under way.
void PlayerProfile::FailPendingAward(const std::string& eventId) {
  const int32_t count = GetPendingAward(eventId);
  if (count == 0) return;
  socialData_[kPendingAwards][eventId] = count > 0 ? -count : count;
  Changed("pendingAwards", false);
}

namespace {
// BuildJson and its readers use the same two names as literals; they have to stay equal.
constexpr const char* kFriendInvites = "friendInvitesStatus";
constexpr const char* kJoinedInvites = "successfulFriendInviteCount";
}  // namespace

// Marks the invited friends who now appear in the friends list and counts each once. With one
// invite false and one already true, and both friends listed, the count rises by 1. Leaving the
// list later does not undo the mark.
void PlayerProfile::UpdateFriendInvites(const std::vector<std::string>& friendCredentials) {
  // Checked through Member, because indexing with [] would add an empty member to the social data.
  if (!Member(socialData_, kFriendInvites).isObject()) return;
  Json::Value& invites = socialData_[kFriendInvites];
  const std::set<std::string> friends(friendCredentials.begin(), friendCredentials.end());
  int64_t joined = GetSuccessfulFriendInviteCount();
  bool changed = false;
  // Runs over a copy of the names, so the entries can be changed inside the loop.
  for (const std::string& credential : invites.getMemberNames()) {
    Json::Value& status = invites[credential];
    if ((status.isBool() && status.asBool()) || friends.count(credential) == 0) continue;
    status = true;
    joined = std::min<int64_t>(joined + 1, INT32_MAX);
    changed = true;
  }
  if (!changed) return;
  socialData_[kJoinedInvites] = static_cast<int32_t>(joined);
  Changed("friendInvites", false);
}

int32_t PlayerProfile::GetSuccessfulFriendInviteCount() const {
  return ReadCount(Member(socialData_, kJoinedInvites), 0);
}

// Drops the whole entry however many claims it counted. An unknown id causes no save.
void PlayerProfile::RemovePendingAward(const std::string& eventId) {
  if (!socialData_[kPendingAwards].isObject() || !socialData_[kPendingAwards].isMember(eventId)) return;
  socialData_[kPendingAwards].removeMember(eventId);
  Changed("pendingAwards", false);
}

Json::Value PlayerProfile::GetFriendInvites() const { return ReadObject(Member(socialData_, kFriendInvites)); }

void PlayerProfile::AddInvitedFriend(const std::string& id) {
  if (id.empty()) return;
  // The prefix gives the form in which UpdateFriendInvites compares credentials.
  const std::string credential = "facebook:" + id;
  // A damaged member (not an object) starts anew.
  if (!socialData_[kFriendInvites].isObject()) socialData_[kFriendInvites] = Json::Value(Json::objectValue);
  // An existing entry stays as it is: setting a joined friend back to false would have that friend
  // counted a second time.
  if (socialData_[kFriendInvites].isMember(credential)) return;
  socialData_[kFriendInvites][credential] = false;
  Changed("friendInvites", false);
}

// Returns true only when the mark is newly set, so a caller can tell the first connection from
// later ones.
bool PlayerProfile::SetHasConnectedToFacebook() {
  const Json::Value& mark = socialData_.isObject() ? socialData_["hasConnectedToFacebook"] : Json::Value::nullSingleton();
  if (mark.isBool() && mark.asBool()) return false;
  if (!socialData_.isObject()) socialData_ = Json::Value(Json::objectValue);
  socialData_["hasConnectedToFacebook"] = true;
  Changed("hasConnectedToFacebook", false);
  return true;
}

// The writer's pending work may already cover every change; the result is then 0 without another
// write. A profile that was not dirty to begin with gives 1.
int32_t PlayerProfile::Flush() {
  const bool wasDirty = dirty_;
  SettleWrites();
  if (dirty_) return Save();
  return wasDirty ? 0 : 1;
}

void PlayerProfile::Update(int32_t dtMs) {
  dtMs = std::max(dtMs, 0);
  if (dirty_) {
    // Time runs only while something is unsaved, and each write started sets it back to the full
    // interval, so this fires after a failure or for changes that were only marked.
    retryMs_ -= dtMs;
    if (retryMs_ <= 0) {
      if (frameSaves_) {
        retryMs_ = kSaveRetryMs;
        saveRequested_ = true;
      } else {
        Save();
      }
    }
  }
  if (!loaded_ || savingDisabled_) return;
  // From the first save after a load: at once, then every interval of update time.
  if (uploadPending_) {
    if (uploadMs_ < dtMs) {
      // The rest of the old interval is added to the new one: with 10 ms left and a 16 ms step,
      // the next upload is due after the interval plus 10 ms.
      uploadMs_ += kUploadIntervalMs;
      UploadProfile();
    } else {
      uploadMs_ -= dtMs;
    }
  }
  // A value of 0 does not wait but falls through to the check at once.
  if (cloudCheckMs_ >= dtMs && cloudCheckMs_ > 0) {
    cloudCheckMs_ -= dtMs;
    return;
  }
  cloudCheckMs_ = kCloudSlotCheckMs;
  // The slot's age is measured against the device's clock, not the server's. A deviceClock_ other
  // than 0 replaces it.
  const int64_t now = deviceClock_ != 0 ? deviceClock_ : static_cast<int64_t>(std::time(nullptr));
  const int64_t age = now - files_->CloudSlotTime();
  // A negative age means that the slot's time lies ahead of the clock, so its age cannot be
  // trusted and it is written again. A failed write is tried at the next check.
  if (age < 0 || age > kCloudSlotMaxAgeSeconds) SaveToCloud(false);
}

std::string PlayerProfile::CloudDescription(bool afterPurchase) const {
  char text[256];
  std::snprintf(text, sizeof(text), "FileSize: %lld bytes Level %d XP %lld Cash %d Coins %d Cars %d type %s",
                static_cast<long long>(files_->SaveSize()), level_, static_cast<long long>(xp_), inventory_.GetCash(),
                inventory_.GetCoins(), inventory_.GetCarCount(), afterPurchase ? "IAP" : "auto-save");
  return text;
}

// Writes the state in memory, including changes not yet in the local file. The dirty flag is not
// touched, as this does not replace a local save.
int32_t PlayerProfile::SaveToCloud(bool afterPurchase) {
  if (!loaded_ || savingDisabled_) return 1;
  // The description gives the size of "save.enc" as written.
  SettleWrites();
  Json::Value document;
  BuildJson(document);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const int32_t result = files_->WriteCloudSlot(Json::writeString(writer, document), CloudDescription(afterPurchase));
  kovo::log::Print("profile: the cloud slot written (%d)\n", result);
  return result;
}

// Sends the whole document each time, so an upload that gets lost is made good by the next one.
void PlayerProfile::UploadProfile() {
  Json::Value document;
  BuildJson(document);
  onlineCopy_->SendStorageRequest("", "batch_set", document);
}

// Asks the service to add 1 instead of sending a total, so the stored count rises from whatever it
// is there.
void PlayerProfile::AddToOnlineRestoreCount() { onlineCopy_->SendStorageRequest("_restoreCount", "add", Json::Value(1)); }

// Restores by overlaying the listed members on the current state and applying the result. Listed
// members that the document lacks keep their present values, as do the grant ledger and the
// restore count, which are not in the list.
void PlayerProfile::ApplyJson(const Json::Value& document) {
  if (!document.isObject()) return;
  static const char* const kApplied[] = {"inventory",          "_raceStats",          "_socialData",
                                         "xp",                 "level",               "_licensePlate",
                                         "_weekPendingRewards", "total_playtime",     "_reviewDisabledVersion",
                                         "_questData",         "_friendsTournaments", "_weeklyChallenges",
                                         "_dailyEvents",       "_league"};
  Json::Value merged;
  BuildJson(merged);
  // The live events load from the restored document's members only; the others keep theirs.
  LiveEventLoads loads{false, false, false, false};
  for (auto it = document.begin(); it != document.end(); ++it) {
    const std::string name = it.name();
    loads.friendsTournaments = loads.friendsTournaments || strcasecmp(name.c_str(), "_friendsTournaments") == 0;
    loads.weeklyChallenges = loads.weeklyChallenges || strcasecmp(name.c_str(), "_weeklyChallenges") == 0;
    loads.dailyEvents = loads.dailyEvents || strcasecmp(name.c_str(), "_dailyEvents") == 0;
    loads.league = loads.league || strcasecmp(name.c_str(), "_league") == 0;
  }
  for (auto it = document.begin(); it != document.end(); ++it) {
    for (const char* name : kApplied) {
      if (strcasecmp(it.name().c_str(), name) != 0) continue;
      // Names match without regard to case but are stored under the listed spelling, the one
      // ApplyDocument looks for.
      merged[name] = *it;
      // The item state belongs to its inventory and is replaced with it. If the document has none
      // it becomes null, so the old items' state is not mixed with the restored inventory.
      if (std::strcmp(name, "inventory") == 0) merged["_inventoryItemState"] = Member(document, "_inventoryItemState");
    }
  }
  // The members the profile writes, before the restore changes the document's.
  const std::vector<std::string> written = merged.getMemberNames();
  ApplyDocument(merged, loads);
  // The restored document's members of those the profile writes reach the standard profile; the
  // server's own ("credential", "created", "_clan", "total_transactions") and unknown ones do not.
  for (auto it = document.begin(); it != document.end(); ++it) {
    const bool known = std::any_of(written.begin(), written.end(), [&it](const std::string& name) {
      return strcasecmp(name.c_str(), it.name().c_str()) == 0;
    });
    if (!known) continue;
    Json::Value object(Json::objectValue);
    object[it.name()] = *it;
    onlineCopy_->SaveToStandardProfile(object);
  }
}

namespace {

// The visibility the stored profile's members need at the storage service: friends read them.
struct RequiredVisibility {
  const char* member;
  bool everyMember;  // {"*": "public"} instead of "public"
};
constexpr RequiredVisibility kRequiredVisibility[] = {
    {"credential", false},     {"_licensePlate", false},   {"level", false},       {"xp", false},
    {"total_playtime", false}, {"_raceStats", true},       {"_socialData", true},  {"_questData", true},
    {"inventory", true},       {"_inventoryItemState", true}, {"_league", true},   {"_friendsTournaments", true},
    {"_clan", false},
};

// Replaces the first occurrence of the marker.
void ReplaceFirst(std::string* text, const char* marker, const std::string& value) {
  const size_t at = text->find(marker);
  if (at != std::string::npos) text->replace(at, std::strlen(marker), value);
}

}  // namespace

// Changes only the members in the table and leaves others as they were. The result tells the
// caller whether anything has to be sent.
bool PlayerProfile::ApplyRequiredVisibility(Json::Value* visibility) {
  if (!visibility->isObject()) *visibility = Json::Value(Json::objectValue);
  bool changed = false;
  for (const RequiredVisibility& entry : kRequiredVisibility) {
    Json::Value required("public");
    if (entry.everyMember) {
      required = Json::Value(Json::objectValue);
      required["*"] = "public";
    }
    // A member not there yet reads as null, which differs from both required forms, so it is set.
    if ((*visibility)[entry.member] == required) continue;
    (*visibility)[entry.member] = required;
    changed = true;
  }
  return changed;
}

void PlayerProfile::EnsureOnlineVisibility() {
  // The callback uses this pointer in place of the profile, so the answer goes to the copy that
  // was asked, even if the profile has been given another since.
  ProfileOnlineCopy* copy = onlineCopy_;
  onlineCopy_->RequestVisibility([alive = alive_, copy](bool ok, const Json::Value& visibility) {
    if (!*alive || !ok) return;
    Json::Value wanted = visibility;
    if (ApplyRequiredVisibility(&wanted)) copy->SendVisibility(wanted);
  });
}

// Fills the markers with coins, cash, rank and car name from the restored save. A marker missing
// from the text is skipped, and a car that cannot be found gives an empty name.
std::string PlayerProfile::RestoreQuestion(const Json::Value& restored, std::string text) const {
  const Json::Value& inventory = Member(restored, "inventory");
  const auto number = [](int64_t value) {
    char printed[24];
    std::snprintf(printed, sizeof(printed), "%d", static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    return std::string(printed);
  };
  ReplaceFirst(&text, "<value1>", number(ReadInt64(Member(inventory, "coins"), 0)));
  ReplaceFirst(&text, "<value2>", number(ReadInt64(Member(inventory, "cash"), 0)));
  ReplaceFirst(&text, "<value3>",
               number(std::clamp<int64_t>(ReadInt64(Member(inventory, "leagueRank"), 0), INT32_MIN, INT32_MAX) + 1));
  // The car's name: the localised "textNameID" of the restored current car in the configuration.
  std::string carName;
  const Json::Value& current = Member(Member(restored, "_inventoryItemState"), "_currentCarName");
  if (current.isString()) {
    const Json::Value& textId = Member(Member(ConfigMember("cars"), current.asCString()), "textNameID");
    if (textId.isString() && restoreServices_ != nullptr) carName = restoreServices_->GetEscapedText(textId.asString());
  }
  ReplaceFirst(&text, "<value4>", carName);
  return text;
}

// Starts an optional restore: download, question, then RunRestore if the player agrees. The
// message id is stored first because the tracking after the answer reads it.
void PlayerProfile::CheckCloudRestore(const std::string& messageId, const Json::Value& message) {
  restoreMessageId_ = messageId;
  restoreMessage_ = message;
  onlineCopy_->DownloadRestore(message, [this, alive = alive_](int32_t result, const std::string& fileName) {
    if (!*alive) return;
    if (result != 0) {
      kovo::log::Print("profile: the optional restore's download failed (%d)\n", result);
      return;
    }
    OfferRestore(fileName);
  });
}

// Reads the file only to word the question. RestoreFromFile reads it again if the player accepts,
// and until then the profile does not change.
void PlayerProfile::OfferRestore(const std::string& fileName) {
  Json::Value restored;
  if (files_->ReadRestored(fileName, &restored) != 0) return;
  if (restoreServices_ == nullptr) {
    kovo::log::Print("profile: nothing can ask the player about the restore of %s\n", fileName.c_str());
    return;
  }
  const std::string text = RestoreQuestion(restored, restoreServices_->GetText("STR_OPTIONAL_CC_SAVE_RESTORE"));
  restoreServices_->AskRestore(text, [this, alive = alive_, fileName](bool accepted) {
    if (!*alive) return;
    if (accepted) {
      RunRestore(fileName, false);
    } else if (restoreServices_ != nullptr) {
      restoreServices_->TrackRestore(false, restoreMessageId_);
    }
  });
}

// Takes the same path as CheckCloudRestore but without asking; the player is told afterwards by
// the alert in RunRestore.
void PlayerProfile::RestoreFromCloud(const std::string& messageId, const Json::Value& message) {
  restoreMessageId_ = messageId;
  restoreMessage_ = Json::Value();
  onlineCopy_->DownloadRestore(message, [this, alive = alive_](int32_t result, const std::string& fileName) {
    if (!*alive) return;
    if (result != 0) {
      kovo::log::Print("profile: the mandatory restore's download failed (%d)\n", result);
      return;
    }
    RunRestore(fileName, true);
  });
}

void PlayerProfile::RunRestore(const std::string& fileName, bool mandatory) {
  // Applied when counted, even where the save after it failed (it is tried again).
  const int32_t before = restoreCount_;
  RestoreFromFile(fileName);
  // RestoreFromFile raises the count only after applying the save, so an unchanged count means the
  // file was refused and nothing is reported.
  if (restoreCount_ == before) return;
  if (restoreServices_ == nullptr) return;
  restoreServices_->TrackRestore(true, restoreMessageId_);
  restoreServices_->OnRestored();
  if (mandatory) restoreServices_->ShowAlert(restoreServices_->GetText("STR_MANDATORY_SAVE"));
}

// Checks the file completely before changing anything, so a refused one leaves the profile as it
// was. The result is the read error, -1 for the wrong kind of file, or that of the final Save.
int32_t PlayerProfile::RestoreFromFile(const std::string& fileName) {
  Json::Value restored;
  const int32_t read = files_->ReadRestored(fileName, &restored);
  if (read != 0) {
    kovo::log::Print("profile: the restored save %s cannot be read (%d)\n", fileName.c_str(), read);
    return read;
  }
  if (!Member(restored, "inventory").isObject() || ReadInt64(Member(restored, "_profileFormatVersion"), 0) != kFormatVersion) {
    kovo::log::Print("profile: the restored save %s is not a profile of format %d; nothing changed\n", fileName.c_str(),
                     kFormatVersion);
    return -1;
  }
  ApplyJson(restored);
  // The local and the online count go up together. If only the online one rose, LoadSaveFile would
  // take the local file for a save from before the restore and drop it.
  restoreCount_ = restoreCount_ < std::numeric_limits<int32_t>::max() ? restoreCount_ + 1 : restoreCount_;
  AddToOnlineRestoreCount();
  // A write handed over earlier has to finish before the restored file is put in place, or it
  // could land on top of it.
  SettleWrites();
  files_->ApplyRestored(fileName);
  MarkDirty();
  return Save();
}

// The stored profile is replaced by a restore count alone. If this device is at 4, it restarts at
// 5, and any save file still holding 4 loses to it in LoadSaveFile; with no inventory left in the
// document, the next Load makes a new player.
void PlayerProfile::ResetProfile(int32_t accountType) {
  Json::Value replacement(Json::objectValue);
  replacement["_restoreCount"] = restoreCount_ < std::numeric_limits<int32_t>::max() ? restoreCount_ + 1 : restoreCount_;
  kovo::log::Print("profile: reset by the servers; the stored profile of account %d restarts at restore %d\n",
                   accountType, replacement["_restoreCount"].asInt());
  onlineCopy_->ReplaceStoredProfile(accountType, replacement);
  DeleteSaveFiles();
}

// Saving is turned off because the old profile is still in memory and the next change would write
// it back.
void PlayerProfile::DeleteSaveFiles() {
  // A write handed over before would bring the file back.
  SettleWrites();
  files_->Delete();
  savingDisabled_ = true;
}

void PlayerProfile::ResetAndGiveStarterCar() {
  {
    // The inner scope ends the batch before the online copy is sent and the callback runs, so the
    // reset comes as one change ahead of both.
    ProfileBatch batch(*this);
    inventory_.ResetKeepingBalances();
    std::string entity;
    std::string carName;
    // Without a source, or when it returns false, the inventory is reset but no car is given.
    if (starterCar_ && starterCar_(&entity, &carName)) {
      inventory_.SetCurrentCar(entity);
      inventory_.AddCar(carName, false);
    }
    // Makes sure the batch ends with a save, whatever the inventory itself reported.
    Changed("starter car", false);
  }
  // The player's online copy holds the reset inventory at once, as the local save does.
  Json::Value inventory(Json::objectValue);
  inventory_.Save(inventory);
  onlineCopy_->SaveToStandardProfile(inventory);
  kovo::log::Print("profile: the inventory is reset with the starter car %s\n", inventory_.GetCurrentCarName().c_str());
  if (starterCarGiven_) starterCarGiven_();
}

void PlayerProfile::SetLicencePlateName(const std::string& text) {
  std::string plate = text;
  for (char& c : plate) {
    // Only the ASCII letters are raised, without regard to the locale. Digits and the bytes of
    // multi-byte characters pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  plate_ = plate;
  Changed("plate", false);
  inventory_.UnlockAchievement(PlayerInventory::kAchievementPlate);
  if (plateChanged_) plateChanged_();
}

void PlayerProfile::AddPlaytime(uint32_t seconds) {
  // Stops at the maximum: wrapping round would make this save look older than an online copy in
  // LoadSaveFile.
  totalPlaytime_ = seconds > UINT32_MAX - totalPlaytime_ ? UINT32_MAX : totalPlaytime_ + seconds;
  hasPlaytime_ = true;
  Changed("playtime", false);
}

}  // namespace kovo::profile
