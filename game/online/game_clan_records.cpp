/*
 * Reads and writes the game's additions to the clan records and turns weekly event scores into
 * gifts. The factory makes the game's record types and hands its GameClanWorld pointer to events
 * and profiles, which reach statistics, tracking, gifts and the cached clan through it and skip
 * that work when it is null. A finished run is scored by GetCurrentScore; once a score is
 * published, OnScorePublished grants the brackets it crossed, with the world's ledger preventing a
 * second grant. The recording world at the end keeps calls as text lines in place of a running
 * game.
 */
#include "game/online/game_clan_records.h"

#include <algorithm>

#include "game/online/clan_json.h"

namespace kovo::online {

namespace {

using clan::Member;
using clan::ReadInt;
using clan::ReadText;

// OnLoaded and OnSaving use these by index as panel, frame and the two palettes, so the order here
// must match theirs. GetProfileJsonFields asks for the same keys.
constexpr const char* kProfileKeys[] = {"panel_id", "frame_id", "palete_id", "palete_id2"};

// Entry point names compared with equal length, ASCII letters folded.
bool SameName(const std::string& a, const char* b) {
  // The second name must not be null, because its length is taken here; the caller tests for a
  // null entry point first.
  const size_t length = std::char_traits<char>::length(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// One extra point for a completed mission, given when the objective's last name equals lastName
// and the mission's entry point fits.
struct MissionBonus {
  const char* lastName;
  const char* entryPoint;  // null: any
};

constexpr MissionBonus kMissionBonuses[] = {
    {"missions_completed", nullptr},
    {"tournament_missions_completed", "World Tournament"},
    {"getaway_missions_completed", "Ladder Run"},
    {"playground_missions_completed", "Playground Jump"},
    {"destruction_missions_completed", "Playground Destruction"},
};

}  // namespace

Json::Value ClanPicture::ToJson() const {
  Json::Value object(Json::objectValue);
  object["_panelId"] = panelId;
  object["_frameId"] = frameId;
  object["_paleteId"] = paleteId;
  object["_paleteId2"] = paleteId2;
  return object;
}

// These keys differ from the profile's own (such as panel_id), so the two forms of a picture can't
// be read by each other's reader.
ClanPicture ClanPicture::FromJson(const Json::Value& object) {
  ClanPicture picture;
  picture.panelId = ReadInt(Member(object, "_panelId"));
  picture.frameId = ReadInt(Member(object, "_frameId"));
  picture.paleteId = ReadInt(Member(object, "_paleteId"));
  picture.paleteId2 = ReadInt(Member(object, "_paleteId2"));
  return picture;
}

// The base record is read first, and its refusal leaves the picture as it was.
bool GameClan::FromJson(const Json::Value& value) {
  if (!Clan::FromJson(value)) return false;
  picture = ClanPicture::FromJson(Member(value, "_picture"));
  return true;
}

bool GameClanEventReward::FromJson(const Json::Value& json) {
  if (!json.isObject()) return false;
  requiredAmount = ReadInt(Member(json, "requiredAmount"));
  name = ReadText(Member(json, "name"));
  value = ReadText(Member(json, "value"));
  return true;
}

// The brackets are read in key order, so _RewardBracket1 lands in brackets_[0]. The first one
// refused fails the whole event, and the later ones are then not read.
bool GameClanEvent::FromJson(const Json::Value& value) {
  if (!ClanEvent::FromJson(value)) return false;
  static constexpr const char* kKeys[kBracketCount] = {"_RewardBracket1", "_RewardBracket2", "_RewardBracket3"};
  for (int i = 0; i < kBracketCount; ++i) {
    if (!ParseOrClear(brackets_[i], Member(value, kKeys[i]))) return false;
  }
  return true;
}

// Adds up the statistics of a '|' separated objective. For "a|b" the loop looks up "a", then "b",
// and leaves lastName at "b"; an objective without a bar is one name. Without a world only the
// base class's score is returned.
float GameClanEvent::GetCurrentScore() {
  float sum = 0.0f;
  std::string lastName;
  if (world_ != nullptr) {
    size_t start = 0;
    while (true) {
      const size_t bar = challengeObjective.find('|', start);
      lastName = challengeObjective.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      sum += world_->GetRunStatistic(lastName);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // From here on only the last name of the objective counts: coins are added for "totalScore"
    // when it stands last.
    if (lastName == "totalScore") sum += static_cast<float>(world_->GetRunCoins());
    std::string entryPoint;
    if (world_->GetCompletedMissionEntryPoint(entryPoint)) {
      for (const MissionBonus& bonus : kMissionBonuses) {
        // The lastName values in the table are distinct, so at most one entry can match and the
        // bonus is 1 at most. A null entry point accepts a mission from anywhere.
        if (lastName == bonus.lastName && (bonus.entryPoint == nullptr || SameName(entryPoint, bonus.entryPoint))) {
          sum += 1.0f;
          break;
        }
      }
    }
  }
  return sum + ClanEvent::GetCurrentScore();
}

// For event "ev1" and bracket 2 this gives "clanEventBracket:ev1:2". The ledger is searched by
// this text, so a changed format would no longer find grants already recorded.
std::string GameClanEvent::GetBracketKey(int bracket) const {
  return "clanEventBracket:" + id + ":" + std::to_string(bracket);
}

void GameClanEvent::OnScorePublished() {
  const float previous = lastPublishedScore;
  const float reached = pendingScore;
  // A score that did not rise crosses no bracket and is not tracked either.
  if (world_ == nullptr || previous >= reached) return;
  const int32_t score = static_cast<int32_t>(reached);
  world_->TrackEventAction(kActionScorePublished, id, nullptr, score);
  for (int k = 1; k <= kBracketCount; ++k) {
    const GameClanEventReward& bracket = brackets_[k - 1];
    const auto threshold = static_cast<float>(bracket.requiredAmount);
    // Strict below and inclusive above, so a score that lands on the threshold wins the bracket,
    // and starting from it does not win it again. With thresholds 100, 250 and 500, going from 80
    // to 300 grants the first two. A threshold of 0 or less is never crossed from a score of 0 or
    // more.
    if (!(previous < threshold && threshold <= reached)) continue;
    const std::string key = GetBracketKey(k);
    // The score test alone can't tell whether the same span was handled before; the ledger does.
    if (world_->IsGranted(key)) continue;
    ClanGiftContext context;
    context.message = "STR_CLAN_EVENT_REWARD";
    context.eventName = name;
    context.leaderboardScore = bracket.requiredAmount;
    context.eventDescription = challengeObjective;
    ClanRewardTracking info;
    info.thresholdCounter = k;
    world_->TrackEventAction(kActionBracketReached, id, &info, score);
    // The key goes in with the gifts so that grant and ledger entry are made together. The same
    // info is tracked before and after this call, and the second event can carry the amounts
    // filled in by the grant.
    world_->ApplyGifts({{bracket.name, bracket.value}}, context, ClanGrantRecord::kBracket, key, &info);
    world_->TrackEventAction(kActionBracketGranted, id, &info, 0);
  }
}

// A null award still shows the player's rank, with an empty gift name and the value "0", but
// grants and tracks nothing. An award without gifts does nothing at all.
void GameClanEvent::OnReward(ClanAward* award, int32_t score, int32_t rank) {
  if (world_ == nullptr) return;
  const std::string leaderboard = tournament != nullptr ? tournament->leaderboard.name : std::string();
  if (award == nullptr) {
    world_->ShowGift("STR_TOURNAMENT_REWARD", std::string(), "0", name, rank, "gangEvent", leaderboard, score);
    return;
  }
  ClanGiftContext context;
  context.message = "STR_TOURNAMENT_REWARD";
  context.eventName = name;
  context.eventCategory = "gangEvent";
  context.leaderboardId = leaderboard;
  context.leaderboardRank = rank;
  context.leaderboardScore = score;
  context.eventDescription = challengeObjective;
  std::vector<ClanGiftGrant> gifts;
  for (const ClanGift* gift : award->gifts) gifts.push_back({gift->name, gift->value});
  if (gifts.empty()) return;
  // One batch for the award, recorded under the message that carried it.
  const ClanGrantRecord record = rewardMessageId.empty() ? ClanGrantRecord::kNone : ClanGrantRecord::kSecureMessage;
  ClanRewardTracking info;
  info.itemName = leaderboard;
  world_->ApplyGifts(gifts, context, record, rewardMessageId, &info);
  // Tracking follows the grant and sends one event per gift, each with the info of the whole
  // batch.
  for (size_t i = 0; i < gifts.size(); ++i) world_->TrackEventAction(kActionWeeklyReward, id, &info, score);
}

void GameClanInitParams::AddFields(Json::Value& clan) { clan["avatar"] = picture.ToJson(); }

void GameClanInitParams::AddCustomFields(Json::Value& customFields) {
  // The picture travels twice, as "avatar" in the clan and as "_picture" here; "_picture" is the
  // key GameClan::FromJson reads.
  customFields["_score"] = 0;
  customFields["_picture"] = picture.ToJson();
}

// Starts from the clan's present picture, so an edit that leaves it alone sends the same one
// again. A clan of another type leaves all four ids at 0.
GameClanModifyParams::GameClanModifyParams(const Clan& clan) : ClanModifyParams(clan) {
  if (const auto* gameClan = dynamic_cast<const GameClan*>(&clan)) picture = gameClan->picture;
}

void GameClanModifyParams::AddFields(Json::Value& request) { request["avatar"] = picture.ToJson(); }

void GameClanModifyParams::AddCustomFields(Json::Value& customFields) { customFields["_picture"] = picture.ToJson(); }

void GameClanModifyParams::ApplyTo(Clan& clan) {
  ClanModifyParams::ApplyTo(clan);
  if (auto* gameClan = dynamic_cast<GameClan*>(&clan)) gameClan->picture = picture;
}

GameClanProfile::GameClanProfile(GameClanWorld* world, const Clan& clan, const ClanMember& member)
    : ClanProfile(clan, member), world_(world) {
  if (const auto* gameClan = dynamic_cast<const GameClan*>(&clan)) picture = gameClan->picture;
}

GameClanProfile::GameClanProfile(GameClanWorld* world, const std::string& clanId, int32_t rankValue, float scoreValue)
    : ClanProfile(clanId, rankValue, scoreValue), world_(world) {
  // No clan record is at hand here, so the ids are set to -1, which stays distinct from the 0 of
  // an absent member.
  picture = {-1, -1, -1, -1};
}

bool GameClanProfile::OnLoaded(const Json::Value& clanObject) {
  picture.panelId = ReadInt(Member(clanObject, kProfileKeys[0]));
  picture.frameId = ReadInt(Member(clanObject, kProfileKeys[1]));
  picture.paleteId = ReadInt(Member(clanObject, kProfileKeys[2]));
  picture.paleteId2 = ReadInt(Member(clanObject, kProfileKeys[3]));
  // The stored summary is the player profile's cached clan until the clan layer saves another.
  if (world_ != nullptr) world_->SetCachedClan(ReadText(Member(clanObject, "id")), ReadText(Member(clanObject, "name")));
  return true;
}

// The id and name are taken from the object being saved, so they must already be in it when this
// hook runs.
bool GameClanProfile::OnSaving(Json::Value& clanObject) {
  clanObject[kProfileKeys[0]] = picture.panelId;
  clanObject[kProfileKeys[1]] = picture.frameId;
  clanObject[kProfileKeys[2]] = picture.paleteId;
  clanObject[kProfileKeys[3]] = picture.paleteId2;
  if (world_ != nullptr) world_->SetCachedClan(ReadText(Member(clanObject, "id")), ReadText(Member(clanObject, "name")));
  return true;
}

ClanMember* GameClanFactory::CreateMember(Clan* clan) {
  auto* member = new GameClanMember;
  member->clan = clan;
  return member;
}

// Returns null when the user's data can't be loaded; the half-made profile is deleted here because
// nobody else holds it.
ClanProfile* GameClanFactory::CreateProfileForUser(ClanPlayerLink& player) {
  auto* profile = new GameClanProfile(world_);
  if (!profile->LoadFromUser(player)) {
    delete profile;
    return nullptr;
  }
  return profile;
}

// Appends ",panel_id,frame_id,palete_id,palete_id2" to the base list, so the leading comma relies
// on that list not being empty.
std::string GameClanFactory::GetProfileJsonFields() {
  std::string fields = ClanProfile::GetJsonFields();
  for (const char* key : kProfileKeys) fields += std::string(",") + key;
  return fields;
}

std::string GetClanNameBase64(const Clan& clan) { return clan::Base64Encode(clan.name); }

// A bracket event reads "track 163543 ev1 2/ 300", with counter 2, an empty item name and score
// 300. A null info is written as "-".
void RecordingClanWorld::TrackEventAction(int32_t action, const std::string& eventId,
                                                 const ClanRewardTracking* info, int32_t score) {
  calls.push_back("track " + std::to_string(action) + " " + eventId + " " +
                  (info != nullptr ? std::to_string(info->thresholdCounter) + "/" + info->itemName : "-") + " " +
                  std::to_string(score));
}

bool RecordingClanWorld::IsGranted(const std::string& bracketKey) {
  return std::find(ledger.begin(), ledger.end(), bracketKey) != ledger.end();
}

// Leaves the tracking record untouched, so its earned amounts stay 0 with this world. Only bracket
// grants enter the ledger, where IsGranted then finds them; a message id is just written into the
// line.
void RecordingClanWorld::ApplyGifts(const std::vector<ClanGiftGrant>& gifts, const ClanGiftContext& context,
                                    ClanGrantRecord record, const std::string& id, ClanRewardTracking* tracking) {
  (void)tracking;
  std::string line = "gifts " + context.message;
  for (const ClanGiftGrant& gift : gifts) line += " " + gift.name + "=" + gift.value;
  line += " @" + std::to_string(context.leaderboardScore);
  if (record == ClanGrantRecord::kSecureMessage) line += " message " + id;
  calls.push_back(line);
  if (record == ClanGrantRecord::kBracket) ledger.push_back(id);
}

bool RecordingClanWorld::ShowGift(const std::string& message, const std::string& giftName,
                                         const std::string& value, const std::string& eventName, int32_t rank,
                                         const std::string& category, const std::string& leaderboard, int32_t score) {
  calls.push_back("show " + message + " [" + giftName + "] " + value + " " + eventName + " " + std::to_string(rank) +
                  " " + category + " " + leaderboard + " " + std::to_string(score));
  // False is also the answer of a world without a main movie.
  return false;
}

void RecordingClanWorld::SetCachedClan(const std::string& clanId, const std::string& clanName) {
  calls.push_back("cached clan " + clanId + " " + clanName);
}

}  // namespace kovo::online
