#include "game/online/online_game_config.h"

#include <map>
#include <utility>

namespace {

Json::Value& Root() {
  static Json::Value root;
  return root;
}

std::map<int32_t, float>& CarPerks() {
  static std::map<int32_t, float> perks;
  return perks;
}

}  // namespace

const Json::Value& OnlineGameConfig::GetRoot() { return Root(); }
void OnlineGameConfig::SetRoot(Json::Value root) { Root() = std::move(root); }

float OnlineGameConfig::GetCurrentCarPerkValue(int32_t perk, float fallback) {
  const auto found = CarPerks().find(perk);
  return found != CarPerks().end() ? found->second : fallback;
}
void OnlineGameConfig::SetCurrentCarPerk(int32_t perk, float value) { CarPerks()[perk] = value; }
void OnlineGameConfig::ClearCurrentCarPerks() { CarPerks().clear(); }
