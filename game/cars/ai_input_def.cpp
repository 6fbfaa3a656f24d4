/*
 * Copies the attack AI's tuning values from a level record into one parameter block when the
 * record is initialised. Three counts and times are read as unsigned numbers and limited to the
 * int range; the rest are floats, driven by a table that pairs each record name with its field and
 * says whether it is a percentage. A parameter the record lacks leaves its field untouched.
 */
#include "game/cars/ai_input_def.h"

#include <cstdint>
#include <limits>

namespace kovo::cars {

namespace {

// Unsigned counts and times: a value beyond the largest int saturates rather than turning negative.
void ReadCount(const GameEntity& record, const char* name, int32_t& out) {
  uint32_t value = 0;
  if (!record.GetParamUInt(name, value)) return;
  // The limit is compared while the value is still unsigned, before the cast: 3000000000 becomes
  // 2147483647.
  constexpr uint32_t kLargest = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  out = static_cast<int32_t>(value > kLargest ? kLargest : value);
}

// Percentages are stored as fractions, so a record's 80 becomes 0.8. The output is written only
// when the record has the parameter.
void ReadFloat(const GameEntity& record, const char* name, float& out, bool percent) {
  float value = 0.0f;
  if (record.GetParamFloat(name, value)) out = percent ? value / 100.0f : value;
}

// The pointer to member lets a single loop fill all the float fields.
struct FloatParam {
  const char* name;
  float AiInputParams::*field;
  bool percent;
};

// The flag has to agree with the unit the record uses: a percentage entered with false would be
// stored a hundred times too large. A new float parameter needs only its field and a row here.
constexpr FloatParam kFloats[] = {
    {"gettingCloseSpeed_k", &AiInputParams::gettingCloseSpeed_k, false},
    {"slowDownSpeedPercent", &AiInputParams::slowDownSpeedPercent, true},
    {"behindAttackOffset", &AiInputParams::behindAttackOffset, false},
    {"behindAttackMinDistance", &AiInputParams::behindAttackMinDistance, false},
    {"behindAttackSpeedPerc", &AiInputParams::behindAttackSpeedPerc, true},
    {"behindGettingAwaySpeedPerc", &AiInputParams::behindGettingAwaySpeedPerc, true},
    {"frontOvertakeSpeedPerc", &AiInputParams::frontOvertakeSpeedPerc, true},
    {"frontAttackOffset", &AiInputParams::frontAttackOffset, false},
    {"frontAttackMinDistance", &AiInputParams::frontAttackMinDistance, false},
    {"frontAttackSpeedPerc", &AiInputParams::frontAttackSpeedPerc, true},
    {"frontGettingAwaySpeedPerc", &AiInputParams::frontGettingAwaySpeedPerc, true},
    {"leftAttackOffset", &AiInputParams::leftAttackOffset, false},
    {"leftAttackMinDistance", &AiInputParams::leftAttackMinDistance, false},
    {"leftGettingAwaySpeedPerc", &AiInputParams::leftGettingAwaySpeedPerc, true},
    {"rightAttackOffset", &AiInputParams::rightAttackOffset, false},
    {"rightAttackMinDistance", &AiInputParams::rightAttackMinDistance, false},
    {"rightGettingAwaySpeedPerc", &AiInputParams::rightGettingAwaySpeedPerc, true},
    {"stopLeftAttackOffset", &AiInputParams::stopLeftAttackOffset, false},
    {"stopLeftAttackMinDistance", &AiInputParams::stopLeftAttackMinDistance, false},
    {"stopLeftGettingAwaySpeedPerc", &AiInputParams::stopLeftGettingAwaySpeedPerc, true},
    {"stopRightAttackOffset", &AiInputParams::stopRightAttackOffset, false},
    {"stopRightAttackMinDistance", &AiInputParams::stopRightAttackMinDistance, false},
    {"stopRightGettingAwaySpeedPerc", &AiInputParams::stopRightGettingAwaySpeedPerc, true},
};

}  // namespace

// Absent parameters are not reset, so a second call would keep their earlier values.
void AiInputDef::Init() {
  GameEntity::Init();
  ReadCount(*this, "numberOfChunks", params_.numberOfChunks);
  ReadCount(*this, "waitingForAttackTimeMill", params_.waitingForAttackTimeMill);
  ReadCount(*this, "attackDuration", params_.attackDuration);
  // The member access param.field binds tighter than .*, so this picks the field of params_ that
  // the row points to.
  for (const FloatParam& param : kFloats) ReadFloat(*this, param.name, params_.*param.field, param.percent);
}

}  // namespace kovo::cars
