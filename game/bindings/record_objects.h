#pragma once

// The native instances of the "QF.Game" record classes and the helpers their members share:
// reading the record behind `this` or an argument, making an object of a class around a record,
// and the readers of the game configuration, the profile and the localised texts.

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"

namespace kovo::profile {
class PlayerProfile;
}
class QuestManager;
struct Quest;
struct QuestObjective;
struct QuestNpc;
struct MapArea;
struct EntryPoint;

namespace kovo::bindings {

// The type ids of the record objects, apart from the player's own kinds.
inline constexpr int kClassMissionObject = 0x4b51;
inline constexpr int kClassObjectiveObject = 0x4b52;
inline constexpr int kClassNpcObject = 0x4b53;
inline constexpr int kClassMapAreaObject = 0x4b54;
inline constexpr int kClassEntryPointObject = 0x4b55;

inline constexpr const char* kGamePackage = "QF.Game";
inline constexpr const char* kHudPackage = "QF.HUD";

// The object base and the record it stands for, with the quest manager's load generation at the
// time it was given: a record of an earlier generation has been freed and reads as none.
class RecordObject : public flinta::ASObject {
 public:
  RecordObject(flinta::Player* player, int classId) : ASObject(player), classId_(classId) {}
  bool is(int classId) const override { return classId == classId_ || ASObject::is(classId); }
  void SetRecord(void* record);
  // Null when there is none or it is stale.
  void* GetRecord() const;

 private:
  int classId_;
  void* record_ = nullptr;
  uint32_t generation_ = 0;
};

// The record of an object of that class, or null.
void* RecordOfObject(flinta::ASObject* object, int classId);
template <typename T>
T* RecordOf(flinta::ASObject* object, int classId) {
  return static_cast<T*>(RecordOfObject(object, classId));
}
// A new object of "QF.Game".className around the record (null record: an object without one);
// null when the player has no such class.
flinta::smart_ptr<flinta::ASObject> MakeRecordObject(flinta::Player* player, const char* className, int classId,
                                                     void* record);
// Sets the call's result to such an object (left undefined when the class is missing).
void SetRecordResult(const flinta::FunctionCall& call, const char* className, int classId, void* record);
inline void SetMissionResult(const flinta::FunctionCall& call, Quest* quest) {
  SetRecordResult(call, "Mission", kClassMissionObject, quest);
}
inline void SetEntryPointResult(const flinta::FunctionCall& call, EntryPoint* entryPoint) {
  SetRecordResult(call, "EntryPoint", kClassEntryPointObject, entryPoint);
}
inline void SetMapAreaResult(const flinta::FunctionCall& call, MapArea* area) {
  SetRecordResult(call, "MapArea", kClassMapAreaObject, area);
}

flinta::Player* PlayerOf(const flinta::FunctionCall& call);
// A string argument as a kovo::String ("" when it is not a string or missing).
String TextArg(const flinta::FunctionCall& call, int index);
// The quest manager and the profile that live, or null.
QuestManager* Quests();
kovo::profile::PlayerProfile* Profile();

// A member of a JSON object (a shared null value when it is not one).
const Json::Value& Member(const Json::Value& value, const char* key);
// A number of the configuration (0 for anything else), as a 32-bit float.
float NumberOf(const Json::Value& value);
// Truncated toward zero and saturated to the 32-bit range (NaN: 0).
int32_t Truncate(double value);
// The localised text of a text id (the id itself without a text table).
std::string LocalText(const String& id);
// The stored setting "SpeedCounterType" (0 without a store).
int32_t SpeedCounterType();
// A number printed with "%.0f" and grouped by the language's thousands separator.
std::string GroupedNumber(double value);
// The whole number of a configuration value saturated to 0 ... UINT32_MAX (NaN: 0).
uint32_t SaturatedUnsigned(float value);

// The chain of an entry point from a quest: the distinct quests in order, ending at the first
// quest met twice or at the end.
void WalkChain(Quest* first, std::vector<Quest*>* quests);
bool IsCompletedQuest(const Quest* quest);
// The objective text: the objective's text with its tokens replaced (mph variant when
// speed counter type is 1).
std::string ObjectiveText(const QuestObjective& objective);
// The title of a mission with the tokens of its first objective replaced.
std::string MissionTitle(const Quest& quest);

}  // namespace kovo::bindings
