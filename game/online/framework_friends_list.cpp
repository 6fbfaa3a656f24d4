#include "game/online/framework_friends_list.h"

#include <cstdio>

#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/friends.h"
#include "social_framework/object_liveness.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {

using socialframework::Loadable;
using socialframework::ObjectLiveness;

FrameworkFriendsList::~FrameworkFriendsList() { Detach(); }

Loadable* FrameworkFriendsList::Find() const {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (users == nullptr) return nullptr;
  socialframework::User* user = nullptr;
  if (whose_ == Whose::kMainPlayer) {
    user = users->GetPlayer();
  } else {
    user = users->GetPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER);
  }
  return user != nullptr ? user->GetFriends() : nullptr;
}

void FrameworkFriendsList::Detach() {
  if (registered_ != nullptr && ObjectLiveness::IsAlive(registered_, serial_)) registered_->UnregisterListener(this);
  registered_ = nullptr;
  serial_ = ObjectLiveness::kUntracked;
}

Loadable* FrameworkFriendsList::Attach() {
  Loadable* found = Find();
  if (found == nullptr) return nullptr;
  if (found != registered_ || !ObjectLiveness::IsAlive(found, serial_)) {
    Detach();
    found->AddLoadListener(&FrameworkFriendsList::OnLoaded, this);
    registered_ = found;
    serial_ = ObjectLiveness::SerialOf(found);
  }
  return found;
}

int32_t FrameworkFriendsList::OnLoaded(void* link, int32_t success, const socialframework::OnlineEventData*) {
  auto* self = static_cast<FrameworkFriendsList*>(link);
  std::printf("online: the %s friends list loaded, success %d\n",
              self->whose_ == Whose::kMainPlayer ? "main player's" : "Game Center user's", success != 0 ? 1 : 0);
  if (self->listener_) self->listener_(success != 0);
  return 0;
}

int32_t FrameworkFriendsList::GetLoadStatus() {
  // A user replaced since the listener was set (a new login) gets the listener again.
  const Loadable* list = listener_ ? Attach() : Find();
  return list != nullptr ? list->GetLoadState() : kUnloaded;
}

void FrameworkFriendsList::Load() {
  Loadable* list = Attach();
  if (list == nullptr) {
    std::printf("online: no %s; its friends could not be loaded\n",
                whose_ == Whose::kMainPlayer ? "main player" : "Game Center user");
    if (listener_) listener_(false);
    return;
  }
  list->Load();
}

void FrameworkFriendsList::Unload() {
  if (Loadable* list = Find()) list->Unload();
}

std::vector<std::string> FrameworkFriendsList::GetIds() {
  std::vector<std::string> ids;
  const auto* friends = dynamic_cast<const socialframework::Friends*>(Find());
  if (friends == nullptr) return ids;
  const socialframework::UserSet& set = friends->GetFriends();
  for (auto it = set.Begin(); it != set.End(); ++it) ids.push_back((*it)->GetCredential());
  return ids;
}

void FrameworkFriendsList::SetLoadListener(std::function<void(bool)> listener) {
  listener_ = std::move(listener);
  // Registered now, so that a load the list starts by its own means (the Game Center list's)
  // reaches the listener too.
  Attach();
}

}  // namespace kovo::online
