/*
 * Passes calls to the social-network interface and turns its finished requests into events for the
 * registered listeners. Update takes one finished request, stores its result, dispatches the event
 * and then removes it. Posts wait in a queue where only the head is worked on: it may need a login
 * or the player's name, is then sent, and its answer starts the next post. User-data calls are
 * split into batches and counted per network until the last batch is answered. A listener may
 * destroy the bridge, so code that uses members after a dispatch first checks that it still lives.
 */
#include "social_framework/sns_manager.h"

#include <algorithm>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "social_framework/game_center_helper.h"

namespace socialframework {

using sociallib::ClientSNSInterface;
using sociallib::SNSRequestState;

namespace {

// Bounds the placeholder indexes StartPost tries; indexes without a registered placeholder are
// skipped.
constexpr int32_t kPlaceholderSlots = 8;
constexpr int32_t kPlayerPlaceholder = 0;
// Used by SendMsg alone and filled with the user id, unlike the "{player}" of posts, which takes
// the name.
constexpr char kMessagePlayerMarker[] = "%player%";
// The device password of the anonymous account.
constexpr int32_t kCredentialPassword = 1;

// The most ids one user-data request carries. Seven ids make 7 requests on Sina Weibo, 3 on the
// test network (3, 3 and 1) and 1 elsewhere.
size_t BatchSizeOf(int32_t network) {
  switch (network) {
    case sociallib::CLIENT_SNS_SINA_WEIBO: return 1;
    case sociallib::CLIENT_SNS_TEST: return 3;
    default: return 50;
  }
}

// The request types whose answer ends the head of the post queue. A type SendPost can cause must
// be listed here, or its answer would not advance the queue.
bool IsPostRequest(int32_t type) {
  return type == sociallib::SNS_REQUEST_TYPE_POST_TO_WALL ||
         type == sociallib::SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG ||
         type == sociallib::SNS_REQUEST_TYPE_POST_TO_FRIENDS_WALL || type == sociallib::SNS_REQUEST_TYPE_GAME_REQUEST;
}

// A post of another kind would have no request to send, so nothing would ever end it and every later post would
// wait behind it: it is refused as a network without posts is.
bool IsKnownPostKind(int32_t kind) { return kind == SNSPost::kWallPost || kind == SNSPost::kGameRequest; }

// The friends filter: after the parameter count and the value's tag.
int32_t ReadFriendsFilter(SNSRequestState& request) {
  request.beginReadParams();
  request.readIntParam();
  return request.readIntParam();
}

// The friends event of a filter, or 0 for a filter without one.
int32_t FriendsEventOf(int32_t filter) {
  switch (filter) {
    case 0: return SNS_GET_PLAYING_FRIENDS_UID_LIST;
    case 1: return SNS_GET_NONPLAYING_FRIENDS_UID_LIST;
    case 2: return SNS_GET_FRIENDS_UID_LIST;
    default: return 0;
  }
}

}  // namespace

SNSManager* SNSManager::s_instance = nullptr;

SNSManager::SNSManager() {
  m_placeholders[kPlayerPlaceholder] = "{player}";
  s_instance = this;
}

SNSManager::~SNSManager() {
  m_networkData.clear();
  m_posts.clear();
  m_userDataCalls.clear();
  // Cleared only if it still points here, so that a bridge made later stays registered.
  if (s_instance == this) s_instance = nullptr;
}

ClientSNSInterface* SNSManager::Interface() { return ClientSNSInterface::getInstance(); }

void SNSManager::RegisterEventListener(int32_t event, int32_t network, Callback callback, void* userData) {
  // One number carries both event and network. Network 0 leaves the event as it is, and that plain
  // number is fired by Dispatch for every network.
  m_listeners.RegisterEventListener(event + kNetworkStride * network, callback, userData);
}

// Tells the listeners of the plain event first, then those of this network. False means a listener
// destroyed the bridge, and the caller must then return without touching a member.
bool SNSManager::Dispatch(int32_t event, int32_t success, int32_t network) {
  // The shared copy keeps the flag readable after the bridge that made it is gone.
  const std::shared_ptr<const bool> alive = m_listeners.GetAliveFlag();
  m_listeners.DispatchEvent(event, success, network);
  if (!*alive) return false;
  m_listeners.DispatchEvent(event + kNetworkStride * network, success, network);
  return *alive;
}

SNSNetworkData* SNSManager::GetNetworkData(int32_t network) {
  // Made on first use, so the result is never null. The data lives on the heap, so the pointer
  // stays valid while entries for other networks are added.
  std::unique_ptr<SNSNetworkData>& data = m_networkData[network];
  if (data == nullptr) data = std::make_unique<SNSNetworkData>();
  return data.get();
}

void SNSManager::Update() {
  ClientSNSInterface* sns = Interface();
  if (sns->processRequests() != 1) return;
  SNSRequestState* request = sns->getCurrentActiveRequestState();
  if (request == nullptr) return;
  // The request is removed even when a listener destroyed the bridge.
  if (request->m_status == SNSRequestState::kStatusFailed) {
    HandleFailure(*request);
  } else {
    HandleSuccess(*request);
  }
  // Removed last, because the handlers still read the request and the interface's results.
  sns->popFinishedRequest();
}

void SNSManager::HandleFailure(SNSRequestState& request) {
  const int32_t network = request.m_sns;
  switch (request.m_requestType) {
    case sociallib::SNS_REQUEST_TYPE_UID: Dispatch(SNS_GET_UID, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_AVATAR: Dispatch(SNS_AVATAR_URL, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_USER_NAMES: Dispatch(SNS_GET_USER_NAMES, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_LOGOUT: Dispatch(SNS_LOGGED_OUT, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_HAS_PERMISSION: Dispatch(SNS_HAS_PERMISSION, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_INIT: Dispatch(SNS_INIT, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_SEND_MESSAGE_TO: Dispatch(SNS_MESSAGE_SENT, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT: Dispatch(SNS_POST_ACHIEVEMENT, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS: Dispatch(SNS_GET_USER_ACHIEVEMENTS, 0, network); return;
    case sociallib::SNS_REQUEST_TYPE_NAME:
      // A post waiting for the player's name would otherwise wait for ever.
      if (!Dispatch(SNS_GET_USER_NAME, 0, network)) return;
      // Ends the head post only if it belongs to this network and still lacks a value; other posts
      // do not depend on this name.
      if (HeadPostWaitsOn(network) && !m_posts.front().pendingPlaceholders.empty()) AdvancePostQueue(false);
      return;
    case sociallib::SNS_REQUEST_TYPE_LOGIN:
      // Set before the dispatch, so that a listener can tell a login the user cancelled from one
      // that failed.
      GetNetworkData(network)->SetFlag(SNSNetworkData::kFlagLoginCancelled, request.m_cancelledByUser);
      if (!Dispatch(SNS_LOGGED_IN, 0, network)) return;
      if (HeadPostWaitsOn(network) && m_posts.front().waitingForLogin) AdvancePostQueue(false);
      return;
    case sociallib::SNS_REQUEST_TYPE_FRIENDS: {
      const int32_t filter = ReadFriendsFilter(request);
      // GetFriends asks Game Center with filter 2 whatever the caller wanted, so the filter cannot
      // choose the event here.
      if (network == sociallib::CLIENT_SNS_GAME_CENTER) {
        Dispatch(SNS_GET_PLAYING_FRIENDS_UID_LIST, 0, network);
      } else if (const int32_t event = FriendsEventOf(filter)) {
        Dispatch(event, 0, network);
      }
      return;
    }
    case sociallib::SNS_REQUEST_TYPE_USER_DATA:
      FinishUserDataBatch(network, false, nullptr);
      return;
    default:
      if (IsPostRequest(request.m_requestType)) AdvancePostQueue(false);
      return;
  }
}

void SNSManager::HandleSuccess(SNSRequestState& request) {
  ClientSNSInterface* sns = Interface();
  const int32_t network = request.m_sns;
  SNSNetworkData* data = GetNetworkData(network);
  switch (request.m_requestType) {
    case sociallib::SNS_REQUEST_TYPE_UID:
      // Stored before the dispatch, so that listeners find the id in the network's data.
      data->SetText(SNSNetworkData::kTextUserId, sns->getUidResult());
      Dispatch(SNS_GET_UID, 1, network);
      return;
    case sociallib::SNS_REQUEST_TYPE_FRIENDS: {
      const int32_t filter = ReadFriendsFilter(request);
      // Filter 1 fills the list of friends who do not play; every other filter fills the friends
      // list.
      data->SetIdList(filter == 1 ? SNSNetworkData::kIdsNotPlaying : SNSNetworkData::kIdsFriends,
                      request.m_resultStrings);
      if (network == sociallib::CLIENT_SNS_GAME_CENTER) {
        // One Game Center answer serves both friends events. The second is sent only if the bridge
        // outlived the first.
        if (Dispatch(SNS_GET_PLAYING_FRIENDS_UID_LIST, 1, network)) {
          Dispatch(SNS_GET_NONPLAYING_FRIENDS_UID_LIST, 1, network);
        }
      } else if (const int32_t event = FriendsEventOf(filter)) {
        Dispatch(event, 1, network);
      }
      return;
    }
    case sociallib::SNS_REQUEST_TYPE_USER_DATA: {
      const std::map<std::string, sociallib::SNSUserData> users = sns->getUserDataResult();
      FinishUserDataBatch(network, true, &users);
      return;
    }
    case sociallib::SNS_REQUEST_TYPE_USER_NAMES:
      data->MergeNames(SNSNetworkData::kNamesUsers, sns->getUserNamesResult());
      Dispatch(SNS_GET_USER_NAMES, 1, network);
      return;
    case sociallib::SNS_REQUEST_TYPE_NAME: {
      if (!Dispatch(SNS_GET_USER_NAME, 1, network)) return;
      const std::string name = sns->getNameResult();
      GetNetworkData(network)->SetText(SNSNetworkData::kTextName, name);
      // Only a post of this network takes this network's name.
      if (!HeadPostWaitsOn(network)) return;
      SNSPost& post = m_posts.front();
      FillPlaceholder(post, kPlayerPlaceholder, name);
      if (post.pendingPlaceholders.empty()) {
        // If the post also waits for a login it is not sent yet: the login's answer starts it
        // again, with the name already filled in.
        if (!post.waitingForLogin) SendPost(post);
      } else if (post.pendingPlaceholders.count(kPlayerPlaceholder) != 0 &&
                 !HasQueuedRequest(network, sociallib::SNS_REQUEST_TYPE_NAME)) {
        sns->getName(network);
      }
      return;
    }
    case sociallib::SNS_REQUEST_TYPE_AVATAR: Dispatch(SNS_AVATAR_URL, 1, network); return;
    case sociallib::SNS_REQUEST_TYPE_LOGIN:
      if (!Dispatch(SNS_LOGGED_IN, 1, network)) return;
      // A post held for this login goes on now.
      if (HeadPostWaitsOn(network) && m_posts.front().waitingForLogin) {
        // Cleared first, because StartPost only ever sets this flag and would otherwise hold the
        // post back again.
        m_posts.front().waitingForLogin = false;
        StartPost();
      }
      return;
    case sociallib::SNS_REQUEST_TYPE_INIT: Dispatch(SNS_INIT, 1, network); return;
    case sociallib::SNS_REQUEST_TYPE_SEND_MESSAGE_TO: Dispatch(SNS_MESSAGE_SENT, 1, network); return;
    case sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT: Dispatch(SNS_POST_ACHIEVEMENT, 1, network); return;
    case sociallib::SNS_REQUEST_TYPE_LOGOUT:
      // Erased before the listeners hear of the logout, so none of them finds the old id.
      data->EraseText(SNSNetworkData::kTextUserId);
      Dispatch(SNS_LOGGED_OUT, 1, network);
      return;
    case sociallib::SNS_REQUEST_TYPE_HAS_PERMISSION:
      data->SetFlag(SNSNetworkData::kFlagPermission, sns->getPermissionResult());
      Dispatch(SNS_HAS_PERMISSION, 1, network);
      return;
    case sociallib::SNS_REQUEST_TYPE_GET_USER_ACHIEVEMENTS:
      data->SetAchievements(SNSNetworkData::kAchievementsUser, sns->getAchievementsResult());
      Dispatch(SNS_GET_USER_ACHIEVEMENTS, 1, network);
      return;
    default:
      if (IsPostRequest(request.m_requestType)) AdvancePostQueue(true);
      return;
  }
}

// Merges each batch as it arrives but sends the event only with the last one. A call of 120 ids in
// batches of 50 starts with 3 remaining, and its first two answers just count down.
void SNSManager::FinishUserDataBatch(int32_t network, bool success,
                                     const std::map<std::string, sociallib::SNSUserData>* users) {
  if (success && users != nullptr) GetNetworkData(network)->MergeUserData(*users);
  std::deque<UserDataCall>& calls = m_userDataCalls[network];
  // An answer that no counted call waits for still has its data merged, but no event is sent.
  if (calls.empty()) return;
  // Each answer is counted against the oldest call, so this relies on answers coming in the order
  // of the requests.
  if (--calls.front().remaining > 0) return;
  const int32_t call = calls.front().call;
  // Taken off before the dispatch, as a listener may call GetUserData and add to the same queue.
  calls.pop_front();
  // Dispatches can nest: a listener that calls GetUserData without ids completes that call inside
  // this one. The outer number is put back afterwards, unless the bridge is gone.
  const int32_t outer = m_completingUserDataCall;
  m_completingUserDataCall = call;
  const std::shared_ptr<const bool> alive = m_listeners.GetAliveFlag();
  Dispatch(SNS_GET_USER_DATA_ALL, success ? 1 : 0, network);
  if (*alive) m_completingUserDataCall = outer;
}

void SNSManager::InitSNS(int32_t network) {
  ClientSNSInterface* sns = Interface();
  if (!sns->isSnsInitialized(network)) sns->initSNS(network);
  // Asked again because the network may be ready at once, or may have been before. Otherwise the
  // event comes from Update when the init request is answered.
  if (sns->isSnsInitialized(network)) Dispatch(SNS_INIT, 1, network);
}

bool SNSManager::IsInitialized(int32_t network) { return Interface()->isSnsInitialized(network); }

int SNSManager::IsLoggedIn(int32_t network) {
  // This network stands for the anonymous account and counts as logged in without asking the
  // interface.
  if (network == sociallib::CLIENT_SNS_EMPTY) return 1;
  return Interface()->isLoggedIn(network) ? 1 : 0;
}

void SNSManager::Login(int32_t network) {
  Interface()->login(network);
  Interface()->getName(network);
}

void SNSManager::Logout(int32_t network) {
  if (IsLoggedIn(network) != 0) Interface()->logout(network);
  // Dropped without waiting for the answer, so that RequestUid no longer replies with the old id.
  GetNetworkData(network)->EraseText(SNSNetworkData::kTextUserId);
}

// A stored id is answered at once without a request. For an unsupported network nothing happens
// and no event is sent.
void SNSManager::RequestUid(int32_t network) {
  ClientSNSInterface* sns = Interface();
  if (!sns->isSnsSupported(network)) return;
  if (GetNetworkData(network)->HasText(SNSNetworkData::kTextUserId)) {
    Dispatch(SNS_GET_UID, 1, network);
    return;
  }
  // The login is asked for before the id, which needs it.
  if (network != sociallib::CLIENT_SNS_EMPTY && !sns->isLoggedIn(network)) sns->login(network);
  sns->getUid(network);
}

std::string SNSManager::GetAccessToken(int32_t network) {
  if (network == sociallib::CLIENT_SNS_EMPTY) {
    std::string password;
    // Without an initialized client the answer is an empty string, as it is further down for a
    // network that is unsupported or logged out.
    if (!ostrum::Ostrum::IsInitialized()) return password;
    ostrum::Ostrum::GetInstance()->GetCredentialDetails(ostrum::BaseServiceManager::kAnonymous, kCredentialPassword,
                                                        password);
    return password;
  }
  ClientSNSInterface* sns = Interface();
  if (!sns->isSnsSupported(network) || !sns->isLoggedIn(network)) return std::string();
  return sns->getAccessToken(network);
}

void SNSManager::GetFriends(int32_t network, int32_t filter) {
  if (network == sociallib::CLIENT_SNS_GAME_CENTER) {
    // Game Center lists all its friends; filter 0 asks for them, other filters for nothing.
    if (filter == 0) Interface()->getFriends(network, 2, {});
    return;
  }
  Interface()->getFriends(network, filter, {});
}

// Returns the number of requests made, 0 for no ids. Calls are numbered from 1 for each network,
// and while the event is dispatched m_completingUserDataCall holds the number of the call that
// ended.
int SNSManager::GetUserData(int32_t network, const std::vector<std::string>& ids, int32_t option) {
  const int32_t call = ++m_lastUserDataCall[network];
  if (ids.empty()) {
    // Nothing to ask: the call is complete at once, and no later answer is counted against it.
    const int32_t outer = m_completingUserDataCall;
    m_completingUserDataCall = call;
    const std::shared_ptr<const bool> alive = m_listeners.GetAliveFlag();
    Dispatch(SNS_GET_USER_DATA_ALL, 1, network);
    if (*alive) m_completingUserDataCall = outer;
    return 0;
  }
  const size_t batchSize = BatchSizeOf(network);
  int32_t batches = 0;
  for (size_t first = 0; first < ids.size(); first += batchSize) {
    // The last batch takes what is left: 120 ids in batches of 50 give the ranges 0 to 50, 50 to
    // 100 and 100 to 120.
    const size_t last = std::min(ids.size(), first + batchSize);
    Interface()->getUserData(network, std::vector<std::string>(ids.begin() + first, ids.begin() + last), option != 0);
    ++batches;
  }
  // Adding the call after its requests is early enough, since batches are counted down only from
  // Update.
  m_userDataCalls[network].push_back(UserDataCall{call, batches});
  return batches;
}

int32_t SNSManager::GetLastUserDataCall(int32_t network) const {
  // Uses find so that asking does not create an entry; 0 means no call was made yet.
  const auto found = m_lastUserDataCall.find(network);
  return found != m_lastUserDataCall.end() ? found->second : 0;
}

int SNSManager::IsRequestPending() { return Interface()->isRequestQueueEmpty() ? 0 : 1; }

void SNSManager::PostAchievement(int32_t network, int32_t achievementId) {
  Interface()->gotAchievement(network, std::to_string(achievementId));
}

void SNSManager::PostScore(int32_t network, int32_t score, const std::string& category) {
  // Scores go to Game Center alone, through the framework's own Game Center helper.
  if (network != sociallib::CLIENT_SNS_GAME_CENTER) {
    Dispatch(SNS_POST_SCORE, 0, network);
    return;
  }
  GameCenterCallback::submitScore(category, int64_t(score), &SNSManager::OnScoreSubmitted, this);
}

void SNSManager::OnScoreSubmitted(bool success, void* bridge) {
  // The score's answer may come after the bridge is gone. The pointer is only compared with the
  // current instance, and used only if they match.
  if (bridge == nullptr || bridge != s_instance) return;
  static_cast<SNSManager*>(bridge)->Dispatch(SNS_POST_SCORE, success ? 1 : 0, sociallib::CLIENT_SNS_GAME_CENTER);
}

void SNSManager::PostToWall(int32_t network, const std::string& message, const std::string& link,
                            const std::string& name, const std::string& description, const std::string& picture,
                            const std::string& actionName, const std::string& caption, const std::string& friendId,
                            int32_t kind) {
  // A refused post never enters the queue; its failure is told at once.
  if (!Interface()->isSnsSupported(network) || !IsKnownPostKind(kind)) {
    Dispatch(SNS_POST_TO_WALL, 0, kPostEventNetwork);
    return;
  }
  GetNetworkData(network);
  SNSPost post;
  post.network = network;
  post.message = message;
  post.name = name;
  post.link = link;
  post.description = description;
  post.picture = picture;
  post.friendId = friendId;
  post.actionName = actionName;
  post.caption = caption;
  post.kind = kind;
  m_posts.push_back(std::move(post));
  // A post behind another waits for its turn: starting the head again would send it twice.
  if (m_posts.size() == 1) StartPost();
}

void SNSManager::Share(int32_t network, const std::string& message, const std::string& link, const std::string& name,
                       const std::string& description, const std::string& picture,
                       const std::vector<std::string>& recipients, int32_t kind) {
  if (!Interface()->isSnsSupported(network) || !IsKnownPostKind(kind)) {
    Dispatch(SNS_POST_TO_WALL, 0, kPostEventNetwork);
    return;
  }
  GetNetworkData(network);
  SNSPost post;
  post.network = network;
  post.message = message;
  post.name = name;
  post.link = link;
  post.description = description;
  post.picture = picture;
  post.recipients = recipients;
  post.kind = kind;
  m_posts.push_back(std::move(post));
  // A post behind another waits for its turn: starting the head again would send it twice.
  if (m_posts.size() == 1) StartPost();
}

void SNSManager::SendMsg(int32_t network, const std::string& message, const std::vector<std::string>& recipients,
                         const std::string& subject, int32_t option) {
  std::string userId;
  GetNetworkData(network)->GetText(SNSNetworkData::kTextUserId, userId);
  Interface()->sendMessageTo(network, ReplaceAll(message, kMessagePlayerMarker, userId), recipients,
                             ReplaceAll(subject, kMessagePlayerMarker, userId), false, option);
}

std::string SNSManager::ReplaceAll(const std::string& text, const std::string& placeholder, const std::string& value) {
  // An empty placeholder would be found at every position, and the loop would never end.
  if (placeholder.empty()) return text;
  std::string result = text;
  size_t position = result.find(placeholder);
  while (position != std::string::npos) {
    result = result.substr(0, position) + value + result.substr(position + placeholder.size());
    // Goes on behind the inserted value, so a value that contains the placeholder is not replaced
    // again. A player named "x{player}" would otherwise keep the loop running for ever.
    position = result.find(placeholder, position + value.size());
  }
  return result;
}

bool SNSManager::HeadPostWaitsOn(int32_t network) const { return !m_posts.empty() && m_posts.front().network == network; }

bool SNSManager::HasQueuedRequest(int32_t network, int32_t type) {
  const std::list<SNSRequestState*>& requests = Interface()->getRequests();
  return std::any_of(requests.begin(), requests.end(), [&](const SNSRequestState* request) {
    // Discarded and finished requests do not count. The request being handled is still in the list
    // at that time, but its answer is already in, so it must not pass for a waiting one.
    return !request->m_discarded && request->m_sns == network && request->m_requestType == type &&
           (request->m_status == SNSRequestState::kStatusQueued || request->m_status == SNSRequestState::kStatusRunning);
  });
}

void SNSManager::FillPlaceholder(SNSPost& post, int32_t index, const std::string& value) {
  const auto placeholder = m_placeholders.find(index);
  if (placeholder == m_placeholders.end()) return;
  // These must be the same four texts StartPost searches: one searched there but not filled here
  // would be sent with its placeholder.
  for (std::string* text : {&post.message, &post.name, &post.description, &post.link}) {
    *text = ReplaceAll(*text, placeholder->second, value);
  }
  post.pendingPlaceholders.erase(index);
}

// Prepares the head post and sends it if nothing is missing. It runs again for the same post after
// a login, so it looks for placeholders anew and leaves the post in the queue.
void SNSManager::StartPost() {
  if (m_posts.empty()) return;
  ClientSNSInterface* sns = Interface();
  SNSPost& post = m_posts.front();
  SNSNetworkData* data = GetNetworkData(post.network);
  for (int32_t index = 0; index < kPlaceholderSlots; ++index) {
    const auto placeholder = m_placeholders.find(index);
    if (placeholder == m_placeholders.end()) continue;
    const std::string* texts[] = {&post.message, &post.description, &post.name, &post.link};
    const bool present = std::any_of(std::begin(texts), std::end(texts), [&](const std::string* text) {
      return text->find(placeholder->second) != std::string::npos;
    });
    if (!present) continue;
    std::string value;
    // The placeholder's index is also the index of the text in the network's data. A value already
    // known is filled in now, another is noted as pending.
    if (data->GetText(index, value)) {
      FillPlaceholder(post, index, value);
    } else {
      post.pendingPlaceholders.insert(index);
    }
  }
  // Does not return yet, so that a missing name is asked for in the same pass as the login.
  if (!sns->isLoggedIn(post.network)) {
    // One LOGIN for the network is enough; the post waits for its answer.
    if (sns->findLoginRequestState(post.network) == nullptr) sns->login(post.network);
    post.waitingForLogin = true;
  }
  if (!post.pendingPlaceholders.empty()) {
    // Login asks for the name too, so a name request may already be waiting; a second one is not
    // added.
    if (post.pendingPlaceholders.count(kPlayerPlaceholder) != 0 &&
        !HasQueuedRequest(post.network, sociallib::SNS_REQUEST_TYPE_NAME)) {
      sns->getName(post.network);
    }
    // Nothing may follow this dispatch, as a listener can destroy the bridge and with it the queue
    // that post refers to.
    Dispatch(SNS_POST_TO_WALL, 0, kPostEventNetwork);
    return;
  }
  if (post.waitingForLogin) {
    Dispatch(SNS_POST_TO_WALL, 0, kPostEventNetwork);
    return;
  }
  SendPost(post);
}

// The post stays at the head after sending. Its answer reaches AdvancePostQueue, which removes it
// and starts the next.
void SNSManager::SendPost(SNSPost& post) {
  ClientSNSInterface* sns = Interface();
  post.waitingForLogin = false;
  if (post.kind == SNSPost::kWallPost && post.friendId.empty()) {
    sns->postMessageToWall(post.network, post.message, post.link, post.name, post.picture, post.description,
                           post.actionName, post.caption);
  } else if (post.kind == SNSPost::kWallPost) {
    sns->postMessageToFriendsWall(post.network, post.friendId, post.message, post.link, post.name, post.picture,
                                  post.description, std::string());
  } else if (post.kind == SNSPost::kGameRequest) {
    // A game request carries the description as its text, not the message.
    sns->sendGameRequestToFriends(post.network, post.recipients, post.description, std::string());
  }
}

// Removes the post that ended and starts the next one, if there is one. The event here is sent
// only when no post is left, with the outcome of the one that just ended.
void SNSManager::AdvancePostQueue(bool success) {
  if (!m_posts.empty()) {
    m_posts.pop_front();
    if (!m_posts.empty()) {
      StartPost();
      return;
    }
  }
  Dispatch(SNS_POST_TO_WALL, success ? 1 : 0, kPostEventNetwork);
}

}  // namespace socialframework
