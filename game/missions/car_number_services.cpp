/*
 * Answers the car code's questions about configured tiers, car statistics and the racers of the
 * current race. The constructor installs the object as the car services and the destructor
 * withdraws it, so it has to outlive its users. Look-ups by name pass through CarIdOf first, so a
 * display name and an id reach the same entry. Racer look-ups ask the current session afresh on
 * each call and hand out a small adapter kept in racer_.
 */
#include "game/missions/car_number_services.h"

#include <json/value.h>

#include "game/cars/car_entity.h"
#include "game/app/camel_case_id.h"
#include "game/online/online_game_config.h"
#include "game/race/race_session.h"
#include "game/ui/car_numbers.h"

CarNumberServices::CarNumberServices() { kovo::cars::SetCarServices(this); }

CarNumberServices::~CarNumberServices() {
  // Another instance may have installed itself since; its registration must survive this one's
  // end.
  if (kovo::cars::GetCarServices() == this) kovo::cars::SetCarServices(nullptr);
}

namespace {
// The configuration keys its cars by the camel-case form of their names; a name already in that
// form is its own key.
std::string CarIdOf(const kovo::String& carName) { return kovo::ToCamelCaseId(carName.View()); }
}  // namespace

bool CarNumberServices::GetConfiguredTier(const kovo::String& carName, std::string& tier) const {
  const Json::Value& root = OnlineGameConfig::GetRoot();
  if (!root.isObject()) return false;
  const Json::Value& cars = root["cars"];
  const std::string id = CarIdOf(carName);
  if (!cars.isObject() || !cars.isMember(id)) return false;
  const Json::Value& car = cars[id];
  // A null, {} or [] entry counts as no car at all, and tier stays untouched.
  if (car.isNull() || ((car.isObject() || car.isArray()) && car.empty())) return false;
  // Only an object may be indexed by name in JsonCpp. An entry without a text tier still gives
  // true, with an empty tier.
  const Json::Value& text = car.isObject() ? car["tier"] : Json::Value::nullSingleton();
  tier = text.isString() ? text.asString() : std::string();
  return true;
}

float CarNumberServices::ComputeCarStat(const kovo::String& carName, int32_t statistic, int32_t extraLevels,
                                        int32_t category) const {
  return kovo::ui::ComputeCarStat(kovo::String(CarIdOf(carName).c_str()), statistic, extraLevels, category);
}

uint32_t CarNumberServices::GetRacerCount() const {
  RaceSession* session = RaceSession::GetCurrent();
  return session != nullptr ? session->GetRaceManager().GetRacerCount() : 0;
}

kovo::cars::CarTuningTarget* CarNumberServices::GetRacerCar(uint32_t index) const {
  RaceSession* session = RaceSession::GetCurrent();
  if (session == nullptr || index >= session->GetRaceManager().GetRacerCount()) return nullptr;
  const Racer* racer = session->GetRaceManager().GetRacer(static_cast<int32_t>(index));
  if (racer == nullptr || racer->car == nullptr) return nullptr;
  // Rebuilds the adapter in the one slot, so asking for racer 1 ends the adapter handed out for
  // racer 0.
  racer_.emplace(racer->car);
  return &*racer_;
}

const kovo::cars::CarDefEntity* CarNumberServices::RacerTuning::GetCarDefinition() const { return car_->GetCarDef(); }

void CarNumberServices::RacerTuning::SetLaneChangeSpans(float laneChangeMeters, float driftingLaneChangeMeters,
                                                        float driftingSwipeMeters) {
  car_->SetLaneChangeSpans(laneChangeMeters, driftingLaneChangeMeters, driftingSwipeMeters);
}

// The car keeps its cruise speed from km/h.
void CarNumberServices::RacerTuning::SetCruiseSpeed(float metresPerSecond) { car_->SetCruiseSpeed(metresPerSecond * 3.6f); }
