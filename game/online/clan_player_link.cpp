#include "game/online/clan_player_link.h"

#include <chrono>

#include "social_framework/standard_profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {

namespace {

const socialframework::UserMaravel* MainPlayer() {
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

}  // namespace

socialframework::StandardProfile* ClanPlayerStandardProfile::Standard() {
  const socialframework::UserMaravel* player = MainPlayer();
  return player != nullptr ? player->GetStandardProfileObject() : nullptr;
}

bool ClanPlayerStandardProfile::IsProfileLoaded() {
  const socialframework::StandardProfile* standard = Standard();
  return standard != nullptr && standard->IsLoaded();
}

Json::Value ClanPlayerStandardProfile::GetProfileMember(const std::string& name) {
  Json::Value member;
  const socialframework::StandardProfile* standard = Standard();
  // An empty name would read the whole profile: no member has it.
  if (standard != nullptr && !name.empty()) standard->GetData(name, member);
  return member;
}

void ClanPlayerStandardProfile::SaveProfile(const Json::Value& object) {
  if (!object.isObject()) return;
  if (socialframework::StandardProfile* standard = Standard()) standard->Save(object);
}

bool ClanPlayerStandardProfile::IsPlayer(const std::string& credential) {
  const socialframework::UserMaravel* player = MainPlayer();
  return player != nullptr && !credential.empty() && player->IsSameUser(credential);
}

int64_t ClanPlayerStandardProfile::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kovo::online
