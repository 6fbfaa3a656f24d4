/*
 * Deals weighted random objectives from the configuration, measures each against the lifetime
 * value recorded when it was dealt, and pays experience and reward brackets as they complete.
 * GenerateNewChallenges does the changing work in a fixed order: it closes finished entries, draws
 * new ones into the free slots, then reports the completion count and grants brackets. The today_
 * list is the shared state: it holds the baselines, yields the completion count and tells the draw
 * how far the seed's sequence has been used. Until SetUpReady has run, generation and the event
 * getters give idle answers.
 */
#include "game/profile/daily_challenges.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/log.h"
#include "game/profile/player_profile.h"

namespace kovo::profile {

namespace {

DailyChallengesMgr* g_challenges = nullptr;

// The null is a function static, so the returned reference outlives the call and lookups can be
// chained through missing members without checks between them.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

std::string TextOf(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

double RealOf(const Json::Value& value) {
  return value.isNumeric() && std::isfinite(value.asDouble()) ? value.asDouble() : 0.0;
}

// Changes ASCII letters and nothing else, so key comparison does not depend on the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Statistic sums of the objective keys; the quest counts by type mask follow.
struct ObjectiveSum {
  const char* key;
  std::vector<const char*> stats;
};
const ObjectiveSum kStatObjectives[] = {
    {"STR_DC_N_JUMPS", {"normalJump", "wrongJump", "barrelroll", "_360", "twister", "highflyer"}},
    {"STR_DC_N_TWISTERS", {"twister"}},
    {"STR_DC_N_TAKEDOWN", {"trafficCleaner", "mostWanted", "cockyFriend", "heavyMetal"}},
    {"STR_DC_N_NEARMISSES", {"nearmiss"}},
    {"STR_DC_N_SCORE", {"stuntScoreTotal", "destructionScoreTotal", "abilityScoreTotal"}},
    {"STR_DC_N_METERS", {"metersCovered"}},
    {"STR_DC_N_COMBOS", {"comboAerealCount", "comboAbilityCount", "comboDestructionCount"}},
    {"STR_DC_N_STAYINNITRO", {"metersCoveredNitro"}},
    {"STR_DC_N_STAYSPEED", {"metersCoveredMaxSpeed"}},
};
const struct {
  const char* key;
  uint32_t mask;
} kQuestObjectives[] = {
    {"STR_DC_N_MISSIONS", QuestProgress::kAllQuests},
    {"STR_DC_N_RUNTOURNAMENT", QuestProgress::kWorldTournament | QuestProgress::kFriendsTournament},
    {"STR_DC_N_GETAWAY", QuestProgress::kLadderRun},
    {"STR_DC_N_PLAYGROUND", QuestProgress::kPlaygroundJump},
    {"STR_DC_N_DESTRUCTION", QuestProgress::kPlaygroundDestruction},
};

// A configured challenge that may still be drawn. The objective is kept in lower case because it
// is compared with the used set and with other candidates byte by byte.
struct Candidate {
  std::string id;
  std::string objective;  // lower case
  uint64_t weight = 0;
};

}  // namespace

void DrawGenerator::Seed(uint32_t seed) {
  // A seed of 2^31 or more becomes a negative word, e.g. 0xFFFFFFFF gives -1, and its sign bits
  // take part in the right shifts of Step. The other three words are fixed, so equal seeds give
  // equal sequences.
  x_ = static_cast<int32_t>(seed);
  y_ = 0x32378FC7;
  z_ = 0xD55F8767;
  w_ = 0x104AA1AD;
}

uint32_t DrawGenerator::Step() {
  // Left shifts on the unsigned form: the same bits without overflowing a signed word.
  const int64_t t = x_ ^ static_cast<int64_t>(static_cast<uint64_t>(x_) << 11);
  x_ = y_;
  y_ = z_;
  z_ = w_;
  w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
  // The result alone is cut to 32 bits. The words keep their upper halves, which later right
  // shifts bring down into the results, so narrowing the state would deal different challenges.
  return static_cast<uint32_t>(w_);
}

DailyChallengesMgr::DailyChallengesMgr(const EventDefinition& definitions) : definitions_(definitions) {
  g_challenges = this;
}

DailyChallengesMgr::~DailyChallengesMgr() {
  // A newer instance may have taken the pointer over; it is cleared only while it still names this
  // one.
  if (g_challenges == this) g_challenges = nullptr;
}

DailyChallengesMgr* DailyChallengesMgr::Get() { return g_challenges; }

void DailyChallengesMgr::SetUpReady(const ReadySetup& setup) {
  state_ = kReady;
  seedText_ = setup.seedText;
  for (int i = 0; i < 3; ++i) brackets_[i] = setup.brackets[i];
  event_ = setup.event;
  eventLoaded_ = true;
  leaderboard_ = setup.leaderboard;
}

const Json::Value& DailyChallengesMgr::Config() const {
  return definitions_.GetProfile().ConfigMember("dailyChallenge");
}

const LiveEvent* DailyChallengesMgr::CurrentEvent() const {
  return state_ == kReady && eventLoaded_ ? &event_ : nullptr;
}

int32_t DailyChallengesMgr::GetChallengesPerDay() const {
  return ReadSaturatedInt(MemberOf(Config(), "challengesPerDay"));
}

// Gives the lifetime total behind an objective key, not today's progress: callers subtract the
// challengeInitialValue they stored. Statistic keys are tried first, then quest counts; letter
// case is ignored and an unknown key gives 0.
float DailyChallengesMgr::GetObjectiveCurrentValue(const std::string& objectiveKey) const {
  const std::string key = Lower(objectiveKey);
  PlayerProfile& profile = definitions_.GetProfile();
  for (const ObjectiveSum& sum : kStatObjectives) {
    if (key != Lower(sum.key)) continue;
    uint32_t total = 0;
    for (const char* stat : sum.stats) total += static_cast<uint32_t>(profile.GetStat(stat));
    return static_cast<float>(total);
  }
  for (const auto& quests : kQuestObjectives) {
    if (key == Lower(quests.key)) {
      return static_cast<float>(static_cast<uint32_t>(profile.GetQuestProgress().CountCompleted(quests.mask, false)));
    }
  }
  return 0.0f;
}

Json::Value DailyChallengesMgr::GenerateNewChallenges() {
  if (state_ != kReady) return Json::Value();
  PlayerProfile& profile = definitions_.GetProfile();
  ProfileBatch batch(profile);
  const Json::Value& config = Config();
  // Starts as the daily allowance and loses one for each entry still open. With 3 per day, one
  // entry completed and two open, 1 slot is left to fill.
  int32_t open = GetChallengesPerDay();
  const int32_t completedBefore = GetChallengesCompletedToday();
  std::set<std::string> used;
  for (Json::ArrayIndex i = 0; i < today_.size(); ++i) {
    Json::Value& entry = today_[i];
    // An entry completed in an earlier call is skipped before its objective reaches the used set,
    // so that objective may be dealt again. One completed in this call is still added below and is
    // not dealt again at once.
    if (MemberOf(entry, "challengeCompleted").asBool()) continue;
    const Json::Value& definition = MemberOf(config, TextOf(MemberOf(entry, "challengeId")).c_str());
    const std::string objective = TextOf(MemberOf(definition, "objectiveSTR"));
    const float progress =
        GetObjectiveCurrentValue(objective) - static_cast<float>(RealOf(MemberOf(entry, "challengeInitialValue")));
    if (progress >= static_cast<float>(ReadSaturatedInt(MemberOf(definition, "objectiveValue")))) {
      entry["challengeCompleted"] = true;
      profile.AddXp(ReadSaturatedInt(MemberOf(definition, "rewardXP")));
    } else {
      --open;
    }
    used.insert(Lower(objective));
  }

  std::vector<Candidate> candidates;
  uint64_t total = 0;
  if (config.isObject()) {
    for (const std::string& id : config.getMemberNames()) {
      const Json::Value& definition = config[id];
      if (!definition.isObject()) continue;
      const std::string objective = Lower(TextOf(MemberOf(definition, "objectiveSTR")));
      // Keeps an objective from being open twice, even when several definitions with different
      // targets share it.
      if (used.count(objective) != 0) continue;
      const int32_t weight = ReadSaturatedInt(MemberOf(definition, "weight"));
      // A negative weight is never drawn, like 0.
      candidates.push_back({id, objective, static_cast<uint64_t>(std::max(weight, 0))});
      total += static_cast<uint64_t>(std::max(weight, 0));
    }
  }

  // The draw has its own generator: the C library's is left to its other users.
  DrawGenerator generator;
  generator.Seed(HashTextNoCase(TextOf(seedText_), kNameHashSeed));
  // Each earlier draw took one step and added one entry to today_, so skipping one step per entry
  // resumes the seed's sequence where the last call stopped instead of repeating its numbers.
  for (Json::ArrayIndex i = 0; i < today_.size(); ++i) generator.Step();
  std::vector<std::string> drawn;
  // Every draw takes at least one candidate away, so no more slots than definitions can be filled;
  // once no weight is left nothing more can be drawn. A huge configured count stops there.
  const int64_t slots = std::min<int64_t>(open, static_cast<int64_t>(candidates.size()));
  for (int64_t slot = 0; slot < slots && total > 0; ++slot) {
    // Keeps 16 bits of the step, a value from 0 to 65535, which serves as a fraction of 65536.
    const uint32_t r = (generator.Step() & 0x3FFFFu) >> 2;
    // The product is taken in unsigned 32 bits, wrapping as on every other client of the seed, so
    // that one seed text deals the same challenges everywhere.
    const uint64_t threshold = static_cast<uint32_t>(static_cast<uint32_t>(total) * r) >> 16;
    uint64_t running = 0;
    size_t chosen = candidates.size();
    for (size_t c = 0; c < candidates.size(); ++c) {
      running += candidates[c].weight;
      // With weights 3, 4, 3 and r = 32768, the threshold is 10 * 32768 >> 16 = 5; the running sum
      // goes 3, 7 and the second candidate is chosen. The strict comparison keeps a zero weight
      // from being picked, even at threshold 0.
      if (running > threshold) {
        chosen = c;
        break;
      }
    }
    if (chosen == candidates.size()) continue;
    const std::string objective = candidates[chosen].objective;
    drawn.push_back(candidates[chosen].id);
    used.insert(objective);
    // Removes the chosen candidate and every other one with its objective, taking their weights
    // off the total so that it stays the sum of what is left. Going backwards keeps the indexes
    // still to visit valid after an erase.
    for (size_t c = candidates.size(); c-- > 0;) {
      if (candidates[c].objective != objective) continue;
      total -= candidates[c].weight;
      candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }

  Json::Value dealt;
  for (const std::string& id : drawn) {
    Json::Value entry(Json::objectValue);
    entry["challengeId"] = id;
    // The baseline: what the player had gathered before the deal does not count towards the
    // challenge.
    entry["challengeInitialValue"] =
        static_cast<double>(GetObjectiveCurrentValue(TextOf(MemberOf(config[id], "objectiveSTR"))));
    entry["challengeCompleted"] = false;
    today_.append(entry);
    dealt.append(entry);
  }

  // Counted again over the whole list, so it includes the entries completed above; completedBefore
  // was taken before them.
  const int32_t completed = GetChallengesCompletedToday();
  const LiveEvent* event = CurrentEvent();
  LiveOpsLinks& links = definitions_.GetLinks();
  if (leaderboard_ && completed > 0) {
    links.PostLeaderboardScore(*leaderboard_, static_cast<float>(completed), 0);
    links.TrackTimeLimitedEventAction(kActionScored, event, nullptr, completed, 0);
  }
  for (int32_t b = 0; b < 3; ++b) {
    const Json::Value& bracket = brackets_[b];
    if (!bracket.isObject()) continue;
    const int32_t required = ReadSaturatedInt(MemberOf(bracket, "requiredAmount"));
    // Paid when this call's completions reach it: a slot left empty (no candidate to draw) does
    // not pay it again at every later call.
    if (required == 0 || required > completed || completedBefore >= required) continue;
    GiftGrantInfo info;
    info.tracking.bracket = required;
    links.TrackTimeLimitedEventAction(EventDefinition::kActionRewardGranted, event, &info.tracking, completed, 0);
    info.messageKey = "STR_DAILY_CHALLENGE_REWARD";
    info.eventName = definitions_.GetName(event);
    info.objective = definitions_.GetObjectiveText(event);
    info.requiredAmount = required;
    links.ApplyGift(bracket, info);
    links.TrackTimeLimitedEventAction(EventDefinition::kActionRewardApplied, event, &info.tracking, completed, 0);
  }
  // The draw does not lower open, so this also holds when all free slots were filled.
  if (open > 0) profile.MarkChanged("dailyChallenges");
  return dealt;
}

Json::Value DailyChallengesMgr::GetCurrentChallengeArray() const {
  const int32_t perDay = GetChallengesPerDay();
  Json::Value views(Json::arrayValue);
  if (perDay <= 0) return views;
  // Resizing fills the array with nulls, which remain in the places without an open challenge. The
  // cap keeps a huge configured count from allocating that many elements.
  views.resize(static_cast<Json::ArrayIndex>(std::min(perDay, 1024)));
  const Json::Value& config = Config();
  Json::ArrayIndex next = 0;
  for (Json::ArrayIndex i = 0; i < today_.size() && next < views.size(); ++i) {
    const Json::Value& entry = today_[i];
    if (MemberOf(entry, "challengeCompleted").asBool()) continue;
    const Json::Value& definition = MemberOf(config, TextOf(MemberOf(entry, "challengeId")).c_str());
    const std::string objective = TextOf(MemberOf(definition, "objectiveSTR"));
    Json::Value view(Json::objectValue);
    view["objectiveSTR"] = objective;
    const float progress =
        GetObjectiveCurrentValue(objective) - static_cast<float>(RealOf(MemberOf(entry, "challengeInitialValue")));
    // The upper bound is the largest float below 2^31. INT32_MAX itself would round up to
    // 2147483648 as a float and no longer fit the cast.
    view["objectiveProgress"] = static_cast<int32_t>(std::clamp(progress, -2147483648.0f, 2147483520.0f));
    view["objectiveValue"] = ReadSaturatedInt(MemberOf(definition, "objectiveValue"));
    view["rewardXP"] = ReadSaturatedInt(MemberOf(definition, "rewardXP"));
    views[next++] = view;
  }
  return views;
}

int32_t DailyChallengesMgr::GetChallengesCompletedToday() const {
  int32_t count = 0;
  for (const Json::Value& entry : today_) count += MemberOf(entry, "challengeCompleted").asBool() ? 1 : 0;
  return count;
}

Json::Value DailyChallengesMgr::GetRewards() const {
  if (state_ != kReady) return Json::Value();
  Json::Value rewards(Json::arrayValue);
  // Null brackets are kept, so a reward's index is its bracket's index.
  for (const Json::Value& bracket : brackets_) rewards.append(bracket);
  return rewards;
}

std::string DailyChallengesMgr::GetChallengeEventName() const { return definitions_.GetName(CurrentEvent()); }

std::string DailyChallengesMgr::GetChallengeEventDescription() const {
  return definitions_.GetDescription(CurrentEvent());
}

std::string DailyChallengesMgr::GetChallengeEventCategory() const {
  const LiveEvent* event = CurrentEvent();
  return event != nullptr ? event->category : std::string();
}

int32_t DailyChallengesMgr::GetChallengeEventTimeLeft() const {
  const LiveEvent* event = CurrentEvent();
  if (event == nullptr) return -1;
  // Subtracted in 64 bits and then clamped, so distant times cannot overflow. An event whose end
  // has passed gives zero or a negative number.
  const int64_t left = static_cast<int64_t>(event->end) - definitions_.GetLinks().GetServerTime();
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

int32_t DailyChallengesMgr::GetChallengeEventTimeTotal() const {
  const LiveEvent* event = CurrentEvent();
  if (event == nullptr) return -1;
  const int64_t total = static_cast<int64_t>(event->end) - event->start;
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

std::optional<std::string> DailyChallengesMgr::GetChallengeTournament() const {
  const LiveEvent* event = CurrentEvent();
  if (event == nullptr || !event->hasTournament) return std::nullopt;
  return event->tournamentName;
}

}  // namespace kovo::profile
