/*
 * Posts the player's progress one item at a time, where the answer to one post starts the next.
 * DoSave calls Step, Step sends a post, and OnPosted brings the result back to Step until the list
 * is empty and SetSaveResult ends the save. Achievements and scores travel through the SNSManager
 * bridge, activities through a download channel. The score has no list, so its single answer ends
 * the save directly.
 */
#include "social_framework/network_posts.h"

#include <cctype>
#include <utility>

#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/download_service.h"
#include "social_framework/framework.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace socialframework {

namespace {

constexpr char kPlainScheme[] = "http:";
constexpr char kSecureScheme[] = "https:";
constexpr int32_t kStatusOk = 200;

// One static string behind both the setter and the getter, constructed at first use.
std::string& GraphApiUrl() {
  static std::string url = "https://graph.facebook.com/";
  return url;
}

int32_t NetworkOf(const UserSNS* owner) { return owner != nullptr ? owner->GetNetwork() : 0; }

}  // namespace

// For example "a b-1" becomes "a%20b%2d1": the space is byte 0x20 and the hyphen, which is not in
// the kept set, is 0x2d.
std::string UrlEncodeGraphValue(const std::string& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // A plain char may be negative, which isalnum does not accept and which would give a negative
    // index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte < 0x80 && std::isalnum(byte)) || c == '\'' || c == '(' || c == ')' || c == '*' ||
                      c == '!' || c == '~';
    if (kept) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  return out;
}

void SetGraphApiUrl(const std::string& url) {
  // Request paths such as "me/scores" are appended directly, so a missing final slash is added
  // here. An empty address stays empty.
  GraphApiUrl() = url.empty() || url.back() == '/' ? url : url + "/";
}

const std::string& GetGraphApiUrl() { return GraphApiUrl(); }

// ---- Achievements

Achievements::Achievements(UserSNS* owner) : Storable(owner, "achievements"), m_network(NetworkOf(owner)) {}

// The bridge was given this object as listener data, so it must forget the pointer before the
// object goes.
Achievements::~Achievements() {
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
}

// A value added while a save is running is posted by that same save, because Step keeps taking
// from the list until it is empty.
void Achievements::Add(int32_t value) {
  m_pending.push_back(value);
  MarkUnsaved();
}

void Achievements::DoSave() {
  m_allSucceeded = true;
  m_hasCurrent = false;
  // No post is current yet, so this call records no result and just starts the first one.
  Step(true);
}

// Settles the answered post, then starts the next or ends the save. With 1, 2, 3 waiting, 3 is
// posted first; if 3 and 1 fail, the failed list is 3, 1 and the waiting list becomes 1, 3, so the
// next save starts with 3 again.
void Achievements::Step(bool succeeded) {
  if (!succeeded && m_hasCurrent) m_failed.push_back(m_current);
  m_hasCurrent = false;
  m_allSucceeded = m_allSucceeded && succeeded;
  SNSManager* bridge = SNSManager::GetInstance();
  if (m_pending.empty() || bridge == nullptr) {
    // Without the bridge the save stops early, and values still waiting make it a failure even if
    // every post so far succeeded.
    const bool success = m_allSucceeded && m_pending.empty();
    // What failed goes back where it was taken from (the back), the earliest failure last.
    m_pending.insert(m_pending.end(), m_failed.rbegin(), m_failed.rend());
    m_failed.clear();
    // This sends EVENT_SAVED, so both lists are settled first and a listener calling GetPending
    // sees what really remains.
    SetSaveResult(success, success ? "" : kSaveFailed);
    return;
  }
  m_current = m_pending.back();
  m_pending.pop_back();
  m_hasCurrent = true;
  // Registered before posting, so an answer that arrives during the post call still finds its
  // listener.
  bridge->RegisterEventListener(SNS_POST_ACHIEVEMENT, m_network, &Achievements::OnPosted, this);
  bridge->PostAchievement(m_network, m_current);
}

int32_t Achievements::OnPosted(void* self, int32_t success, int32_t) {
  static_cast<Achievements*>(self)->Step(success != 0);
  return 1;
}

// Nothing is fetched, so the load finishes within the call. The status is set before the event so
// that listeners already find the object loaded.
void Achievements::DoLoadStorable() {
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void Achievements::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- Activity

Activity::Activity(UserSNS* owner) : Storable(owner, "activity") {}

Activity::~Activity() { DropTask(); }

// Runs on destruction and before each new post, so m_task refers to one post at most.
void Activity::DropTask() {
  if (m_task == nullptr) return;
  // A post in flight is cancelled and told nothing: its answer would reach a dead object.
  if (DownloadService* service = DownloadService::GetInstance(); service != nullptr && m_task->GetChannel()) {
    service->Cancel(m_task, 0);
    service->Detach(m_task);
  }
  ReleaseTask(m_task);
  m_task = nullptr;
}

void Activity::Add(const std::string& action, const std::string& property, const std::string& object) {
  m_pending.push_back(Action{action, property, object});
  MarkUnsaved();
}

void Activity::DoSave() {
  m_allSucceeded = true;
  m_hasCurrent = false;
  Step(true);
}

// Works like the achievements' Step but takes from the front: with A, B, C waiting and A and C
// failing, the list ends as A, C.
void Activity::Step(bool succeeded) {
  if (!succeeded && m_hasCurrent) m_failed.push_back(m_current);
  m_hasCurrent = false;
  m_allSucceeded = m_allSucceeded && succeeded;
  if (m_pending.empty()) {
    // What failed goes back to the front, in its order.
    m_pending.insert(m_pending.begin(), m_failed.begin(), m_failed.end());
    m_failed.clear();
    SetSaveResult(m_allSucceeded, m_allSucceeded ? "" : kSaveFailed);
    return;
  }
  m_current = m_pending.front();
  m_pending.pop_front();
  m_hasCurrent = true;
  PostAction(m_current);
}

// An action "scores" with property "score" and object "120" gives an address ending in "me/scores"
// and a body starting "score=120&access_token=".
void Activity::MakeGraphRequest(const Action& action, const std::string& token, std::string& url,
                                std::string& body) {
  std::string portal = Framework::GetGamePortalUrl();
  // The size less one leaves out the terminating zero, so five characters are compared. A portal
  // that is already https has an "s" in fifth place and stays unchanged.
  if (portal.compare(0, sizeof kPlainScheme - 1, kPlainScheme) == 0) {
    portal = kSecureScheme + portal.substr(sizeof kPlainScheme - 1);
  }
  const std::string objectUrl = portal + "public/" + action.object;
  std::string value;
  if (action.action == "achievement") {
    url = GetGraphApiUrl() + "me/achievements";
    value = objectUrl;
  } else if (action.action == "scores") {
    url = GetGraphApiUrl() + "me/scores";
    // A score is sent as the number itself, whereas the other actions send the address of an
    // object under the portal.
    value = action.object;
  } else {
    // Other actions are qualified by the game's short name, as in "name:action".
    url = GetGraphApiUrl() + "me/" + Framework::GetGameShortName() + ":" + action.action;
    value = objectUrl;
  }
  body = action.property + "=" + UrlEncodeGraphValue(value) + "&access_token=" + token;
}

// Without a Facebook player the token is empty and the post is still sent.
void Activity::PostAction(const Action& action) {
  DropTask();
  UserManager* users = UserManager::GetInstance();
  UserSNS* facebook = users != nullptr ? users->FindPlayerSNS(sociallib::CLIENT_SNS_FACEBOOK) : nullptr;
  const std::string token = facebook != nullptr ? facebook->GetToken() : std::string();
  RequestDescription description;
  MakeGraphRequest(action, token, description.url, description.data);
  description.method = RequestDescription::kPost;
  description.userData = this;
  description.callback = &Activity::OnPosted;
  DownloadService* service = DownloadService::GetInstance();
  DownloadChannel* channel = service != nullptr ? service->GetChannel(kChannel) : nullptr;
  if (channel == nullptr) {
    // Without the channel no answer would ever come: the post fails at once.
    Step(false);
    return;
  }
  // Stored before queueing, because OnPosted releases and clears m_task.
  m_task = service->CreateTask(description);
  service->Enqueue(channel, m_task);
}

void Activity::OnPosted(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled) {
  auto* activity = static_cast<Activity*>(self);
  if (activity == nullptr) return;
  // An HTTP answer other than 200 counts as a failed post even when the transfer itself went
  // through.
  const bool ok = !failed && !cancelled && response.GetResponseCode() == kStatusOk;
  // The task is done; the channel lets it go after this call.
  ReleaseTask(activity->m_task);
  // Cleared before Step, which may post the next action at once; DropTask would otherwise release
  // the finished task a second time.
  activity->m_task = nullptr;
  activity->Step(ok);
}

void Activity::DoLoadStorable() {
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void Activity::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- The network score

ScoreSNS::ScoreSNS(UserSNS* owner) : Storable(owner, "score"), m_network(NetworkOf(owner)) {}

ScoreSNS::~ScoreSNS() {
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
}

// The score stays in place whatever the result, so a later save posts the current value again.
// Without the bridge the save fails at once.
void ScoreSNS::DoSave() {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr) {
    SetSaveResult(false, "");
    return;
  }
  bridge->RegisterEventListener(SNS_POST_SCORE, m_network, &ScoreSNS::OnPosted, this);
  bridge->PostScore(m_network, m_score, m_category);
}

int32_t ScoreSNS::OnPosted(void* self, int32_t success, int32_t) {
  static_cast<ScoreSNS*>(self)->SetSaveResult(success != 0, "");
  return 1;
}

void ScoreSNS::DoLoadStorable() {
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

// Only the load status changes; the score and its category survive an unload.
void ScoreSNS::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
