/*
 * Turns a score record into a counted post, saves it and tells the queue's observers how it ended.
 * Send merges the record with the board's default request, puts the post on m_queued and saves it,
 * either through the service client or, when the request has a URL, as a download task. The answer
 * callbacks set the save result and then call Finish, which moves the post to m_finished, and a
 * later Update drops that list's count. The service call and the download task each hold a count
 * of their own while they run, so a post can outlive its queue, and DetachQueue cuts the link
 * back.
 */
#include "social_framework/leaderboard_post.h"

#include <algorithm>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/leaderboard.h"
#include "social_framework/profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {
// The parameters of a request as a map of its own, so that merging leaves other copies alone.
void UnshareParameters(RequestDescription& request) {
  // The new map's first count passes to the request, in exchange for the count on the old map that
  // is released here.
  auto* own = new ParamMap;
  own->MergeMissing(*request.parameters);
  if (request.parameters->Release() == 0) delete request.parameters;
  request.parameters = own;
}

// Parameters are compared by content, not by pointer, because merged requests get maps of their
// own. The callback and user data are not compared.
bool SameRequest(const RequestDescription& a, const RequestDescription& b) {
  return a.url == b.url && a.data == b.data && a.method == b.method && a.priority == b.priority &&
         a.parameters->GetValues() == b.parameters->GetValues() && a.headers == b.headers;
}

void ReleaseMap(ParamMap*& map) {
  if (map != nullptr && map->Release() == 0) delete map;
  map = nullptr;
}
}  // namespace

// ---- The parameter record

Leaderboard_SendScoreParams::Leaderboard_SendScoreParams(const Leaderboard_SendScoreParams& other)
    : score(other.score),
      replaceIf(other.replaceIf),
      expirationDate(other.expirationDate),
      expirationDuration(other.expirationDuration),
      request(other.request),
      customAttributes(other.customAttributes) {
  // The copy shares the map rather than duplicating it, so an attribute added through one record
  // shows in the others that hold the same map.
  if (customAttributes != nullptr) customAttributes->AddRef();
}

Leaderboard_SendScoreParams& Leaderboard_SendScoreParams::operator=(const Leaderboard_SendScoreParams& other) {
  // Without this check a self-assignment would lose the map: ReleaseMap nulls the very field that
  // is read back at the end.
  if (this == &other) return *this;
  if (other.customAttributes != nullptr) other.customAttributes->AddRef();
  ReleaseMap(customAttributes);
  score = other.score;
  replaceIf = other.replaceIf;
  expirationDate = other.expirationDate;
  expirationDuration = other.expirationDuration;
  request = other.request;
  customAttributes = other.customAttributes;
  return *this;
}

Leaderboard_SendScoreParams::~Leaderboard_SendScoreParams() { ReleaseMap(customAttributes); }

void Leaderboard_SendScoreParams::AddCustomAttribute(const std::string& name, const std::string& value) {
  if (customAttributes == nullptr) customAttributes = new ParamMap;
  customAttributes->Get(name) = value;
}

bool Leaderboard_SendScoreParams::SameAs(const Leaderboard_SendScoreParams& other) const {
  return score == other.score && replaceIf == other.replaceIf && expirationDate == other.expirationDate &&
         expirationDuration == other.expirationDuration && SameRequest(request, other.request);
}

// ---- Events

LeaderboardPostEvent::LeaderboardPostEvent(int32_t kind, LeaderboardPoster* post) : kind(kind), post(post) {
  if (post != nullptr) post->AddRef();
}

LeaderboardPostEvent::~LeaderboardPostEvent() {
  if (post != nullptr) post->Release();
}

// ---- One post

LeaderboardPoster::LeaderboardPoster(LeaderboardPostQueue* queue, const Leaderboard_SendScoreParams& params)
    : Storable(queue->GetOwner(), "leaderboard_poster"), m_queue(queue), m_params(params) {}

LeaderboardPoster::~LeaderboardPoster() {
  // The pending record is freed by its callback, not here; with no owner in it, OnServiceAnswer
  // deletes the record and touches no post.
  if (m_pending != nullptr) m_pending->owner = nullptr;
  ReleaseDownload();
}

int32_t LeaderboardPoster::Release() {
  const int32_t count = --m_references;
  if (count == 0) delete this;
  return count;
}

void LeaderboardPoster::ReleaseDownload() {
  StopTask();
  if (m_download == nullptr) return;
  if (m_download->Release() == 0) delete m_download;
  m_download = nullptr;
}

// Clearing the flag makes a second call return false, so the count held for the task is released
// once. It also makes OnRequestAnswer ignore an answer that still arrives.
bool LeaderboardPoster::StopTask() {
  DownloadService* service = DownloadService::GetInstance();
  if (m_download != nullptr && service != nullptr && m_download->GetChannel() != nullptr) {
    service->Cancel(m_download, 0);
  }
  const bool wasRunning = m_taskRunning;
  m_taskRunning = false;
  return wasRunning;
}

// The caller must hold a count of its own, since Release here drops the task's. A service call
// cannot be stopped this way; its count stays until OnServiceAnswer finds no queue and releases
// it.
void LeaderboardPoster::DetachQueue() {
  m_queue = nullptr;
  if (StopTask()) Release();
}

void LeaderboardPoster::DoSave() {
  if (IsRequestPost()) {
    SaveAsRequest();
  } else {
    SaveOnService();
  }
}

// Without a player the post goes out under the anonymous account type, and without a profile the
// display name is "_". An empty replaceIf follows the board's order: "lower" when ascending, where
// a smaller score is better, else "higher".
void LeaderboardPoster::SaveOnService() {
  UserManager* users = UserManager::GetInstance();
  UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  const int32_t accountType = player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
  const ProfileMaravel* profile = player != nullptr ? player->GetProfileMaravel() : nullptr;
  const std::string displayName = profile != nullptr ? profile->GetName() : "_";
  Leaderboard* board = m_queue->GetOwner();
  std::string replaceIf = m_params.replaceIf;
  if (replaceIf.empty()) replaceIf = board->IsAscendent() ? "lower" : "higher";
  ostrum::Ostrum_Dunmere* dunmere = Framework::GetDunmere();
  auto* pending = new PendingPost{this, {}};
  // The attributes are copied into the pending record because the client gets a pointer to them,
  // which must stay valid after this method returns.
  if (m_params.customAttributes != nullptr) pending->extra = m_params.customAttributes->GetValues();
  const ostrum::ExtraFields* extra = m_params.customAttributes != nullptr ? &pending->extra : nullptr;
  m_pending = pending;
  AddRef();  // held for the pending call
  ostrum::Callback callback = &LeaderboardPoster::OnServiceAnswer;
  void* userData = pending;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  const int32_t queued =
      dunmere != nullptr
          ? dunmere->PostEntry(accountType, board->GetName(), displayName, m_params.score, board->IsAscendent(),
                               replaceIf, m_params.expirationDate, m_params.expirationDuration, extra, true, callback,
                               userData)
          : ostrum::kErrorNotInitialized;
  // A missing client counts as a refusal too. The callback is withdrawn before its record is
  // deleted, so it cannot run on freed memory.
  if (queued != 0) {
    CallbackQueue::Withdraw(userData);
    m_pending = nullptr;
    delete pending;
    // The result is set before Finish, which copies the post's status into the queue's last
    // status. Release comes last because it may delete the post.
    SetSaveResult(false, kPostRefused, queued);
    m_queue->Finish(this, 1);
    Release();
  }
}

void LeaderboardPoster::OnServiceAnswer(int32_t, const std::string& response, int32_t result, void* data) {
  auto* pending = static_cast<PendingPost*>(data);
  if (pending == nullptr) return;
  LeaderboardPoster* post = pending->owner;
  // The record is freed on each path, even when its post is gone, since nothing else will free it
  // after the answer.
  delete pending;
  if (post == nullptr) return;
  post->m_pending = nullptr;
  if (post->m_queue == nullptr) {
    post->Release();
    return;
  }
  if (result != 0) {
    // The client hands no answer text; the code is kept under the post's own text then.
    post->SetSaveResult(false, response.empty() ? std::string(kPostRefused) : response, result);
  } else {
    post->SetSaveResult(true, "");
  }
  post->m_queue->Finish(post, 0);
  post->Release();
}

void LeaderboardPoster::SaveAsRequest() {
  DownloadService* service = DownloadService::GetInstance();
  DownloadChannel* channel = service != nullptr ? service->GetChannel("common") : nullptr;
  if (channel == nullptr) {
    // Nothing can answer: the post ends now, failed, so that it is not kept as saving.
    SetSaveResult(false, "");
    m_queue->Finish(this, 1);
    return;
  }
  RequestDescription description = m_params.request;
  // The task gets a bare pointer to the post; the count taken below keeps the post alive until the
  // answer or a stop.
  description.userData = this;
  description.callback = &LeaderboardPoster::OnRequestAnswer;
  m_download = service->CreateTask(description);
  AddRef();  // held while the task runs
  // Set before Enqueue, because OnRequestAnswer drops an answer that comes while the flag is
  // false.
  m_taskRunning = true;
  service->Enqueue(channel, m_download);
}

void LeaderboardPoster::OnRequestAnswer(const zkwebtools::UrlResponse& response, void* userData, bool failed,
                                        bool cancelled) {
  auto* post = static_cast<LeaderboardPoster*>(userData);
  if (post == nullptr || !post->m_taskRunning) return;
  post->m_taskRunning = false;
  if (post->m_queue == nullptr) {
    post->Release();
    return;
  }
  // Only a response code above 0 counts as an answer. A failed request with code 500 ends as kind
  // 0 with its body and code kept, while one with code 0 ends as kind 1 with neither.
  if (cancelled || (failed && response.GetResponseCode() <= 0)) {
    post->SetSaveResult(false, "");
    post->m_queue->Finish(post, 1);
  } else {
    const int32_t status = response.GetResponseCode();
    std::string body;
    response.GetDataAsString(body);
    post->SetSaveResult(!(failed || response.IsHTTPError()), body, status);
    post->m_queue->Finish(post, 0);
  }
  post->Release();
}

// The extra count keeps the post alive to the last line, as observers told by Finish and the
// release of the task's count may drop the others.
void LeaderboardPoster::DoCancelLoadStorable() {
  AddRef();
  const bool held = StopTask();
  SetSaveResult(false, "");
  if (m_queue != nullptr) m_queue->Finish(this, 1);
  if (held) Release();
  Release();
}

// ---- The queue

LeaderboardPostQueue::~LeaderboardPostQueue() {
  m_observers.clear();
  for (std::list<LeaderboardPoster*>* list : {&m_queued, &m_finished}) {
    // The lists are emptied before the posts are let go, and each post is detached before its
    // release, because callers or a pending call may keep it alive after the queue is gone.
    std::list<LeaderboardPoster*> posts;
    posts.swap(*list);
    for (LeaderboardPoster* post : posts) {
      post->DetachQueue();
      post->Release();
    }
  }
}

namespace {
// The copy's request: the leaderboard's default one unless the record names a URL, with the
// parameters of the other merged in where missing.
void MergeRequest(Leaderboard_SendScoreParams& copy, const Leaderboard_SendScoreParams& given,
                  const RequestDescription& defaultRequest) {
  // When both sides have a parameter, the request that supplies the URL wins. With a default of
  // a=1 and a record of a=2, b=3, a record without a URL gives a=1, b=3; one with a URL keeps a=2,
  // b=3.
  if (given.request.url.empty()) {
    copy.request = defaultRequest;
    // Copying a request shares its parameter map, so merging without this step would change the
    // leaderboard's default request.
    UnshareParameters(copy.request);
    copy.request.parameters->MergeMissing(*given.request.parameters);
  } else if (defaultRequest.parameters->GetCount() > 0) {
    UnshareParameters(copy.request);
    copy.request.parameters->MergeMissing(*defaultRequest.parameters);
  }
}
}  // namespace

int32_t LeaderboardPostQueue::Send(const Leaderboard_SendScoreParams& given, LeaderboardPoster** out) {
  *out = nullptr;
  Leaderboard_SendScoreParams copy(given);
  MergeRequest(copy, given, m_owner->GetDefaultRequest());
  if (!m_queued.empty() && m_queued.back()->GetParams().SameAs(copy)) return kAlreadyQueued;
  LeaderboardPoster* post = nullptr;
  if (copy.request.url.empty()) {
    post = new LeaderboardPoster(this, copy);
  } else if (!copy.request.data.empty()) {
    return kRequestWithRawData;
  } else {
    // The score is written into a second copy with its own map, overwriting a parameter of that
    // name, so the caller's record stays as it was.
    Leaderboard_SendScoreParams withScore(copy);
    UnshareParameters(withScore.request);
    withScore.request.parameters->Get(kScoreParameter) = std::to_string(copy.score);
    post = new LeaderboardPoster(this, withScore);
  }
  // The post must be queued before Save, which can end it at once: Finish looks for it in
  // m_queued.
  m_queued.push_back(post);  // the list's count is the one the post was made with
  post->AddRef();            // the caller's
  *out = post;
  post->MarkUnsaved();
  post->Save();
  // A save refused before it started (framework not ready, not connected) ends the post now.
  if (post->GetSaveStatus().status != Storable::SAVING &&
      std::find(m_queued.begin(), m_queued.end(), post) != m_queued.end()) {
    Finish(post, 1);
  }
  // 0 means the record was accepted, not that it was saved; a post that failed at once is returned
  // too, with the failure in its status.
  return 0;
}

StatusRecord LeaderboardPostQueue::GetSaveStatus() const {
  return m_queued.empty() ? m_lastStatus : m_queued.front()->GetSaveStatus();
}

void LeaderboardPostQueue::Finish(LeaderboardPoster* post, int32_t kind) {
  // Held to the end of the method, so that an observer releasing its count cannot delete the post
  // while it is in use.
  post->AddRef();
  const auto found = std::find(m_queued.begin(), m_queued.end(), post);
  if (found != m_queued.end()) {
    m_queued.erase(found);
    // The count held by m_queued passes to m_finished, so none is added or dropped here.
    m_finished.push_back(post);
    m_lastStatus = post->GetSaveStatus();
  }
  {
    const LeaderboardPostEvent event(kind, post);
    m_notifying = true;
    // Observers may add or remove themselves while being told, so the loop runs over a copy. One
    // added meanwhile first hears the next event.
    const std::vector<LeaderboardPostObserver*> told = m_observers;
    for (LeaderboardPostObserver* observer : told) {
      // One removed by an earlier observer is not told.
      if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) continue;
      observer->OnPostFinished(m_observers, event);
    }
    m_notifying = false;
  }
  post->Release();
}

// Finished posts are released here rather than in Finish, which runs inside the post's own
// methods. A post whose status is SAVING stays for a later call.
void LeaderboardPostQueue::Update() {
  for (auto it = m_finished.begin(); it != m_finished.end();) {
    LeaderboardPoster* post = *it;
    if (post->GetSaveStatus().status == Storable::SAVING) {
      ++it;
      continue;
    }
    it = m_finished.erase(it);
    post->Release();
  }
}

// Null is ignored, and an observer added twice is registered and told once.
void LeaderboardPostQueue::AddObserver(LeaderboardPostObserver* observer) {
  if (observer == nullptr) return;
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void LeaderboardPostQueue::RemoveObserver(LeaderboardPostObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// ---- The leaderboard's side

Leaderboard::SendResult Leaderboard::SendScore(const Leaderboard_SendScoreParams* params, int32_t invalidateRanges) {
  if (params == nullptr) return {-1, nullptr};
  LeaderboardPoster* post = nullptr;
  const int32_t result = m_postQueue.Send(*params, &post);
  // Ranges are invalidated as soon as the post is accepted, without waiting for the save to end,
  // and only for the value 1. A refused record leaves them as they are.
  if (result == 0 && invalidateRanges == 1) {
    for (LeaderboardRange* range : m_ranges) range->Invalidate();
  }
  return {result, post};
}

}  // namespace socialframework
