/*
 * Ties script objects to records owned by the quest data and turns those records into numbers and
 * texts. A script object keeps a bare pointer together with the quest manager's load generation,
 * and the pointer is given back only while the manager exists and the generation is unchanged, so
 * an object kept over a reload answers as empty. Objects are looked up by class, created, bound
 * and then initialized, in that order. Missing managers, settings and configuration members become
 * zero, null or the plain text id, which lets callers chain the helpers.
 */
#include "game/bindings/record_objects.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/missions/quest_manager.h"
#include "game/profile/player_profile.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/player.h"

namespace kovo::bindings {

namespace {

// The flag tells a missing manager apart from a manager at generation 0.
uint32_t CurrentGeneration(bool* live) {
  const QuestManager* quests = QuestManager::GetInstance();
  *live = quests != nullptr;
  return quests != nullptr ? quests->GetLoadGeneration() : 0;
}

// Mended: "time" and "distance" are configuration floats of any sign and size; their whole
// numbers are printed saturated rather than converted with undefined results.
std::string PrintUnsigned(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", value);
  return text;
}

std::string Grouped(const std::string& digits) {
  TextMgr* texts = TextMgr::GetInstance();
  if (texts == nullptr) return digits;
  std::string out;
  texts->FormatNumberString(out, digits.c_str(), 0);
  return out;
}

void ReplaceTokens(std::string* text, const QuestObjective& objective) {
  const std::string amount = GroupedNumber(objective.amount);
  // The five tokens all take the same amount; a text uses the one that suits its objective.
  for (const char* token : {"<amount_1>", "<jumps>", "<destruction>", "<speed>", "<ability>"}) {
    TextMgr::ReplaceFirst(*text, token, amount.c_str());
  }
  TextMgr::ReplaceFirst(*text, "<time>", PrintUnsigned(SaturatedUnsigned(objective.time)).c_str());
  float distance = objective.distance;
  // Scaled before the fraction is cut, so 400 prints as 437.
  if (SpeedCounterType() == 1) distance = static_cast<float>(static_cast<double>(distance) * 1.0936133);
  TextMgr::ReplaceFirst(*text, "<distance>", Grouped(PrintUnsigned(SaturatedUnsigned(distance))).c_str());
}

}  // namespace

void RecordObject::SetRecord(void* record) {
  bool live = false;
  generation_ = CurrentGeneration(&live);
  record_ = live ? record : nullptr;
}

void* RecordObject::GetRecord() const {
  bool live = false;
  const uint32_t generation = CurrentGeneration(&live);
  // With another generation the record may already be freed, so the pointer is dropped without
  // being read.
  return live && generation == generation_ ? record_ : nullptr;
}

void* RecordOfObject(flinta::ASObject* object, int classId) {
  // The class test must come before the cast, which checks nothing itself.
  if (object == nullptr || !object->is(classId)) return nullptr;
  return static_cast<RecordObject*>(object)->GetRecord();
}

flinta::smart_ptr<flinta::ASObject> MakeRecordObject(flinta::Player* player, const char* className, int classId,
                                                     void* record) {
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String(kGamePackage), flinta::String(className), true);
  if (cls == nullptr) return nullptr;
  flinta::smart_ptr<flinta::ASObject> object = cls->createInstance(player);
  if (object == nullptr) return nullptr;
  // Bound before initializeInstance, so that script code run by the initialization can already
  // read the record.
  if (object->is(classId)) static_cast<RecordObject*>(object.get())->SetRecord(record);
  cls->initializeInstance(object.get());
  return object;
}

void SetRecordResult(const flinta::FunctionCall& call, const char* className, int classId, void* record) {
  flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(PlayerOf(call), className, classId, record);
  // If no object could be made, the result stays as it was.
  if (object != nullptr) call.result->setObject(object.get());
}

flinta::Player* PlayerOf(const flinta::FunctionCall& call) {
  if (call.env != nullptr && call.env->getPlayer() != nullptr) return call.env->getPlayer();
  return call.thisObject != nullptr ? call.thisObject->getPlayer() : nullptr;
}

String TextArg(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount || !call.arg(index).isString()) return String("");
  return String(call.arg(index).convertToString().c_str());
}

QuestManager* Quests() { return QuestManager::GetInstance(); }
kovo::profile::PlayerProfile* Profile() { return kovo::profile::PlayerProfile::Get(); }

const Json::Value& Member(const Json::Value& value, const char* key) {
  // Static because it is returned by reference, including to chained calls.
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
  return member != nullptr ? *member : kNull;
}

float NumberOf(const Json::Value& value) {
  if (!value.isNumeric()) return 0.0f;
  const double number = value.asDouble();
  if (std::isnan(number)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Clamped first, since converting a double outside float's range is undefined.
  return static_cast<float>(number > kMax ? kMax : number < -kMax ? -kMax : number);
}

int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are tested before the cast, which is undefined outside int32_t. Inside them the
  // fraction is dropped: -3.7 gives -3.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

uint32_t SaturatedUnsigned(float value) {
  // Written as a negation so that NaN also ends here.
  if (!(value > 0.0f)) return 0;
  // As a float this limit is 4294967296, so any smaller float fits the cast.
  if (value >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

std::string LocalText(const String& id) {
  TextMgr* texts = TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(id) : id.ToStdString();
}

int32_t SpeedCounterType() {
  Game* game = Game::Get();
  LocalStore* store = game != nullptr ? game->GetLocalStore() : nullptr;
  return store != nullptr ? store->GetSettings().Get(String("SpeedCounterType")).GetInt(0) : 0;
}

std::string GroupedNumber(double value) {
  char text[64];
  // This rounds, so 2.6 prints as 3, while times and distances are cut.
  std::snprintf(text, sizeof(text), "%.0f", value);
  return Grouped(text);
}

void WalkChain(Quest* first, std::vector<Quest*>* quests) {
  QuestManager* manager = Quests();
  std::set<const Quest*> seen;
  // The insert fails for a mission already seen, which ends a loop: A, B, A gives A and B. Without
  // a manager only the first mission is listed.
  for (Quest* quest = first; quest != nullptr && seen.insert(quest).second;) {
    quests->push_back(quest);
    quest = manager != nullptr && !quest->questUnlocked.IsEmpty() ? manager->FindQuest(quest->questUnlocked) : nullptr;
  }
}

// Asks the profile's progress, not the state field of the quest.
bool IsCompletedQuest(const Quest* quest) {
  const kovo::profile::PlayerProfile* profile = Profile();
  return quest != nullptr && profile != nullptr &&
         const_cast<kovo::profile::PlayerProfile*>(profile)->GetQuestProgress().IsCompleted(quest->questId);
}

std::string ObjectiveText(const QuestObjective& objective) {
  String id = objective.text;
  TextMgr* texts = TextMgr::GetInstance();
  if (SpeedCounterType() == 1 && texts != nullptr) {
    const String mph((objective.text.ToStdString() + "_MPH").c_str());
    // Without an "_MPH" variant the plain id stays in use.
    if (texts->HasText(mph)) id = mph;
  }
  std::string text = LocalText(id);
  ReplaceTokens(&text, objective);
  return text;
}

std::string MissionTitle(const Quest& quest) {
  std::string text = LocalText(quest.questTitleText);
  // Only the first objective fills the tokens; a mission without objectives keeps them as written.
  if (!quest.objectives.empty()) ReplaceTokens(&text, quest.objectives.front());
  return text;
}

}  // namespace kovo::bindings
