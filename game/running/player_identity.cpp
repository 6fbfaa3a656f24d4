/*
 * Picks the user that stands for the current player, then reads a name or an avatar from that
 * choice. Both public functions repeat the pick on each call, so a login or a finished profile
 * load shows at the next call. Without a credential of a listed network the name is the anonymous
 * one.
 */
#include "game/running/player_identity.h"

#include "game/profile/player_profile.h"
#include "social_framework/profile.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::profile {

namespace {

// The networks a name can come from, in the order they are tried, with their account types.
constexpr struct {
  int32_t network;
  int32_t accountType;
} kNameNetworks[] = {{4, 0}, {5, 13}};

struct PickedUser {
  socialframework::User* user = nullptr;
  // False: the anonymous player.
  bool named = false;
  std::string name;
};

std::string ProfileName(socialframework::Loadable* profile) {
  const auto* loaded = dynamic_cast<const socialframework::Profile*>(profile);
  return loaded != nullptr ? loaded->GetName() : std::string();
}

PickedUser PickUser() {
  PickedUser picked;
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  if (player == nullptr) return picked;
  picked.user = player;
  // Table order outranks credential order: with credentials of types 13 and then 0, the type 0 one
  // is chosen.
  for (const auto& entry : kNameNetworks) {
    for (const std::string& credential : player->GetCredentialList()) {
      if (socialframework::AccountTypeFromCredential(credential) != entry.accountType) continue;
      picked.named = true;
      socialframework::UserSNS* network = users->FindPlayerSNS(entry.network);
      socialframework::Loadable* profile = network != nullptr ? network->GetProfile() : nullptr;
      // The network's user is used only if it holds this same credential, is logged in and has its
      // profile loaded. Otherwise name and avatar both come from the main player, who still counts
      // as named.
      if (network != nullptr && network->GetCredentialText() == credential &&
          network->GetLoginStatus() == socialframework::User::LOGGED_IN && profile != nullptr && profile->IsLoaded()) {
        picked.user = network;
        picked.name = ProfileName(profile);
      } else {
        picked.name = ProfileName(player->GetProfile());
      }
      return picked;
    }
  }
  return picked;
}

}  // namespace

std::string GetCurrentPlayerName(const std::string& anonymousText) {
  const PickedUser picked = PickUser();
  // The name can be empty here, when the profile is null or of another type; the anonymous text
  // does not replace it.
  if (picked.named) return picked.name;
  const auto* player = dynamic_cast<const socialframework::UserMaravel*>(picked.user);
  const bool hasCredential = player != nullptr && !player->GetCredentialList().empty();
  return PlayerProfile::GetAnonymousPlayerName(anonymousText, hasCredential ? &player->GetCredentialList().front() : nullptr);
}

socialframework::Loadable* GetCurrentPlayerAvatar() {
  const PickedUser picked = PickUser();
  return picked.user != nullptr ? picked.user->GetAvatar() : nullptr;
}

}  // namespace kovo::profile
