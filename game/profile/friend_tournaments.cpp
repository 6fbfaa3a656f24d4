/*
 * Keeps the player's weekly tournament record per entry point, and works out and pays prizes from
 * the friends' records of the same week. Records are mapped by full key, the entry key joined to
 * the week key. After a Load, Update asks for the friends' results of the unawarded records of
 * other weeks and lists their keys as pending. FindPendingReward looks for a key that pays and
 * ApplyPendingAward credits it; both rely on ComputeResult, which returns false until the answers
 * are in.
 */
#include "game/profile/friend_tournaments.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

FriendTournamentManager* g_friendTournaments = nullptr;

// An unsigned count of outside data: null, texts and negative numbers read 0, larger numbers
// saturate.
uint32_t ReadUnsigned(const Json::Value& value) {
  if (value.isUInt()) return value.asUInt();
  // Reached only by integers outside the 32-bit unsigned range: negative ones read 0, the others
  // saturate.
  if (value.isInt64()) return value.asInt64() < 0 ? 0 : std::numeric_limits<uint32_t>::max();
  if (value.isUInt64()) return std::numeric_limits<uint32_t>::max();
  if (value.isDouble()) {
    // Fractions are cut off, so 2.7 reads 2. NaN is sorted out first because converting it to an
    // integer is undefined.
    const double real = value.asDouble();
    if (std::isnan(real) || real <= 0.0) return 0;
    return static_cast<uint32_t>(std::min(real, static_cast<double>(std::numeric_limits<uint32_t>::max())));
  }
  return 0;
}

const Json::Value& MemberOf(const Json::Value& object, const std::string& name) {
  // One shared null stands in for a missing member, so a reference can be returned without adding
  // anything to the object. A found member is only valid as long as the object is.
  static const Json::Value kNull;
  return object.isObject() && object.isMember(name) ? object[name] : kNull;
}

}  // namespace

FriendTournament::FriendTournament(PlayerProfile* profile, const std::string& fullKey, const Json::Value& value)
    : profile_(profile), fullKey_(fullKey) {
  SplitKey(fullKey, &entryKey_, &weekKey_);
  // Null means that no record was stored, which lets AddRun accept any first score, even 0.
  isNew_ = value.isNull();
  // The members are kept as raw JSON and checked on each read by the getters, so a wrong type
  // reads as 0 or false.
  coinsStash_ = MemberOf(value, "coinsStash");
  bestScore_ = MemberOf(value, "bestScore");
  awardsCompleted_ = MemberOf(value, "awardsCompleted");
}

void FriendTournament::SplitKey(const std::string& fullKey, std::string* entryKey, std::string* weekKey) {
  // The cut is the third underscore from the right, so the entry key may hold underscores itself:
  // a_b_1_2_3 splits into a_b and 1_2_3. With fewer than three, both parts become the whole key.
  size_t cut = std::string::npos;
  int32_t found = 0;
  for (size_t i = fullKey.size(); i-- > 0;) {
    if (fullKey[i] == '_' && ++found == 3) {
      cut = i;
      break;
    }
  }
  if (cut == std::string::npos) {
    *entryKey = fullKey;
    *weekKey = fullKey;
    return;
  }
  *entryKey = fullKey.substr(0, cut);
  *weekKey = fullKey.substr(cut + 1);
}

uint32_t FriendTournament::GetCoinsStash() const { return ReadUnsigned(coinsStash_); }
uint32_t FriendTournament::GetBestScore() const { return ReadUnsigned(bestScore_); }
bool FriendTournament::AreAwardsCompleted() const { return awardsCompleted_.isBool() && awardsCompleted_.asBool(); }

void FriendTournament::AddRun(uint32_t coins, uint32_t score) {
  const uint32_t stash = GetCoinsStash();
  // The room left is compared before adding, because the unsigned sum would wrap. With a stash of
  // 100 and a best score of 500, a run of 30 coins and score 400 leaves 130 and 500 and is still
  // saved for its coins.
  coinsStash_ = coins > std::numeric_limits<uint32_t>::max() - stash ? std::numeric_limits<uint32_t>::max()
                                                                     : stash + coins;
  if (isNew_ || GetBestScore() < score) {
    bestScore_ = score;
  } else if (coins == 0) {
    // Neither the stash nor the score has changed, so no save is asked for.
    return;
  }
  // The first run has set the score: from now on only a better one replaces it.
  isNew_ = false;
  Saved();
}

void FriendTournament::MarkAwarded() {
  awardsCompleted_ = true;
  Saved();
}

void FriendTournament::Saved() {
  // The friends' records built in GetFriendResults have no profile and so never ask for a save.
  if (profile_ != nullptr) profile_->MarkChanged("friendsTournaments");
}

Json::Value FriendTournament::ToJson() const {
  Json::Value json(Json::objectValue);
  json["coinsStash"] = GetCoinsStash();
  json["bestScore"] = GetBestScore();
  json["awardsCompleted"] = AreAwardsCompleted();
  return json;
}

FriendTournamentManager::FriendTournamentManager(PlayerProfile& profile, TournamentLinks& links)
    : profile_(profile), links_(&links) {
  g_friendTournaments = this;
}

FriendTournamentManager::~FriendTournamentManager() {
  // A manager constructed later may have taken the global over; it must not be cleared then.
  if (g_friendTournaments == this) g_friendTournaments = nullptr;
}

FriendTournamentManager* FriendTournamentManager::Get() { return g_friendTournaments; }

void FriendTournamentManager::Load(const Json::Value& object) {
  // Lets Update scan the newly loaded records.
  scanned_ = false;
  records_.clear();
  if (object.isObject()) {
    for (const std::string& name : object.getMemberNames()) {
      records_[name] = std::make_unique<FriendTournament>(&profile_, name, object[name]);
    }
  }
  kovo::log::Print("friend tournaments: %zu records loaded\n", records_.size());
}

void FriendTournamentManager::Save(Json::Value& document) const {
  // With no records the document is left as it is, without an empty member.
  if (records_.empty()) return;
  Json::Value& all = document["_friendsTournaments"] = Json::Value(Json::objectValue);
  for (const auto& [key, record] : records_) all[key] = record->ToJson();
}

void FriendTournamentManager::Update() {
  if (scanned_ || records_.empty()) return;
  std::vector<std::string> friends;
  // While the friends are not available, scanned_ stays false and the next Update tries again.
  if (!links_->GetFriendCredentials(&friends)) return;
  const std::string week = MakeWeekKey(profile_.Now());
  std::vector<std::string> keys;
  for (const auto& [key, record] : records_) {
    // The record of the current week is passed over, as its result is not yet final.
    if (!record->AreAwardsCompleted() && strcasecmp(record->GetWeekKey().c_str(), week.c_str()) != 0) {
      keys.push_back(key);
    }
  }
  for (const std::string& key : keys) {
    RequestFriendResults(key);
    pendingAwards_.push_back(key);
  }
  scanned_ = true;
}

FriendTournament& FriendTournamentManager::FindOrCreate(const std::string& fullKey) {
  // The map slot starts as a null pointer and is filled at once. The record has its own
  // allocation, so the returned reference survives later insertions, until Load clears the map.
  std::unique_ptr<FriendTournament>& record = records_[fullKey];
  if (record == nullptr) record = std::make_unique<FriendTournament>(&profile_, fullKey, Json::Value());
  return *record;
}

FriendTournament& FriendTournamentManager::GetCurrentTournament(const std::string& entryKey) {
  // SplitKey undoes this join only if the week key holds exactly two underscores.
  return FindOrCreate(entryKey + "_" + MakeWeekKey(profile_.Now()));
}

std::string FriendTournamentManager::FieldsFor(const std::string& fullKey) {
  // Limits the answer to the two members that GetFriendResults reads: the friend's credential and
  // the record of this one tournament.
  return "credential,_friendsTournaments." + fullKey;
}

void FriendTournamentManager::RequestFriendResults(const std::string& fullKey) {
  std::shared_ptr<FriendResults>& entry = results_[fullKey];
  if (entry == nullptr) entry = std::make_shared<FriendResults>();
  // One request per key at a time; a second call leaves the running one and its entry alone.
  if (entry->pending) return;
  entry->answers.clear();
  entry->pending = true;
  std::vector<std::string> friends;
  links_->GetFriendCredentials(&friends);
  // Without friends the key is ready at once with an empty list, so ComputeResult can still rank
  // the player alone.
  if (friends.empty()) {
    entry->pending = false;
    return;
  }
  std::string credentials;
  for (const std::string& credential : friends) {
    if (!credentials.empty()) credentials += ",";
    credentials += credential;
  }
  // The callback holds the entry weakly: an answer that comes after the entry is gone is dropped
  // instead of writing to freed memory.
  std::weak_ptr<FriendResults> weak = entry;
  std::shared_ptr<FriendResults> kept = entry;
  const int32_t queued = links_->GetBatchProfiles(credentials, FieldsFor(fullKey),
                                                  [weak](std::vector<Json::Value> answers) {
                                                    const auto alive = weak.lock();
                                                    if (alive == nullptr) return;
                                                    alive->answers = std::move(answers);
                                                    alive->pending = false;
                                                  });
  // Refused at once: no answer comes, the key reads ready with no friend.
  if (queued != 0) {
    kept->pending = false;
    kept->answers.clear();
  }
}

void FriendTournamentManager::RefreshCurrentTournament(const std::string& entryKey) {
  RequestFriendResults(entryKey + "_" + MakeWeekKey(profile_.Now()));
}

bool FriendTournamentManager::GetFriendResults(const std::string& fullKey, std::vector<ResultPair>* pairs) {
  const auto found = results_.find(fullKey);
  // False means never requested or still waiting. True with an empty list means that there is no
  // friend to compare with.
  if (found == results_.end() || found->second->pending) return false;
  pairs->clear();
  for (const Json::Value& answer : found->second->answers) {
    const Json::Value& credential = MemberOf(answer, "credential");
    if (!credential.isString() || credential.asString().empty()) continue;
    const Json::Value& records = MemberOf(answer, "_friendsTournaments");
    ResultPair pair;
    pair.credential = credential.asString();
    // A friend without a record for this key still counts, with score 0 and stash 0.
    pair.record = std::make_unique<FriendTournament>(nullptr, fullKey, MemberOf(records, fullKey));
    pairs->push_back(std::move(pair));
  }
  return true;
}

bool FriendTournamentManager::GetCurrentFriendResults(const std::string& entryKey, std::vector<ResultPair>* pairs) {
  return GetFriendResults(entryKey + "_" + MakeWeekKey(profile_.Now()), pairs);
}

bool FriendTournamentManager::ComputeResult(const std::string& fullKey, int32_t* position, int32_t* prize) {
  // Creates the record if it is missing, even when the results are not ready and the call returns
  // false.
  const FriendTournament& record = FindOrCreate(fullKey);
  std::vector<ResultPair> pairs;
  if (!GetFriendResults(fullKey, &pairs)) return false;
  const TournamentEntryPoint* entry = nullptr;
  // This local copy must live to the end of the method, since entry points into it.
  const std::vector<TournamentEntryPoint> entries = links_->GetEntryPoints();
  for (const TournamentEntryPoint& candidate : entries) {
    if (strcasecmp(candidate.GetLeaderboardKey().c_str(), record.GetEntryKey().c_str()) == 0) {
      entry = &candidate;
      break;
    }
  }
  // An entry point that no longer matches gives no prize but counts as a result, so
  // FindPendingReward can retire the key instead of waiting on it.
  if (entry == nullptr) {
    *position = 0;
    *prize = 0;
    return true;
  }
  // The friends' stashes are other clients' data: the pot saturates instead of wrapping.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  // Starts last and moves up one place for each friend beaten; a tie leaves the friend ahead. With
  // friends at 900, 500 and 200 and an own score of 500, place goes from 4 to 3.
  int64_t place = static_cast<int64_t>(pairs.size()) + 1;
  uint64_t pot = record.GetCoinsStash();
  for (const ResultPair& pair : pairs) {
    // The 64-bit sum of two 32-bit counts cannot wrap before it is capped.
    pot = std::min(pot + pair.record->GetCoinsStash(), kMax);
    if (pair.record->GetBestScore() < record.GetBestScore()) --place;
  }
  // Needed when there are no friends: the loop has not run, and the own stash alone can exceed
  // INT32_MAX.
  pot = std::min(pot, kMax);
  *position = static_cast<int32_t>(std::min<int64_t>(place, std::numeric_limits<int32_t>::max()));
  const float fraction = GetFriendTournamentPrize(profile_.ConfigMember("tournamentBalancing"), *position,
                                                  entry->tier, record.GetWeekKey());
  // The prize is the fraction of the pot, cut to whole coins: 0.5 of 5 pays 2. The pot passes
  // through float, so above 16777216 it may be rounded.
  const double share = static_cast<double>(fraction) * static_cast<double>(static_cast<float>(pot));
  *prize = static_cast<int32_t>(std::clamp(std::trunc(share), 0.0, static_cast<double>(kMax)));
  return true;
}

bool FriendTournamentManager::CompareByBestScore(const ResultPair& a, const ResultPair& b) {
  // Strictly greater, as sorting requires: highest score first, with equal scores in neither
  // order.
  return a.record->GetBestScore() > b.record->GetBestScore();
}

const std::string* FriendTournamentManager::FindPendingAward(const std::string& entryKey) const {
  for (const std::string& key : pendingAwards_) {
    // The pointer refers into pendingAwards_ and is only good until that list changes.
    if (strcasestr(key.c_str(), entryKey.c_str()) != nullptr) return &key;
  }
  return nullptr;
}

bool FriendTournamentManager::FindPendingReward(const std::string& entryKey, std::string* key, int32_t* position,
                                                int32_t* prize) {
  // Walks a copy because the loop erases from the list. Nothing is credited here, and the outputs
  // count only when true is returned.
  for (const std::string& pending : std::vector<std::string>(pendingAwards_)) {
    if (strcasestr(pending.c_str(), entryKey.c_str()) == nullptr) continue;
    // A matching key whose answers are not in ends the search; later matches wait for another
    // call.
    if (!ComputeResult(pending, position, prize)) return false;
    if (*prize >= 1) {
      *key = pending;
      return true;
    }
    // Nothing to pay: the tournament is done with and no longer waits in the list.
    FindOrCreate(pending).MarkAwarded();
    pendingAwards_.erase(std::find(pendingAwards_.begin(), pendingAwards_.end(), pending));
  }
  return false;
}

bool FriendTournamentManager::ApplyPendingAward(const std::string& entryKey) {
  const std::string* found = FindPendingAward(entryKey);
  if (found == nullptr) return false;
  // Copied because the erase below would invalidate the pointer.
  const std::string key = *found;
  int32_t position = 0;
  int32_t prize = 0;
  // Still waiting for the friends' answers: the key stays pending and a later call can pay it.
  if (!ComputeResult(key, &position, &prize)) return false;
  {
    // The credit and the mark land in one save: a stop between them cannot pay twice.
    ProfileBatch batch(profile_);
    profile_.GetInventory().AddCoins(prize);
    FindOrCreate(key).MarkAwarded();
  }
  // Taken off the list only after the credit and the mark are made, so that the key is not found
  // and paid again.
  pendingAwards_.erase(std::find(pendingAwards_.begin(), pendingAwards_.end(), key));
  return true;
}

}  // namespace kovo::profile
