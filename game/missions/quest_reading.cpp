/*
 * Turns the online configuration into the quest manager's quests, map areas and entry points, and
 * the level design file into track slots. Load drops the old records, reads the quests first, then
 * the areas, then the entry points that refer to both, and finally restores the quest that was
 * selected. The records point at each other with plain pointers, so a load replaces them together
 * and raises a generation count. The small readers at the top turn missing or mistyped values into
 * defaults, so a faulty entry does not stop the load.
 */
#include "game/missions/quest_manager.h"

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/camel_case_id.h"
#include "game/missions/quest_values.h"
#include "game/race/global_params.h"
#include "game/online/online_game_config.h"
#include "libs/zkwebtools/json.h"

namespace missions {

// Leaves the output untouched and returns false when the key is missing, is no string or is empty.
// Callers rely on this: a field keeps its default, and many ignore the result. The object test
// comes first because a JsonCpp lookup by name is an error on other kinds of value.
bool TextKey(const Json::Value& object, const char* key, kovo::String* out) {
  if (!object.isObject()) return false;
  const Json::Value& value = object[key];
  if (!value.isString() || value.asString().empty()) return false;
  *out = kovo::String(value.asString().c_str());
  return true;
}

// Truncates towards zero and saturates, since converting an out-of-range double to an integer is
// undefined. NaN gives 0, -2.7 gives -2 and 3e9 gives 2147483647.
int32_t IntOf(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The negated comparison catches NaN as well as zero and negative numbers. Fractions are cut off,
// so 0.5 becomes 0, which for tierLv means that the quest is dropped.
uint32_t UnsignedOf(double value) {
  if (!(value > 0.0)) return 0;
  return value >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(value);
}

// Never fails: anything missing yields a shared null value, so calls can be nested, and a loop
// over the result simply runs zero times. The reference points into the given object and is valid
// only as long as that object.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

}  // namespace missions

using missions::IntOf;
using missions::Member;
using missions::TextKey;
using missions::UnsignedOf;

namespace {

// Reads a name and converts it to the camel case id form. As with TextKey, the output keeps its
// old value when there is no text.
bool CamelKey(const Json::Value& object, const char* key, kovo::String* out) {
  kovo::String text;
  if (!TextKey(object, key, &text)) return false;
  *out = kovo::String(kovo::ToCamelCaseId(text.View()).c_str());
  return true;
}

// A number: a number or a boolean, else 0.
double Number(const Json::Value& object, const char* key) {
  if (!object.isObject()) return 0.0;
  const Json::Value& value = object[key];
  return value.isNumeric() || value.isBool() ? value.asDouble() : 0.0;
}

}  // namespace

float missions::ToFloat(double value) {
  // A double beyond the float range would be undefined to convert; it saturates.
  if (!(value == value)) return static_cast<float>(value);
  return static_cast<float>(std::clamp(value, -3.4028234663852886e38, 3.4028234663852886e38));
}

namespace {

// A missing key and an explicit 0 look the same to the caller; where the difference matters, Load
// tests for the key itself.
float FloatKey(const Json::Value& object, const char* key) { return missions::ToFloat(Number(object, key)); }

int32_t IntKey(const Json::Value& object, const char* key) { return IntOf(Number(object, key)); }

}  // namespace

// --- Records ---

void QuestManager::ClearQuestData() {
  // Entry points hold plain pointers to quests and quests point back to entry points, so the two
  // lists must be cleared together.
  mapAreas_.clear();
  quests_.clear();
  // Whatever pointed at a record knows by the generation that it is gone.
  ++loadGeneration_;
}

// Does nothing before the first load, which will read the current configuration anyway. During
// gameplay the request is only remembered, because a load destroys the quest objects the race is
// using.
void QuestManager::RequestReload() {
  if (!questsLoaded_) return;
  if (world_.IsGameplayOnTop()) {
    reloadPending_ = true;
    return;
  }
  Load(1);
}

// Loads once and afterwards returns at once, unless force is 1 or a reload was put off. Besides
// the records it resets the run's state, so it must not be forced in the middle of a race. A
// configuration that is no object still counts as loaded, with empty lists.
bool QuestManager::Load(int32_t force) {
  if (reloadPending_) force = 1;
  if (questsLoaded_ && force != 1) return questsLoaded_;
  reloadPending_ = false;
  ClearQuestData();
  ended_ = false;
  endTimer_ = 0;
  if (GlobalParams::GetInstance() != nullptr) endingDelay_ = EndingMessageTime();
  // The old pointer refers to a quest that was just destroyed. The id is kept aside so that the
  // same quest can be found among the new records at the end.
  currentQuest_ = nullptr;
  const kovo::String reselect = currentQuestId_;
  currentQuestId_ = kovo::String();
  bossTakedowns_ = 0;
  starsBeforeRun_ = 0.0f;
  nitroHeld_ = true;

  const Json::Value& config = OnlineGameConfig::GetRoot();
  if (config.isObject()) {
    const Json::Value& rewards = Member(config, "questReward");
    for (const Json::Value& member : Member(config, "quests")) {
      auto quest = std::make_unique<Quest>();
      Quest& q = *quest;
      kovo::String conversation;
      // The text "no" counts as having no conversation, just like a missing key.
      q.hasConversation = TextKey(member, "conversation", &conversation) && !(conversation == "no");
      TextKey(member, "description", &q.description);
      kovo::String intention;
      if (TextKey(member, "designIntention", &intention)) q.designIntention = missions::DesignIntentionFromName(intention.c_str());
      q.energyCost = FloatKey(member, "energyCost");
      q.freemiumCost = FloatKey(member, "freemiumCost");
      q.premiumCost = FloatKey(member, "premiumCost");
      TextKey(member, "questId", &q.questId);
      TextKey(member, "questName", &q.questName);
      TextKey(member, "questTitleText", &q.questTitleText);
      TextKey(member, "questUnlocked", &q.questUnlocked);
      TextKey(member, "entryPointUnlocked", &q.entryPointUnlocked);
      q.tierLv = UnsignedOf(Number(member, "tierLv"));
      kovo::String type;
      if (TextKey(member, "type", &type)) {
        // Any text other than the three known ones gives 3; a missing type keeps the default.
        q.type = type == "none" ? 0 : type == "Stats" ? 1 : type == "Skill" ? 2 : 3;
      }
      q.metersForBoss = FloatKey(member, "metersForBoss");
      TextKey(member, "timeOfTheDay", &q.timeOfTheDay);
      q.startingChunk = IntKey(member, "startingChunk");
      q.endingChunk = IntKey(member, "endingChunk");
      q.hasCarTry = CamelKey(member, "carTry", &q.carTry);
      CamelKey(member, "bossCar", &q.bossCar);
      CamelKey(member, "carUnlock", &q.carUnlock);
      TextKey(member, "brandRes", &q.brandRes);
      q.hasCarRes = CamelKey(member, "carRes", &q.carRes);
      q.engine = IntKey(member, "engine");
      q.electricSystem = IntKey(member, "electricSystem");
      q.tanker = IntKey(member, "tanker");
      q.transmission = IntKey(member, "transmission");
      q.turbo = IntKey(member, "turbo");
      q.wheels = IntKey(member, "wheels");
      q.difficulty = IntKey(member, "difficulty");
      q.countedPickupKind = IntKey(member, "countedPickupKind");
      // The rewards are stored in a separate table by quest id, so questId must have been read
      // before this point.
      const Json::Value& reward = Member(rewards, q.questId.c_str());
      const Json::Value& objectives = Member(reward, "objectives");
      kovo::String first;
      // A quest ends up with either no objectives or exactly three: the main one, then the two
      // score thresholds.
      if (TextKey(member, "objective1", &first)) {
        QuestObjective objective;
        objective.type = missions::ObjectiveTypeFromName(first.c_str());
        objective.amount = FloatKey(objectives, "objAmount1");
        objective.time = FloatKey(objectives, "time");
        objective.distance = FloatKey(objectives, "distance");
        objective.speedPolice1 = FloatKey(member, "speedPolice1");
        objective.lostPoliceDistance = FloatKey(member, "lostPoliceDistance");
        objective.policeDistanceQTELose = FloatKey(member, "policeDistanceQTELose");
        objective.policePushbackBonusQTEWin = FloatKey(member, "policePushbackBonusQTEWin");
        TextKey(member, "objectiveText1", &objective.text);
        q.objectives.push_back(objective);
        // These amounts are the scores for the second and third star; GrantRunRewards reads the
        // same two keys from the configuration.
        for (const char* key : {"objAmount2", "objAmount3"}) {
          QuestObjective star;
          star.type = QuestObjective::kHighScore;
          star.amount = FloatKey(objectives, key);
          q.objectives.push_back(star);
        }
      }
      static const char* const kNpcKeys[3][2] = {{"nPC1", "nPC1Text"}, {"nPC2", "nPC2Text"}, {"nPC3", "nPC3Text"}};
      for (const auto& keys : kNpcKeys) {
        QuestNpc npc;
        // Missing characters are skipped without a gap: with only nPC1 and nPC3 given, the list
        // has two elements.
        if (!TextKey(member, keys[0], &npc.name)) continue;
        TextKey(member, keys[1], &npc.text);
        q.npcs.push_back(npc);
      }
      // A quest with tier 0 is not kept. Ids that refer to it then find nothing, so a chain
      // leading to it ends there.
      if (q.tierLv != 0) quests_.push_back(std::move(quest));
    }
    const Json::Value& map = Member(config, "mapAreas");
    // The areas keep the order of the configuration, and RefreshMapProgress opens each one by the
    // progress in the one before it, so this order is the order of play.
    for (const Json::Value& member : Member(map, "areas")) {
      auto area = std::make_unique<MapArea>();
      TextKey(member, "areaId", &area->areaId);
      TextKey(member, "areaName", &area->areaName);
      TextKey(member, "areaTriggered", &area->areaTriggered);
      TextKey(member, "description", &area->description);
      TextKey(member, "questTitleText", &area->questTitleText);
      area->notorietyNeeded = IntKey(member, "notorietyNeeded");
      area->tierRelated = IntKey(member, "tierRelated");
      mapAreas_.push_back(std::move(area));
    }
    const Json::Value& settings = Member(config, "entryPoints");
    for (const Json::Value& member : Member(map, "entryPoints")) {
      kovo::String areaName;
      // Entry points are joined to areas by areaName, not areaId, and the first match wins.
      // Without a known area the entry point is dropped.
      if (!TextKey(member, "areaName", &areaName)) continue;
      MapArea* area = nullptr;
      for (const auto& candidate : mapAreas_) {
        if (candidate->areaName == areaName) {
          area = candidate.get();
          break;
        }
      }
      if (area == nullptr) continue;
      auto entry = std::make_unique<EntryPoint>();
      EntryPoint& ep = *entry;
      ep.area = area;
      TextKey(member, "entryPoint", &ep.name);
      // Additional settings sit in a second table keyed by the camel case form of the name, so
      // entry points with the same name in different areas share them.
      const Json::Value& own = Member(settings, kovo::ToCamelCaseId(ep.name.View()).c_str());
      if (own.isObject() && !own.empty()) {
        // A plain IntKey would give 0 for a missing key; -1 keeps "not set" apart from a real 0.
        ep.unlockTime = own.isMember("unlockTime") && (own["unlockTime"].isNumeric() || own["unlockTime"].isBool())
                            ? IntKey(own, "unlockTime")
                            : -1;
        // The difference counts here: RefreshMapProgress ignores -1, while 0 would lock the entry
        // point before its first play.
        ep.lockAfterPlay =
            own.isMember("lockAfterPlay") && (own["lockAfterPlay"].isNumeric() || own["lockAfterPlay"].isBool())
                ? IntKey(own, "lockAfterPlay")
                : -1;
        kovo::String board;
        if (TextKey(own, "typeOfLeaderBoard", &board)) {
          ep.leaderboardType = std::strcmp(board.c_str(), "Friends") == 0 ? kLeaderboardFriends
                               : std::strcmp(board.c_str(), "World") == 0 ? kLeaderboardWorld
                                                                          : kLeaderboardNone;
        }
        static const char* const kDays[5] = {"day1", "day2", "day3", "day4", "day5"};
        for (int i = 0; i < 5; ++i) ep.day[i] = FloatKey(own, kDays[i]);
        // The board's key contains the week at the time of loading.
        if (ep.leaderboardType == kLeaderboardWorld) {
          ep.worldLeaderboard = std::make_unique<socialframework::Leaderboard>(
              ep.GetKeyWithSuffix(kovo::profile::MakeWeekKey(profile_.Now())), socialframework::Leaderboard::SORT_TYPE_DESC);
        } else if (ep.leaderboardType == kLeaderboardFriends) {
          kovo::profile::FriendTournamentManager& tournaments = profile_.GetFriendTournaments();
          tournaments.GetCurrentTournament(ep.GetLeaderboardKey());
          tournaments.RefreshCurrentTournament(ep.GetLeaderboardKey());
        }
      }
      kovo::String atStart;
      const bool hasAtStart = TextKey(member, "atStart", &atStart);
      // Without atStart the entry point is open. With it, only the exact text "Yes" opens it, so
      // "yes" or "No" both lock it.
      ep.locked = hasAtStart && std::strcmp(atStart.c_str(), "Yes") != 0;
      ep.unlockedAtStart = !ep.locked;
      kovo::String initial;
      // Works only because the quests were read before. An unknown id gives null, and the entry
      // point then has no chain.
      if (TextKey(member, "idQuestInit", &initial)) ep.initialQuest = FindQuest(initial);
      ep.starsRequired = IntKey(member, "starsRequired");
      ep.starsForIntro = IntKey(member, "starsForIntro");
      ep.starsForReminder = IntKey(member, "starsForReminder");
      // The quests store the address of this entry point. It stays valid after the move below,
      // because only the owning pointer moves and not the object.
      UpdateEntryPointChain(&ep);
      area->entryPoints.push_back(std::move(entry));
    }
    // Must wait until every entry point is in place, since unlocks, stars and blocked areas depend
    // on the complete areas.
    RefreshMapProgress();
  }
  questsLoaded_ = true;
  kovo::log::Print("missions: %d quests, %d map areas loaded", static_cast<int>(quests_.size()),
                   static_cast<int>(mapAreas_.size()));
  // Comes last because it needs the new quests. If the id no longer exists, no quest is current
  // after the load.
  ReselectQuest(reselect);
  return questsLoaded_;
}

// Searches in load order, so the first of several quests with the same id wins. An empty id can
// match a quest that has none, which is why chain code tests for it. The pointer is valid until
// the next load.
Quest* QuestManager::FindQuest(const kovo::String& id) {
  for (const auto& quest : quests_) {
    if (quest->questId == id) return quest.get();
  }
  return nullptr;
}

MapArea* QuestManager::FindMapArea(const kovo::String& areaId) {
  for (const auto& area : mapAreas_) {
    if (area->areaId == areaId) return area.get();
  }
  return nullptr;
}

// The search stays within one area because names such as "Ladder Run" serve as roles that each
// area can have.
EntryPoint* QuestManager::FindEntryPoint(MapArea* area, const kovo::String& name) {
  if (area == nullptr) return nullptr;
  for (const auto& entry : area->entryPoints) {
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

// Starts the quest again through StartQuest instead of only setting the pointer; an empty or
// unknown id changes nothing.
void QuestManager::ReselectQuest(const kovo::String& id) {
  if (id.IsEmpty()) return;
  if (Quest* quest = FindQuest(id)) StartQuest(quest);
}

// Joins the quest id and the current day, so the key changes when the day does. GrantRunRewards
// uses it for the daily board.
std::string QuestManager::GetQuestDailyKey(const Quest& quest) const {
  return quest.questId.ToStdString() + "_" + kovo::profile::MakeDayKey(profile_.Now());
}

// --- Level design ---

void QuestManager::LoadLevelDesign() {
  // Cleared before anything can fail, so a missing or oversized file leaves no slots from an
  // earlier load.
  levelDesign_.clear();
  backgroundLibraries_.clear();
  std::unique_ptr<kovo::stream::IStream> stream(kovo::stream::StreamMgr::GetInstance().Open(kovo::String(kLevelDesignFile)));
  if (stream == nullptr || stream->Open() == 0) {
    kovo::log::Print("missions: no %s; no mission has track slots", kLevelDesignFile);
    return;
  }
  // Checked before reading, so that an oversized file is never brought into memory.
  if (stream->GetSize() > kMaxLevelDesignBytes) {
    kovo::log::Warning("missions: %s is larger than a level design can be (%u bytes, at most %u); it is not read",
                       kLevelDesignFile, stream->GetSize(), kMaxLevelDesignBytes);
    stream->Close();
    return;
  }
  std::string text = kovo::stream::ReadWholeText(*stream);
  stream->Close();
  // The text up to its first zero byte.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  LoadLevelDesignText(text);
  kovo::log::Print("missions: %d level designs and %d background libraries in %s", static_cast<int>(levelDesign_.size()),
                   static_cast<int>(backgroundLibraries_.size()), kLevelDesignFile);
}

// Replaces both tables from a JSON text and can be called without the file. A refused text leaves
// them empty, and the missions then have no track slots.
void QuestManager::LoadLevelDesignText(const std::string& text) {
  levelDesign_.clear();
  backgroundLibraries_.clear();
  Json::Value document;
  // The project's one JSON reading rule: texts nested too deep are refused before the parser,
  // which would otherwise end the process.
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &document,
                                 zkwebtools::JsonReader::kDefaultMaxNesting) ||
      !document.isObject()) {
    kovo::log::RefuseDataFile(kLevelDesignFile, "is no level design the game can use (no JSON object)");
    return;
  }
  for (const std::string& name : document.getMemberNames()) {
    const Json::Value& list = document[name];
    if (!list.isArray() && !list.isObject()) continue;
    // The member "Data" maps backgrounds to libraries; every other list is the track of one level
    // design key. If a background appears twice, the later library wins.
    if (name == "Data") {
      for (const Json::Value& element : list) {
        kovo::String background;
        kovo::String library;
        TextKey(element, "bkg", &background);
        TextKey(element, "lib", &library);
        if (!background.IsEmpty()) backgroundLibraries_[background] = library;
      }
      continue;
    }
    // The name is used exactly as written and must equal what GetLevelDesignKey builds. An empty
    // list still creates its key.
    std::vector<LevelDesignEntry>& slots = levelDesign_[kovo::String(name.c_str())];
    for (const Json::Value& element : list) {
      // An element with missing or unknown fields still takes a slot, so the indexes match the
      // positions in the list.
      LevelDesignEntry entry;
      kovo::String type;
      kovo::String background;
      if (TextKey(element, "type", &type)) entry.type = missions::LevelDesignTypeFromName(type.c_str());
      entry.intS = FloatKey(element, "intS");
      entry.intE = FloatKey(element, "intE");
      if (TextKey(element, "bkg", &background)) entry.bkg = missions::BackgroundFromName(background.c_str());
      slots.push_back(entry);
    }
  }
}

// Builds the key under which a quest's track is stored: the intention's name with the tier, so
// tier 2 ends in "_Tier_2". Tutorial and test quests have one track for all tiers and use the name
// alone.
kovo::String QuestManager::GetLevelDesignKey(const Quest& quest) {
  const char* name = missions::DesignIntentionDisplayName(quest.designIntention);
  if (quest.designIntention == Quest::kTutorialIntention || quest.designIntention == Quest::kTestIntention) {
    return kovo::String::Format("%s", name);
  }
  return kovo::String::Format("%s_Tier_%d", name, static_cast<int>(quest.tierLv));
}

kovo::String QuestManager::GetLevelDesignKey() const {
  return currentQuest_ != nullptr ? GetLevelDesignKey(*currentQuest_) : kovo::String();
}

// The pointer leads into the table and is valid only until the level design is loaded again.
const std::vector<LevelDesignEntry>* QuestManager::FindLevelDesign(const kovo::String& key) const {
  const auto found = levelDesign_.find(key);
  return found != levelDesign_.end() ? &found->second : nullptr;
}

int32_t QuestManager::GetLevelDesignCount() const {
  if (currentQuest_ == nullptr) return 0;
  const std::vector<LevelDesignEntry>* slots = FindLevelDesign(GetLevelDesignKey());
  return slots != nullptr ? static_cast<int32_t>(slots->size()) : 0;
}

// Returns null without a current quest, without a track for its key, or for an index outside 0 to
// the count minus 1, so callers may probe past the end.
const LevelDesignEntry* QuestManager::GetLevelDesignEntry(int32_t index) const {
  if (currentQuest_ == nullptr) return nullptr;
  const std::vector<LevelDesignEntry>* slots = FindLevelDesign(GetLevelDesignKey());
  if (slots == nullptr || index < 0 || index >= static_cast<int32_t>(slots->size())) return nullptr;
  return &(*slots)[static_cast<size_t>(index)];
}
