/*
 * Sends queued posts one at a time and turns the service's JSON answers into wall entries. A save
 * runs in a loop: DoSave takes the front post, PostOne hands it to a transport, and the answer
 * reaches PostDone, which calls DoSave again after a success and ends the save after a failure.
 * WallMaravel gets its answers through its pending calls and Answer, while WallSNS gets them
 * through a listener on the bridge. The registry maps identifiers to walls and owns the game
 * object walls it makes, whose destructors call back into it.
 */
#include "social_framework/wall.h"

#include <utility>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "social_framework/expiry.h"
#include "social_framework/framework.h"
#include "social_framework/json_fields.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "social_framework/utilities.h"

namespace socialframework {

namespace {

constexpr char kSortChronological[] = "chronological";
constexpr char kPostLanguage[] = "en";

UserMaravel* Player() {
  UserManager* users = UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

// Without a player, requests go out under the anonymous account type.
int32_t PlayerAccountType() {
  const UserMaravel* player = Player();
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}

}  // namespace

bool ReadWallItem(const Json::Value& item, WallEntry& entry, std::string& actorCredential) {
  // Cleared first so that a reused entry keeps nothing of an earlier item. After a false return
  // the entry may be partly filled, and the caller has to discard it.
  entry = WallEntry();
  std::string creation;
  if (!ReadStringMember(item, "id", entry.id) || !ReadStringMember(item, "text", entry.text) ||
      !ReadNestedString(item, "actor", "credential", actorCredential) ||
      !ReadStringMember(item, "creation", creation)) {
    return false;
  }
  entry.creation = static_cast<int32_t>(ParseUtcTime(creation));
  return true;
}

// ---- The common wall

Wall::Wall(User* owner, int32_t kind) : Storable(owner, "wall", new AlwaysExpired), m_kind(kind) {}

void Wall::Post(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
                const std::string& a5, const std::string& a6, const std::string& a7) {
  // The seventh argument is stored at index 4, which moves the fifth to index 5 and the sixth to
  // index 6. Code that reads fields must use these positions, not the argument numbers.
  m_pending.push_back(WallPost{{a1, a2, a3, a4, a7, a5, a6}});
  MarkUnsaved();
}

void Wall::DoSave() {
  m_hasCurrent = false;
  if (m_pending.empty()) {
    SetSaveResult(true, "");
    return;
  }
  // The post leaves the queue before it is sent, and m_current is then its one copy. PostDone
  // needs that copy to put the post back after a failure.
  m_current = m_pending.front();
  m_pending.pop_front();
  m_hasCurrent = true;
  PostOne(m_current);
}

void Wall::PostDone(bool success, bool refusedForGood) {
  if (success) {
    // Success goes on with the next post, and the empty queue is what finally reports the save as
    // successful. With A, B and C queued, if A succeeds and B fails with 500, the queue is B, C
    // again and the next save starts at B. If B fails with 404 it is dropped, and C waits for the
    // next save.
    DoSave();
    return;
  }
  // A post that failed on its way waits at the front for the next save; one the server refused,
  // and the feed's posts, can never be sent and would block the wall.
  if (m_hasCurrent && m_kind != kFeed && !refusedForGood) m_pending.push_front(m_current);
  m_hasCurrent = false;
  SetSaveResult(false, kSaveFailed);
  SetLoadStatus(UNLOADED, "");
}

// ---- Walls of the social-graph service

WallMaravel::WallMaravel(UserMaravel* owner)
    : Wall(owner, 0), m_objectType(kAccounts), m_calls(this, &WallMaravel::Answer) {
  // With a null owner the object id stays empty.
  if (owner != nullptr) m_objectId = owner == Player() || owner->IsPlayer() ? "me" : owner->GetUserName();
}

// The object type and id keep their defaults here, because a feed is requested by its owner's
// account type and name instead.
WallMaravel::WallMaravel(UserMaravel* owner, FeedTag) : Wall(owner, kFeed), m_calls(this, &WallMaravel::Answer) {}

std::unique_ptr<WallMaravel> WallMaravel::MakeFeed(UserMaravel* owner) {
  return std::unique_ptr<WallMaravel>(new WallMaravel(owner, FeedTag{}));
}

WallMaravel::WallMaravel(const std::string& groupId)
    : Wall(Player(), 1), m_objectType(kGroups), m_objectId(groupId), m_calls(this, &WallMaravel::Answer) {}

std::unique_ptr<WallMaravel> WallMaravel::MakeGameObjectWall(const std::string& objectId) {
  // The string argument selects the group constructor, so the object type and the kind are both
  // changed from group to game object before the wall is handed out.
  auto wall = std::make_unique<WallMaravel>(objectId);
  wall->m_objectType = kGameObjects;
  wall->SetKind(kGameObjects);
  return wall;
}

WallMaravel::~WallMaravel() {
  if (m_objectType == kGameObjects) {
    if (WallRegistry* registry = WallRegistry::GetInstance()) registry->Remove(m_objectId);
  }
}

// The reference points into m_entries, so it holds until the next successful load or an unload
// clears the list.
const WallEntry& WallMaravel::GetPostAt(int32_t index) const {
  if (index < 0 || index >= GetNumPosts()) return m_empty;
  return m_entries[static_cast<size_t>(index)];
}

void WallMaravel::PostOne(const WallPost& post) {
  // A feed cannot be written to. PostDone drops the post and ends the save as failed, so one save
  // removes one queued feed post.
  if (GetKind() == kFeed) {
    PostDone(false);
    return;
  }
  const int32_t accountType = PlayerAccountType();
  // This service takes the first text alone; the other six fields of the post are not sent.
  const std::string text = post.fields[0];
  m_calls.Run(kCallPost, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto&) {
    ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
    return maravel != nullptr ? maravel->PostOnWall(accountType, m_objectType, m_objectId, text, kPostLanguage, true,
                                                    callback, userData)
                              : ostrum::kErrorNotInitialized;
  });
}

void WallMaravel::DoLoadStorable() {
  const UserMaravel* player = Player();
  if (player == nullptr || player->GetLoginStatus() != User::LOGGED_IN) {
    // One outcome for the load, and no request whose answer would be a second.
    SetLoadStatus(UNLOADED, "");
    SendEvent(EVENT_LOADED, false);
    return;
  }
  const int32_t accountType = PlayerAccountType();
  auto* owner = static_cast<UserMaravel*>(GetOwner());
  m_calls.Run(kCallLoad, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto& responses) {
    ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
    if (maravel == nullptr) return ostrum::kErrorNotInitialized;
    if (GetKind() == kFeed) {
      // The request is made under the player's account type, while the target type and name say
      // whose feed is wanted. The two differ when the owner is another user.
      const int32_t targetType = owner != nullptr ? owner->GetAccountType() : kAnonymousAccountType;
      const std::string targetName = owner != nullptr ? owner->GetUserName() : std::string();
      return maravel->GetActivityFeed(accountType, &responses, 0, targetType, targetName, "", kSortChronological,
                                      true, callback, userData);
    }
    return maravel->GetWall(accountType, &responses, m_objectType, m_objectId, kSortChronological, "", true, callback,
                            userData);
  });
}

void WallMaravel::Answer(Calls::Call& call, int32_t result) {
  if (call.kind == kCallPost) {
    // A client error (4xx) is the server's final word on the post; anything else may pass later.
    PostDone(result == 0, result >= 400 && result < 500);
    return;
  }
  // A failed load returns before the entries are cleared, so posts from an earlier load stay
  // readable.
  if (result != 0) {
    SetLoadStatus(LOAD_ERROR, kLoadFailed, result);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  m_entries.clear();
  UserManager* users = UserManager::GetInstance();
  for (const ostrum::BaseJsonServiceResponse& item : call.responses) {
    WallEntry entry;
    std::string credential;
    // An incomplete item is skipped and the rest are kept, so GetNumPosts can be lower than the
    // number of items in the answer.
    if (!ReadWallItem(item.GetValue(), entry, credential)) continue;
    entry.user = users != nullptr ? users->GetUserMaravel(credential) : nullptr;
    m_entries.push_back(std::move(entry));
  }
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void WallMaravel::DoUnloadStorable() {
  m_entries.clear();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- A social network's wall

WallSNS::WallSNS(UserSNS* owner) : Wall(owner, 0), m_network(owner != nullptr ? owner->GetNetwork() : 0) {}

WallSNS::~WallSNS() {
  // The bridge was given this wall as the listener's user data, so it must let go before the wall
  // is gone.
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
}

void WallSNS::PostOne(const WallPost& post) {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr) {
    PostDone(false);
    return;
  }
  const auto* owner = static_cast<const UserSNS*>(GetOwner());
  // An empty friend id stands for the player's own wall, and is also used when there is no owner.
  const std::string friendId = owner == nullptr || owner->IsPlayer() ? std::string() : owner->GetCredential();
  const std::string* f = post.fields;
  // The listener is registered before the post is handed over, so that an answer arriving during
  // PostToWall still finds it.
  bridge->RegisterEventListener(SNS_POST_TO_WALL, SNSManager::kPostEventNetwork, &WallSNS::OnPosted, this);
  // In terms of Post's arguments the texts go out in the order 3, 7, 1, 2, 4, 5, 6.
  bridge->PostToWall(m_network, f[2], f[4], f[0], f[1], f[3], f[5], f[6], friendId, SNSPost::kWallPost);
}

int32_t WallSNS::OnPosted(void* self, int32_t success, int32_t) {
  // No error code comes with the answer, so a failure is not treated as final and the post is kept
  // for the next save.
  static_cast<WallSNS*>(self)->PostDone(success != 0);
  return 1;
}

void WallSNS::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- The registry

WallRegistry* WallRegistry::s_instance = nullptr;

WallRegistry::WallRegistry() { s_instance = this; }

WallRegistry::~WallRegistry() {
  // Runs while s_instance is still set, because the destructors of the made walls look the
  // registry up to remove their entries.
  Clear();
  if (s_instance == this) s_instance = nullptr;
}

void WallRegistry::Clear() {
  // A made wall removes its own entry as it goes; the list is taken first so that nothing of it
  // changes meanwhile.
  std::vector<std::unique_ptr<WallMaravel>> made;
  made.swap(m_made);
  made.clear();
  // What is left are walls entered through Add; they are forgotten here but not deleted.
  m_walls.clear();
}

WallMaravel* WallRegistry::GetGameObjectWall(const std::string& objectId) {
  // An unknown id gives null, which the cast passes on, so it ends in a new wall just like an id
  // held by another type of wall. In that second case the entry is replaced and the old wall is
  // left alone.
  if (auto* known = dynamic_cast<WallMaravel*>(Find(objectId))) {
    if (known->GetObjectType() == WallMaravel::kGameObjects) return known;
  }
  m_made.push_back(WallMaravel::MakeGameObjectWall(objectId));
  WallMaravel* wall = m_made.back().get();
  m_walls[objectId] = wall;
  return wall;
}

Wall* WallRegistry::Find(const std::string& id) const {
  const auto found = m_walls.find(id);
  return found != m_walls.end() ? found->second : nullptr;
}

}  // namespace socialframework
