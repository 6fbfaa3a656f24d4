#include "game/online/clan_player_link.h"

#include <chrono>

namespace kovo::online {

Json::Value ClanPlayerUntilSocialFramework::GetProfileMember(const std::string& name) {
  if (saved_.isMember(name)) return saved_[name];
  return framework_.GetProfileMember(name);
}

void ClanPlayerUntilSocialFramework::SaveProfile(const Json::Value& object) {
  if (!object.isObject()) return;
  for (const std::string& key : object.getMemberNames()) saved_[key] = object[key];
}

int64_t ClanPlayerUntilSocialFramework::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kovo::online
