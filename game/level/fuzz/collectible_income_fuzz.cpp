// Fuzz target: the pickups' rewards in the online configuration. The bytes are parsed as JSON (a
// document that does not parse is dropped), then every item and currency the document names, and
// the two the pickups ask for, are read: each reward is a finite number, the same on a second read.

#include <json/json.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cmake/fuzz_json.h"
#include "game/level/collectible.h"

namespace {

void CheckIncome(const Json::Value& root, const std::string& item, const std::string& currency) {
  const double income = Collectible::ReadIncomeFromRoot(root, item, currency);
  if (!std::isfinite(income)) std::abort();
  if (Collectible::ReadIncomeFromRoot(root, item, currency) != income) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value root;
  if (!kovo::fuzz::ParseFuzzJson(data, size, &root)) return 0;
  CheckIncome(root, "coinSmall", "softCurrency");
  CheckIncome(root, "gold", "hardCurrency");
  if (root.isObject() && root.isMember("stuntsIncomes") && root["stuntsIncomes"].isObject()) {
    const Json::Value& table = root["stuntsIncomes"];
    for (const std::string& item : table.getMemberNames()) {
      const Json::Value& entry = table[item];
      if (!entry.isObject()) {
        CheckIncome(root, item, "softCurrency");
        continue;
      }
      for (const std::string& currency : entry.getMemberNames()) CheckIncome(root, item, currency);
    }
  }
  return 0;
}
