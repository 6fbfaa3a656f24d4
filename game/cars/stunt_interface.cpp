/*
 * Runs a car's current trick and answers lookups about stunts. Step reports the motion state it
 * wants without replacing the stunt; the car hands that state to Replace, which retires the old
 * stunt and asks the installed maker for the next. The maker is shared by all slots, so it has to
 * be set before any stunt can be made.
 */
#include "game/cars/stunt_interface.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "game/cars/car_def_entity.h"

namespace kovo::cars {

namespace {

StuntFactory::Maker stuntMaker = nullptr;

// Indexed by StuntType, so order and count must follow the enum: 14 gives WRONG_JUMP.
constexpr std::array<const char*, 16> kTypeNames = {
    "NONE",     "JUMP",          "BARRELROLL_LEFT",   "BARRELROLL_RIGHT", "FLIP",   "TWISTER_LEFT",
    "TWISTER_RIGHT", "THREESIXTY_LEFT", "THREESIXTY_RIGHT", "TUNNEL",   "SLIDE",  "TWO_WHEELS",
    "SKATE_JUMP", "SPLINE",      "WRONG_JUMP",        "WAITING_SWIPE"};
constexpr std::array<const char*, 4> kStateNames = {"UNKNOWN", "BEGIN_STUNT", "UPDATING_STUNT", "ENDING_STUNT"};

}  // namespace

const char* GetStuntTypeName(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(kTypeNames.size()) ? kTypeNames[static_cast<size_t>(type)] : "?";
}

const char* GetStuntStateName(int32_t state) {
  return state >= 0 && state < static_cast<int32_t>(kStateNames.size()) ? kStateNames[static_cast<size_t>(state)]
                                                                           : "?";
}

void StuntBase::Finish(StuntRecord& record) {
  if (ended_) return;
  // Set before End runs, so an End that leads back here returns instead of running twice.
  ended_ = true;
  End(record);
}

std::unique_ptr<StuntBase> StuntFactory::Create(int32_t type, StuntCar* car) {
  if (stuntMaker == nullptr || type < kStuntJump || type > kStuntWaitingSwipe) return nullptr;
  return stuntMaker(type, car);
}

void StuntFactory::SetMaker(Maker maker) { stuntMaker = maker; }
StuntFactory::Maker StuntFactory::GetMaker() { return stuntMaker; }

void StuntSlot::Replace(int32_t type, StuntCar* car) {
  if (stunt_ != nullptr) {
    // A waiting stunt hands over without landing; a new jump takes over the flight as it is.
    if (stunt_->GetType() != kStuntWaitingSwipe && type != kStuntJump) stunt_->Finish(record_);
    // The old stunt is destroyed before the maker runs, so its destructor cannot undo what the new
    // one sets up on the car.
    stunt_.reset();
  }
  // Without a maker, or for a type outside 1 to 15, the slot stays empty and Step answers -1.
  stunt_ = StuntFactory::Create(type, car);
}

int32_t StuntSlot::Step(uint32_t dtMs) {
  if (stunt_ == nullptr) return -1;
  // A requested successor wins over the state: this step gives the old stunt no Start, Update or
  // End, and Replace decides whether to end it.
  if (const int32_t next = stunt_->GetNextStunt(); next != kStuntNone) return next;
  switch (stunt_->GetState()) {
    case kStuntBegin:
      stunt_->Start(record_);
      return -1;
    case kStuntUpdating:
      stunt_->Update(dtMs, record_);
      return -1;
    case kStuntEnding:
      stunt_->Finish(record_);
      return kStuntNone;
    default:
      return -1;
  }
}

float GetCarDefStuntValue(const CarDefEntity* def, const char* key, float fallback) {
  if (def == nullptr || key == nullptr) return fallback;
  struct Field {
    const char* key;
    float CarDefEntity::*value;
  };
  // Keys are compared letter by letter, including case and the "Heigth" spelling; a key that
  // differs at all gets the fallback.
  static constexpr Field kFields[] = {
      {"JumpDistance", &CarDefEntity::jumpDistance},           {"JumpHeigth", &CarDefEntity::jumpHeight},
      {"TwisterDistance", &CarDefEntity::twisterDistance},     {"TwisterHeigth", &CarDefEntity::twisterHeight},
      {"ThreeSixtyDistance", &CarDefEntity::threeSixtyDistance}, {"ThreeSixtyHeigth", &CarDefEntity::threeSixtyHeight},
      {"BarrelRollDistance", &CarDefEntity::barrelRollDistance}, {"BarrelRollHeigth", &CarDefEntity::barrelRollHeight},
      {"FlipDistance", &CarDefEntity::flipDistance},           {"FlipHeigth", &CarDefEntity::flipHeight},
      {"WrongJumpDistance", &CarDefEntity::wrongJumpDistance}, {"WrongJumpHeigth", &CarDefEntity::wrongJumpHeight},
      {"SkartJumpDistance", &CarDefEntity::skartJumpDistance}, {"SkartJumpHeigth", &CarDefEntity::skartJumpHeight},
  };
  for (const Field& field : kFields) {
    if (std::strcmp(field.key, key) == 0) return def->*field.value;
  }
  const math::Vec3& offset = def->skartJumpRotationOffset;
  if (std::strcmp(key, "SkartJumpRotationOffset_X") == 0) return offset.x;
  if (std::strcmp(key, "SkartJumpRotationOffset_Y") == 0) return offset.y;
  if (std::strcmp(key, "SkartJumpRotationOffset_Z") == 0) return offset.z;
  return fallback;
}

bool HasPassedTakeoffPoint(const StuntRecord& record, StuntCar& car) {
  if (record.target == math::Vec3()) return false;
  // With forward (0, -1, 0), the car at y = -10 and the target at y = -15, the dot product is 5:
  // not passed. At y = -15 it is 0 and counts as passed.
  return math::Dot(record.target - car.GetStuntPosition(), car.GetLaneForward()) <= 0.0f;
}

}  // namespace kovo::cars
