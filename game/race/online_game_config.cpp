/*
 * Keeps one process-wide JSON root, null until SetRoot replaces it, which GetRoot returns by
 * reference.
 */
#include "game/race/online_game_config.h"

#include <utility>

namespace {

Json::Value& Root() {
  static Json::Value root;
  return root;
}

}  // namespace

const Json::Value& OnlineGameConfig::GetRoot() { return Root(); }
void OnlineGameConfig::SetRoot(Json::Value root) { Root() = std::move(root); }
