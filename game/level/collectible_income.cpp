// The pickups' rewards read from the online configuration's JSON (outside data), never through
// JsonCpp's throwing conversions.

#include <json/json.h>

#include <cmath>
#include <string_view>

#include "game/level/collectible.h"

namespace {

constexpr std::string_view kIncomes = "stuntsIncomes";

const Json::Value* FindMember(const Json::Value& object, std::string_view key) {
  return object.isObject() ? object.find(key.data(), key.data() + key.size()) : nullptr;
}

}  // namespace

double Collectible::ReadIncomeFromRoot(const Json::Value& root, std::string_view item, std::string_view currency) {
  const Json::Value* incomes = FindMember(root, kIncomes);
  const Json::Value* entry = incomes != nullptr ? FindMember(*incomes, item) : nullptr;
  const Json::Value* value = entry != nullptr ? FindMember(*entry, currency) : nullptr;
  if (value == nullptr || !value->isNumeric()) return 0.0;
  const double income = value->asDouble();
  // A number too large for a double reaches here as infinity: no reward is infinite.
  return std::isfinite(income) ? income : 0.0;
}
