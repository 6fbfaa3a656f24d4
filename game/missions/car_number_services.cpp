#include "game/missions/car_number_services.h"

#include <json/value.h>

#include "game/online/online_game_config.h"
#include "game/ui/car_numbers.h"

CarNumberServices::CarNumberServices() { kovo::cars::SetCarServices(this); }

CarNumberServices::~CarNumberServices() {
  if (kovo::cars::GetCarServices() == this) kovo::cars::SetCarServices(nullptr);
}

bool CarNumberServices::GetConfiguredTier(const kovo::String& carName, std::string& tier) const {
  const Json::Value& root = OnlineGameConfig::GetRoot();
  if (!root.isObject()) return false;
  const Json::Value& cars = root["cars"];
  if (!cars.isObject() || !cars.isMember(carName.c_str())) return false;
  const Json::Value& car = cars[carName.c_str()];
  if (car.isNull() || ((car.isObject() || car.isArray()) && car.empty())) return false;
  const Json::Value& text = car.isObject() ? car["tier"] : Json::Value::nullSingleton();
  tier = text.isString() ? text.asString() : std::string();
  return true;
}

float CarNumberServices::ComputeCarStat(const kovo::String& carName, int32_t statistic, int32_t extraLevels,
                                        int32_t category) const {
  return kovo::ui::ComputeCarStat(carName, statistic, extraLevels, category);
}
