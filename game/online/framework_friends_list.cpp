/*
 * Gives the friends manager access to two framework friend lists and to the social-graph requests
 * of the online client. Find looks up the current list at each call, and Attach moves this link's
 * load listener to it when the list has changed, remembering it by pointer and serial. A load's
 * end arrives in OnLoaded, which passes it to the stored listener. FrameworkSocialGraph keeps no
 * state: it copies JSON parameters into a client request and returns the client's result code.
 */
#include "game/online/framework_friends_list.h"

#include <cstdio>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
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

// Null when the user manager or the wanted user is missing; callers treat that as a list that is
// not loaded.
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
  // The framework may have destroyed the list together with its user, so registered_ is used only
  // after the liveness check. The pointer is compared with its serial because a new list can be
  // allocated at the address of a freed one.
  if (registered_ != nullptr && ObjectLiveness::IsAlive(registered_, serial_)) registered_->UnregisterListener(this);
  registered_ = nullptr;
  serial_ = ObjectLiveness::kUntracked;
}

Loadable* FrameworkFriendsList::Attach() {
  Loadable* found = Find();
  if (found == nullptr) return nullptr;
  // Registers only when the list is a different object. Repeated calls on the same list would
  // otherwise add the listener again and report one load several times.
  if (found != registered_ || !ObjectLiveness::IsAlive(found, serial_)) {
    // Must run before the new list is stored, since it works on registered_ and then clears it.
    Detach();
    found->AddLoadListener(&FrameworkFriendsList::OnLoaded, this);
    registered_ = found;
    serial_ = ObjectLiveness::SerialOf(found);
  }
  return found;
}

// Without a listener the load's end is only logged.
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
  // Attached before the load starts, so that an answer given inside Load is not missed.
  Loadable* list = Attach();
  if (list == nullptr) {
    std::printf("online: no %s; its friends could not be loaded\n",
                whose_ == Whose::kMainPlayer ? "main player" : "Game Center user");
    // The listener hears the failure inside this call, before Load returns.
    if (listener_) listener_(false);
    return;
  }
  list->Load();
}

void FrameworkFriendsList::Unload() {
  // Only finds the list: unloading needs no listener, and without a user there is nothing to do.
  if (Loadable* list = Find()) list->Unload();
}

std::vector<std::string> FrameworkFriendsList::GetIds() {
  std::vector<std::string> ids;
  // The cast gives null both for a missing list and for one of another type, so either case yields
  // no ids.
  const auto* friends = dynamic_cast<const socialframework::Friends*>(Find());
  if (friends == nullptr) return ids;
  const socialframework::UserSet& set = friends->GetFriends();
  for (auto it = set.Begin(); it != set.End(); ++it) ids.push_back((*it)->GetCredential());
  return ids;
}

// An empty listener stops the reports but leaves the registration in place.
void FrameworkFriendsList::SetLoadListener(std::function<void(bool)> listener) {
  listener_ = std::move(listener);
  // Registered now, so that a load the list starts by its own means (the Game Center list's)
  // reaches the listener too.
  Attach();
}

namespace {

// The main player's account type while the framework has no main player: the device account.
constexpr int32_t kDeviceAccountType = 19;

// Null until the client is initialised, which the callers turn into -1 without building a request.
ostrum::Ostrum* Client() { return ostrum::Ostrum::IsInitialized() != 0 ? ostrum::Ostrum::GetInstance() : nullptr; }

// The client's request with the parameters of the JSON object, their JSON types kept (the client
// checks them exactly).
ostrum::OstrumRequest ToClientRequest(const Json::Value& parameters) {
  ostrum::OstrumRequest request;
  // Parameters that are not an object give a request without any, as getMemberNames accepts only
  // an object or null.
  if (!parameters.isObject()) return request;
  for (const std::string& name : parameters.getMemberNames()) request[name] = parameters[name];
  return request;
}

}  // namespace

std::string FrameworkSocialGraph::GetGameCenterUserId() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::User* user = users != nullptr ? users->GetPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER) : nullptr;
  return user != nullptr ? user->GetCredential() : std::string();
}

int32_t FrameworkSocialGraph::GetMainAccountType() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::User* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kDeviceAccountType;
}

int32_t FrameworkSocialGraph::SearchUsers(const Json::Value& parameters, Json::Value& users) {
  // Reset first, so users is an array after every outcome, an empty one on failure.
  users = Json::Value(Json::arrayValue);
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return -1;
  ostrum::OstrumRequest request = ToClientRequest(parameters);
  const int32_t result = client->GetPellisApi().GetMatches(request);
  std::vector<ostrum::BaseJsonServiceResponse> found;
  if (result == 0 && request.GetResponse(found) == 0) {
    for (const ostrum::BaseJsonServiceResponse& user : found) users.append(user.GetValue());
  }
  // The code is that of GetMatches alone; the array is filled only if the response could be read
  // as well.
  return result;
}

int32_t FrameworkSocialGraph::CreateConnection(const Json::Value& parameters) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return -1;
  ostrum::OstrumRequest request = ToClientRequest(parameters);
  return client->GetMaravelApi().AddConnection(request);
}

int32_t FrameworkSocialGraph::DeleteConnection(const Json::Value& parameters) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return -1;
  ostrum::OstrumRequest request = ToClientRequest(parameters);
  return client->GetMaravelApi().RemoveConnection(request);
}

}  // namespace kovo::online
