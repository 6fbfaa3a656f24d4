/*
 * Fills a user's friend sets from one of two sources and reads single profiles. The Maravel list
 * takes one request, whose answer ReadConnections filters before each item becomes a user. The
 * network list takes two requests in a row through the bridge, the second sent from the callback
 * of the first. Each load ends by setting the load status and then sending EVENT_LOADED, so a
 * listener finds the new status in place. The profile reader numbers its reads so that only the
 * latest one counts.
 */
#include "social_framework/friends.h"

#include <set>

#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
#include "social_framework/framework.h"
#include "social_framework/json_fields.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/sns_network_data.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

constexpr int32_t kFriendConnection = 0;
constexpr char kThisGame[] = "mygame";

int32_t AccountTypeOf(const User* user) { return user != nullptr ? user->GetAccountType() : kAnonymousAccountType; }

// "online" as a truth value when it is a boolean or a number; anything else reads as false.
bool ReadOnline(const Json::Value& item) {
  if (!HasMember(item, "online")) return false;
  const Json::Value& online = item["online"];
  if (online.isBool()) return online.asBool();
  if (online.isNumeric()) return online.asDouble() != 0.0;
  return false;
}

}  // namespace

Friends::Friends(User* owner) : Loadable(owner, "friends") {}

Friends::~Friends() { Clear(); }

void Friends::Clear() {
  m_friends.Clear();
  m_playing.Clear();
  m_nonPlaying.Clear();
}

// The sets are emptied before the event goes out, so a listener already sees a list without
// friends.
void Friends::DoUnload() {
  Clear();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

std::vector<ConnectionItem> ReadConnections(const ostrum::SocialList& answers, const std::string& ownCredential,
                                            const UserSet& known) {
  std::vector<ConnectionItem> items;
  std::set<std::string> seen;
  for (const ostrum::BaseJsonServiceResponse& answer : answers) {
    const Json::Value& value = answer.GetValue();
    ConnectionItem item;
    if (!ReadStringMember(value, "credential", item.credential) || item.credential.empty()) continue;
    // The insert stands last, so only a credential that passed the first two tests is noted as
    // seen. With own credential "me", nothing known and the answer a, me, a, b, the result is a,
    // b.
    if (known.Contains(item.credential) || item.credential == ownCredential || !seen.insert(item.credential).second) {
      continue;
    }
    // The results of these two reads are ignored on purpose: an item without a name or avatar is
    // still a friend and keeps empty strings.
    ReadStringMember(value, "name", item.name);
    ReadStringMember(value, "avatar", item.avatarUrl);
    item.online = ReadOnline(value);
    items.push_back(std::move(item));
  }
  return items;
}

FriendsMaravel::FriendsMaravel(User* owner) : Friends(owner), m_calls(this, &FriendsMaravel::Answered) {}

FriendsMaravel::~FriendsMaravel() = default;

void FriendsMaravel::DoLoad() {
  User* owner = OwnerUser();
  // Only the player's own connections can be asked for; for another user the load ends here with
  // an error and no request is made.
  if (owner == nullptr || !owner->IsPlayer()) {
    SetLoadStatus(LOAD_ERROR, kFriendsOfFriend);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  const int32_t accountType = AccountTypeOf(owner);
  // Without a Maravel client the lambda gives Run an error code in place of a request, so both
  // cases take the same path.
  m_calls.Run(0, nullptr, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList& out) {
    return maravel != nullptr ? maravel->GetConnections(accountType, kFriendConnection, &out, 0, 0, kThisGame,
                                                        false, 0, true, callback, userData)
                              : ostrum::kErrorNotInitialized;
  });
}

void FriendsMaravel::Answered(Calls::Call& call, int32_t result) {
  if (result != 0) {
    SetLoadStatus(LOAD_ERROR, kListFailed, result);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  User* owner = OwnerUser();
  UserManager* users = UserManager::GetInstance();
  const std::string own = owner != nullptr ? owner->GetCredential() : std::string();
  // Passing m_friends as the known set makes a repeated load add to the list rather than rebuild
  // it: with a and b listed and the answer b, c, only c is handled, and b keeps its flags and
  // profile. DoUnload is what empties the sets.
  for (const ConnectionItem& item : ReadConnections(call.responses, own, m_friends)) {
    UserMaravel* user = users != nullptr ? users->GetUserMaravel(item.credential) : nullptr;
    if (user == nullptr || user == owner) continue;
    user->SetFriend(true);
    user->SetOnline(item.online);
    m_friends.Add(user);
    // The request named this game, so every connection also counts as playing and m_nonPlaying is
    // not touched here.
    m_playing.Add(user);
    if (ProfileMaravel* profile = user->GetProfileMaravel()) profile->SetLoaded(item.name, item.avatarUrl);
  }
  call.responses.clear();
  SetLoadStatus(LOADED, "");
  TouchLoadTime();
  SendEvent(EVENT_LOADED, true);
}

void FriendsMaravel::DoCancelLoad() {
  if (ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel()) {
    maravel->CancelAllRequests(0);
    maravel->CancelAllRequests(1);
  }
}

FriendsSNS::FriendsSNS(User* owner, int32_t network) : Friends(owner), m_network(network) {}

FriendsSNS::~FriendsSNS() {
  // The bridge holds this object as a raw pointer for its callbacks, so the registration must go
  // before the object does.
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
}

void FriendsSNS::Fail(const char* message) {
  SetLoadStatus(LOAD_ERROR, message);
  SendEvent(EVENT_LOADED, false);
}

void FriendsSNS::DoLoad() {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr || !bridge->IsInitialized(m_network)) return Fail(kNotInstantiated);
  User* owner = OwnerUser();
  if (owner == nullptr || owner->GetLoginStatus() != User::LOGGED_IN) return Fail(kNotLoggedIn);
  bridge->UnregisterListener(this);  // a load still waiting gives way to this one
  // The listener is registered before the request, so an answer finds it however soon it comes.
  bridge->RegisterEventListener(SNS_GET_PLAYING_FRIENDS_UID_LIST, m_network, &FriendsSNS::OnPlaying, this);
  bridge->GetFriends(m_network, 0);
}

// First half of the load. The bridge hands back the pointer given at registration, since a static
// function has no object of its own. Success stores the playing friends and asks for the others,
// but the status stays unfinished until OnNonPlaying; failure ends the load without the second
// request.
int32_t FriendsSNS::OnPlaying(void* self, int32_t success, int32_t) {
  auto* friends = static_cast<FriendsSNS*>(self);
  if (success == 0) {
    friends->Fail(kPlayingFailed);
    return 1;
  }
  friends->AddListed(SNSNetworkData::kIdsFriends, friends->m_playing, true);
  if (SNSManager* bridge = SNSManager::GetInstance()) {
    bridge->RegisterEventListener(SNS_GET_NONPLAYING_FRIENDS_UID_LIST, friends->m_network, &FriendsSNS::OnNonPlaying,
                                  friends);
    bridge->GetFriends(friends->m_network, 1);
  }
  return 1;
}

int32_t FriendsSNS::OnNonPlaying(void* self, int32_t success, int32_t) {
  auto* friends = static_cast<FriendsSNS*>(self);
  if (success == 0) {
    // The playing friends added by the first half stay in the sets even though the load now counts
    // as failed.
    friends->Fail(kNonPlayingFailed);
    return 1;
  }
  friends->AddListed(SNSNetworkData::kIdsNotPlaying, friends->m_nonPlaying, false);
  friends->SetLoadStatus(LOADED, "");
  friends->TouchLoadTime();
  friends->SendEvent(EVENT_LOADED, true);
  return 1;
}

// Uids already in m_friends are skipped, so the list read first wins: with a, b playing and then
// b, c not playing, b stays only in m_playing and m_nonPlaying gets c. When the network has no
// data or no such id list, nothing is added.
void FriendsSNS::AddListed(int32_t idList, UserSet& into, bool markFriend) {
  SNSManager* bridge = SNSManager::GetInstance();
  SNSNetworkData* data = bridge != nullptr ? bridge->GetNetworkData(m_network) : nullptr;
  std::vector<std::string> uids;
  if (data == nullptr || !data->GetIdList(idList, uids)) return;
  UserManager* users = UserManager::GetInstance();
  for (const std::string& uid : uids) {
    if (uid.empty() || m_friends.Contains(uid)) continue;
    User* user = nullptr;
    if (users != nullptr) {
      // A user the manager already has is reused, so that one uid does not get a second User
      // object.
      const auto found = users->GetUsers().find(uid);
      if (found != users->GetUsers().end()) user = found->second;
    }
    // A new network user is registered with the user manager, which owns it.
    if (user == nullptr) user = new UserSNS(m_network, uid);
    if (markFriend) user->SetFriend(true);
    m_friends.Add(user);
    into.Add(user);
  }
}

FriendsStandardProfile::FriendsStandardProfile(User* owner, User* friendUser)
    : Storable(owner, "FriendsStandardProfile"),
      m_user(owner),
      m_friend(friendUser),
      m_calls(this, &FriendsStandardProfile::Answered) {}

FriendsStandardProfile::~FriendsStandardProfile() = default;

void FriendsStandardProfile::GetField(const std::string& fields) {
  SetLoadStatus(LOADING, "");
  // The number goes along as the call's kind, which is how Answered tells reads apart. If read 2
  // starts while read 1 is in flight, m_read is 2, so the answer with kind 1 is dropped without
  // changing the status or sending an event.
  const int32_t read = ++m_read;
  ostrum::Ostrum_Pellis* pellis = Framework::GetPellis();
  const int32_t accountType = AccountTypeOf(m_user);
  const std::string credential = m_friend != nullptr ? m_friend->GetCredential() : std::string();
  m_calls.Run(read, nullptr, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList& out) {
    return pellis != nullptr ? pellis->GetBatchProfiles(accountType, out, credential, fields, 1, callback, userData)
                             : ostrum::kErrorNotInitialized;
  });
}

void FriendsStandardProfile::Answered(Calls::Call& call, int32_t result) {
  if (call.kind != m_read) return;  // a read started since: this answer is dropped
  // An answer without responses leaves the profile of an earlier read in place, so GetCallbackJson
  // can return older fields; the load status tells whether the last read succeeded.
  if (!call.responses.empty()) m_profile = call.responses.front().GetValue();
  call.responses.clear();
  SetLoadStatus(result == 0 ? LOADED : LOAD_ERROR, "");
  if (result == 0) TouchLoadTime();
  SendEvent(EVENT_LOADED, result == 0);
}

}  // namespace socialframework
