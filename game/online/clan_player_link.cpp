#include "game/online/clan_player_link.h"

#include <chrono>

#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {

Json::Value ClanPlayerUntilStandardProfile::GetProfileMember(const std::string& name) {
  if (saved_.isMember(name)) return saved_[name];
  return framework_.GetProfileMember(name);
}

void ClanPlayerUntilStandardProfile::SaveProfile(const Json::Value& object) {
  if (!object.isObject()) return;
  for (const std::string& key : object.getMemberNames()) saved_[key] = object[key];
}

bool ClanPlayerUntilStandardProfile::IsPlayer(const std::string& credential) {
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr && !credential.empty() && player->IsSameUser(credential);
}

int64_t ClanPlayerUntilStandardProfile::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kovo::online
