/*
 * Keeps the player's friends list matched with the Game Center one and runs searches, deletes and
 * account moves against the social graph. Start hooks both lists' loads; a good load tells the
 * listeners and asks for the connections still missing. Searches, deletes and connects go to the
 * pool as tasks, and search and delete answers come back into the manager, which therefore
 * withdraws itself from the pool when destroyed. An account move calls the graph directly on the
 * caller's thread: RemoveAllFriends fills the list that AddFriendsTo reads, so it must run first.
 */
#include "game/online/friends_manager.h"

#include <algorithm>

namespace kovo::online {

// The user search: the job on a worker with its own copy of the request, the answer on the
// game thread.
class FriendsManager::SearchTask : public OnlineTask {
 public:
  SearchTask(FriendsManager* manager, Json::Value request, std::function<int32_t(const Json::Value&, Json::Value&)> call)
      : manager_(manager), request_(std::move(request)), call_(std::move(call)) {}
  // Without a search call the result is -1, which OnSearchDone takes as a failure.
  void Run() override { result_ = call_ ? call_(request_, users_) : -1; }
  void OnComplete() override {
    if (manager_ != nullptr) manager_->OnSearchDone(result_, users_);
  }
  // Nulling the pointer makes OnComplete drop the answer instead of calling into a destroyed
  // manager.
  void RemoveCallbacksFor(const void* object) override {
    if (object == manager_) manager_ = nullptr;
  }
  void OnNotRun() override { result_ = -1; }

 private:
  FriendsManager* manager_;
  Json::Value request_;
  std::function<int32_t(const Json::Value&, Json::Value&)> call_;
  Json::Value users_;
  int32_t result_ = -1;
};

FriendsManager::FriendsManager(Links links) : links_(std::move(links)) {}

FriendsManager::~FriendsManager() { Pool().RemoveCallbacksFor(this); }

TaskThread& FriendsManager::Pool() { return links_.pool != nullptr ? *links_.pool : TaskThread::Get(); }

// A null for either one leaves both as they were; a running search keeps the values it was started
// with.
void FriendsManager::SetSearchParams(const std::string* name, const std::string* fields) {
  if (name == nullptr || fields == nullptr) return;
  searchName_ = *name;
  searchFields_ = *fields;
}

void FriendsManager::AddListener(std::unique_ptr<FriendsListener> listener) {
  if (listener == nullptr) return;
  listener->owner = this;
  listeners_.push_back(std::move(listener));
}

void FriendsManager::Start() {
  if (links_.friends == nullptr) return;
  if (!started_) {
    started_ = true;
    links_.friends->SetLoadListener([this](bool success) { OnFriendsLoaded(success); });
    if (links_.gameCenterFriends != nullptr) {
      // Either list may finish first. Both loads end in the same call, which returns until the two
      // are loaded, so the later one sends the requests.
      links_.gameCenterFriends->SetLoadListener([this](bool success) {
        if (success) AutoConnectGameCenterFriends();
      });
    }
  }
  // Start may be called again: the listeners are hooked once, and a load begins only from
  // kUnloaded, not while loading, loaded or after an error.
  if (links_.friends->GetLoadStatus() == FriendsListLink::kUnloaded) {
    NotifyListeners(FriendsListener::kLoading);
    links_.friends->Load();
  }
}

void FriendsManager::OnFriendsLoaded(bool success) {
  if (!success) {
    NotifyListeners(FriendsListener::kLoadFailed);
    return;
  }
  NotifyListeners(FriendsListener::kLoaded, links_.friends);
  AutoConnectGameCenterFriends();
}

// The argument reaches only the two request-resolved events. A listener must not add another from
// its callback, since growing the vector would invalidate this loop.
void FriendsManager::NotifyListeners(int32_t event, const void* argument) {
  for (const std::unique_ptr<FriendsListener>& listener : listeners_) {
    switch (event) {
      case FriendsListener::kLoaded: listener->OnFriendsLoaded(links_.friends); break;
      case FriendsListener::kLoadFailed: listener->OnFriendsLoadFailed(); break;
      case FriendsListener::kLoading: listener->OnFriendsLoading(); break;
      case FriendsListener::kUnknown: listener->OnFriendsEvent(); break;
      case FriendsListener::kRequestResolved: listener->OnFriendRequestResolved(argument); break;
      case FriendsListener::kRequestResolvedOther: listener->OnFriendRequestResolvedOther(argument); break;
      default: break;
    }
  }
}

Json::Value FriendsManager::AddFriendRequest(const std::string& requester, const std::string& target) const {
  Json::Value request(Json::objectValue);
  request["accountType"] = links_.accountType ? links_.accountType() : 19;
  request["requester_credential"] = requester;
  request["target_credential"] = target;
  request["connection_type"] = 0;
  request["required_approval"] = "False";
  return request;
}

void FriendsManager::AutoConnectGameCenterFriends() {
  if (links_.friends == nullptr || links_.gameCenterFriends == nullptr) return;
  if (links_.friends->GetLoadStatus() != FriendsListLink::kLoaded ||
      links_.gameCenterFriends->GetLoadStatus() != FriendsListLink::kLoaded) {
    return;
  }
  const std::string requester =
      std::string(kGameCenterType) + ":" + (links_.gameCenterUserId ? links_.gameCenterUserId() : std::string());
  const std::vector<std::string> friends = links_.friends->GetIds();
  // Every friend whose connection has not appeared yet is asked for on each load; a long list is
  // sent kMaxConnectsPerLoad at a time, the friends never asked first, then those asked longest ago.
  std::vector<std::string> waiting;
  for (const std::string& id : links_.gameCenterFriends->GetIds()) {
    // The player's list holds prefixed credentials, so the bare id is prefixed before comparing:
    // "42" becomes "gamecenter:42".
    const std::string target = std::string(kGameCenterType) + ":" + id;
    if (std::find(friends.begin(), friends.end(), target) != friends.end()) continue;
    if (std::find(waiting.begin(), waiting.end(), target) == waiting.end()) waiting.push_back(target);
  }
  // Load numbers start at 1, so 0 for a friend never asked sorts before all others.
  auto lastAsked = [this](const std::string& target) {
    const auto found = lastAskedLoad_.find(target);
    return found != lastAskedLoad_.end() ? found->second : 0;
  };
  // Stability keeps list order among equals. With 120 waiting and none connecting, load 1 asks the
  // first 50, load 2 the next 50, load 3 the last 20 and then the first 30 again.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [&](const std::string& a, const std::string& b) { return lastAsked(a) < lastAsked(b); });
  if (waiting.size() > kMaxConnectsPerLoad) waiting.resize(kMaxConnectsPerLoad);
  ++connectLoads_;
  for (const std::string& target : waiting) {
    lastAskedLoad_[target] = connectLoads_;
    const Json::Value request = AddFriendRequest(requester, target);
    // The task holds copies and no pointer to the manager, so it may outlive it. Its result is not
    // read: a failed request comes round again because the friend is still missing.
    auto call = links_.createConnection;
    Pool().Submit(new SocialCallTask([call, request] { return call ? call(request) : -1; }));
  }
}

// A call during a running search ignores its count and returns that search's request. The pointer
// is valid only until the search ends.
const Json::Value* FriendsManager::RequestRandomFriends(uint32_t count) {
  if (pendingSearch_ != nullptr) return pendingSearch_.get();
  auto request = std::make_unique<Json::Value>(Json::objectValue);
  (*request)["accountType"] = links_.accountType ? links_.accountType() : 19;
  (*request)["name"] = searchName_;
  (*request)["limit"] = std::min(count, kMaxSearchLimit);
  (*request)["include_fields"] = searchFields_;
  pendingSearch_ = std::move(request);
  Pool().Submit(new SearchTask(this, *pendingSearch_, links_.searchUsers));
  return pendingSearch_.get();
}

// A failed search keeps the earlier finds; a successful one replaces them, with nothing if the
// answer is no array.
void FriendsManager::OnSearchDone(int32_t result, const Json::Value& users) {
  if (result == 0) {
    foundCredentials_.clear();
    foundUsers_.clear();
    if (users.isArray()) {
      for (const Json::Value& user : users) {
        // Indexing by name is valid only on an object, so other values read as null and are
        // skipped.
        const Json::Value& credential = user.isObject() ? user["credential"] : Json::Value::nullSingleton();
        if (!credential.isString() || credential.asString().empty()) continue;
        // Both vectors grow together, so an index names the same user in each.
        foundCredentials_.push_back(credential.asString());
        foundUsers_.push_back(user);
      }
    }
  }
  pendingSearch_.reset();
}

std::string FriendsManager::GetFriendsIds() {
  std::string ids;
  if (links_.friends == nullptr) return ids;
  for (const std::string& id : links_.friends->GetIds()) ids += (ids.empty() ? "" : ",") + id;
  return ids;
}

void FriendsManager::DeleteFriend(const std::string& credential) {
  isDeletingAFriend_ = true;
  Json::Value request(Json::objectValue);
  request["accountType"] = links_.accountType ? links_.accountType() : 19;
  request["target_credential"] = credential;
  request["connection_type"] = 0;
  auto call = links_.deleteConnection;
  Pool().Submit(new SocialCallTask([call, request] { return call ? call(request) : -1; },
                                   MakeCallback(this, &FriendsManager::OnDeleteResult)));
}

// The flag clears on failure too. After a success the list is unloaded first so that Load fetches
// it afresh.
void FriendsManager::OnDeleteResult(int32_t result) {
  isDeletingAFriend_ = false;
  if (result == 0 && links_.friends != nullptr) {
    links_.friends->Unload();
    links_.friends->Load();
  }
}

void FriendsManager::RemoveAllFriends() {
  // Cleared before the early return, so a later AddFriendsTo cannot re-create friends of a former
  // move.
  movedFriends_.clear();
  if (links_.friends == nullptr || !links_.deleteConnection) return;
  for (const std::string& credential : links_.friends->GetIds()) {
    Json::Value request(Json::objectValue);
    request["accountType"] = links_.accountType ? links_.accountType() : 19;
    request["target_credential"] = credential;
    request["connection_type"] = 0;
    links_.deleteConnection(request);
    movedFriends_.push_back(credential);
  }
}

// The list is kept after use, so RestoreRemovedFriends can go through the same friends when a move
// fails.
void FriendsManager::AddFriendsTo(const std::string& requesterCredential) {
  if (!links_.createConnection) return;
  for (const std::string& credential : movedFriends_) links_.createConnection(AddFriendRequest(requesterCredential, credential));
}

}  // namespace kovo::online
