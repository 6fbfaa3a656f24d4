/*
 * Groups loads and saves that can share one request and runs the groups one at a time. Enqueued
 * objects join the first queued batch that accepts them; Update moves a batch out of its queue and
 * executes it, and the batcher stays busy until the answer has been handed out and Finish is
 * called. One batcher asks for several profile fields of one user, the other for several users of
 * one network. Batches hold bare pointers, so a dying object must be taken out with Forget, and
 * answers are checked against the current batch.
 */
#include "social_framework/request_batcher.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/game_profile.h"
#include "social_framework/profile_sns.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {
// The first batch that fits wins, not the last, so an object can overtake others queued earlier:
// with batches [A1] and [B1], adding A2 gives [A1, A2] and [B1]. When none fits, the object starts
// a new batch at the end.
void Append(std::deque<BatchingRequestBatcher::Batch>& batches, Loadable* object,
            const std::function<bool(const BatchingRequestBatcher::Batch&)>& fits) {
  for (BatchingRequestBatcher::Batch& batch : batches) {
    if (fits(batch)) {
      batch.push_back(object);
      return;
    }
  }
  batches.push_back({object});
}

void Erase(BatchingRequestBatcher::Batch& batch, Loadable* object) {
  batch.erase(std::remove(batch.begin(), batch.end(), object), batch.end());
}

// These casts are unchecked: AsEntry is for objects queued with ProfileFieldBatcher and AsProfile
// for those queued with SNSProfileBatcher.
GameProfileEntry* AsEntry(Loadable* object) { return static_cast<GameProfileEntry*>(object); }
ProfileSNS* AsProfile(Loadable* object) { return static_cast<ProfileSNS*>(object); }

// A profile member as the entry's value: a scalar's own text (7 is "7", true is "true"), an
// object or array as its JSON text on one line.
std::string MemberText(const Json::Value& value) {
  // JsonCpp's asString fails on objects and arrays, hence the split; a null value gives an empty
  // text.
  if (!value.isObject() && !value.isArray()) return value.asString();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}
}  // namespace

// ---- The queues

void BatchingRequestBatcher::EnqueueLoad(Loadable* object) {
  Append(m_loadBatches, object, [&](const Batch& batch) { return CanBatchLoad(batch, object) == 1; });
}

void BatchingRequestBatcher::EnqueueSave(Storable* object) {
  Append(m_saveBatches, object, [&](const Batch& batch) { return CanBatchSave(batch, object) == 1; });
}

// Starts at most one load batch and one save batch per call, loads first. While a batch waits for
// its answer, calls return at once and the queues just grow.
void BatchingRequestBatcher::Update() {
  if (m_busy) return;
  if (!m_loadBatches.empty()) {
    m_busy = true;
    // Taken out of the queue before it runs, so an object enqueued meanwhile joins a queued batch
    // and not the one whose request is already made.
    m_currentLoad = std::move(m_loadBatches.front());
    m_loadBatches.pop_front();
    ExecuteLoadBatch(m_currentLoad);
    // Still busy means the answer is yet to come. A load that finished inside the call, such as
    // one refused at once, lets a save start in this same update.
    if (m_busy) return;
  }
  if (!m_saveBatches.empty()) {
    m_busy = true;
    m_currentSave = std::move(m_saveBatches.front());
    m_saveBatches.pop_front();
    ExecuteSaveBatch(m_currentSave);
  }
}

void BatchingRequestBatcher::Forget(Loadable* object) {
  for (Batch& batch : m_loadBatches) Erase(batch, object);
  for (Batch& batch : m_saveBatches) Erase(batch, object);
  // A queued batch left empty is dropped: nothing could join it, since the CanBatchLoad checks
  // here refuse an empty batch, yet it would still take its turn.
  auto empty = [](const Batch& batch) { return batch.empty(); };
  m_loadBatches.erase(std::remove_if(m_loadBatches.begin(), m_loadBatches.end(), empty), m_loadBatches.end());
  m_saveBatches.erase(std::remove_if(m_saveBatches.begin(), m_saveBatches.end(), empty), m_saveBatches.end());
  // The running batch may become empty, but it is not ended here; its answer still comes and
  // finishes it, passing over the object removed.
  Erase(m_currentLoad, object);
  Erase(m_currentSave, object);
}

// ---- Profile fields

ProfileFieldBatcher* ProfileFieldBatcher::s_instance = nullptr;

ProfileFieldBatcher::ProfileFieldBatcher() { s_instance = this; }

ProfileFieldBatcher::~ProfileFieldBatcher() {
  // The slot is set only while an answer is awaited; withdrawing it keeps the queue from calling
  // back into a destroyed batcher.
  if (m_slot != nullptr) CallbackQueue::Withdraw(m_slot);
  // A batcher made later may have taken the pointer over, and then it must stay.
  if (s_instance == this) s_instance = nullptr;
}

// One request carries one credential, so a batch holds entries of a single user. Comparing with
// the front is enough, because the others passed the same test when they joined.
int32_t ProfileFieldBatcher::CanBatchLoad(const Batch& batch, Loadable* object) {
  return !batch.empty() && AsEntry(batch.front())->GetUser() == AsEntry(object)->GetUser() ? 1 : 0;
}

void ProfileFieldBatcher::ExecuteLoadBatch(const Batch& batch) {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  const int32_t accountType = player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
  std::string names;
  // Entries "level" and "coins" are asked for as "level,coins", with no comma at either end.
  for (Loadable* object : batch) names += (names.empty() ? "" : ",") + object->GetName();
  const User* owner = batch.empty() ? nullptr : AsEntry(batch.front())->GetUser();
  const std::string credential = owner == nullptr || owner->IsPlayer() ? "me" : owner->GetCredential();
  ostrum::Callback callback = &ProfileFieldBatcher::OnLoaded;
  void* userData = this;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  m_slot = userData;
  ostrum::Ostrum_Pellis* pellis = Framework::GetPellis();
  const int32_t queued =
      pellis != nullptr ? pellis->GetProfile(accountType, m_responses, credential, names, "", 1, callback, userData)
                        : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    // Refused at once: no answer will come, so the batch fails now and the batcher is free.
    CallbackQueue::Withdraw(userData);
    m_slot = nullptr;
    // The refusal code is not 0, so this takes the failure path and ends the batch just as a
    // failed answer would.
    Loaded(queued);
  }
}

void ProfileFieldBatcher::OnLoaded(int32_t, const std::string&, int32_t result, void* data) {
  if (data == nullptr) return;
  static_cast<ProfileFieldBatcher*>(data)->Loaded(result);
}

void ProfileFieldBatcher::Loaded(int32_t result) {
  m_slot = nullptr;
  // Copied: an entry's listener may load or destroy entries of this batch.
  const Batch batch = GetCurrentLoad();
  // The lookup comes first, so the state is not read from an entry that Forget has taken out of
  // the running batch. The state test then passes over entries that are no longer loading.
  auto stillLoading = [&](Loadable* object) {
    const Batch& current = GetCurrentLoad();
    return std::find(current.begin(), current.end(), object) != current.end() &&
           object->GetLoadState() == Loadable::LOADING;
  };
  if (result == 0) {
    for (const ostrum::BaseJsonServiceResponse& response : m_responses) {
      const Json::Value& fields = response.GetValue();
      // getMemberNames may only be called on an object or null, so an answer of another type is
      // skipped.
      if (!fields.isObject()) continue;
      for (const std::string& name : fields.getMemberNames()) {
        const Json::Value& value = fields[name];
        const std::string text = MemberText(value);
        for (Loadable* object : batch) {
          if (object->GetName() == name && stillLoading(object)) AsEntry(object)->LoadResult(text, true);
        }
      }
    }
  }
  // Entries the answer did not mention are settled here. If "level" and "coins" were asked for and
  // {"level": 7} came with result 0, "level" got "7" above and "coins" now gets an empty text with
  // true; with another result both get an empty text with false.
  for (Loadable* object : batch) {
    if (stillLoading(object)) AsEntry(object)->LoadResult("", result == 0);
  }
  // The list is a member that the next batch reuses, so old answers left in it would be read again
  // as that batch's fields. Finish comes last, once nothing of this batch is needed.
  m_responses.clear();
  Finish();
}

// ---- Social-network profiles

SNSProfileBatcher* SNSProfileBatcher::s_instance = nullptr;

SNSProfileBatcher::SNSProfileBatcher() { s_instance = this; }

SNSProfileBatcher::~SNSProfileBatcher() {
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
  if (s_instance == this) s_instance = nullptr;
}

// A user-data call names one network, so profiles of different networks cannot share a batch.
int32_t SNSProfileBatcher::CanBatchLoad(const Batch& batch, Loadable* object) {
  return !batch.empty() && AsProfile(batch.front())->GetNetwork() == AsProfile(object)->GetNetwork() ? 1 : 0;
}

void SNSProfileBatcher::ExecuteLoadBatch(const Batch& batch) {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr || batch.empty()) {
    for (Loadable* object : Batch(batch)) AsProfile(object)->SetFromNetworkData(false, "", "");
    // No request was made and no answer will come, so the batch has to end here, or Update would
    // find the batcher busy from then on.
    Finish();
    return;
  }
  std::vector<std::string> ids;
  for (Loadable* object : batch) ids.push_back(AsProfile(object)->GetUserId());
  // Kept for UserData, which needs the network to find the records even if the batch has been
  // emptied by then.
  m_network = AsProfile(batch.front())->GetNetwork();
  bridge->RegisterEventListener(SNS_GET_USER_DATA_ALL, m_network, &SNSProfileBatcher::OnUserData, this);
  bridge->GetUserData(m_network, ids, 0);
  m_call = bridge->GetLastUserDataCall(m_network);
}

int32_t SNSProfileBatcher::OnUserData(void* self, int32_t success, int32_t) {
  return static_cast<SNSProfileBatcher*>(self)->UserData(success != 0);
}

int32_t SNSProfileBatcher::UserData(bool success) {
  SNSManager* bridge = SNSManager::GetInstance();
  const bool ownCall = bridge != nullptr && bridge->GetCompletingUserDataCall() == m_call;
  SNSNetworkData* data = bridge != nullptr ? bridge->GetNetworkData(m_network) : nullptr;
  // Stands in when there is no network data, so that the lookups below simply find nobody; static,
  // so the reference to it stays valid.
  static const std::map<std::string, sociallib::SNSUserData> none;
  const auto& records = data != nullptr ? data->GetUserDataMap() : none;
  const Batch batch = GetCurrentLoad();
  // Another caller's answer that lacks one of the batch's users: keep waiting for the batch's own
  // answer, finishing nobody yet (so nobody is finished twice).
  if (success && !ownCall) {
    for (Loadable* object : batch) {
      // With users 11 and 12 in the batch and a record only for 11, another caller's answer
      // changes nothing, and 11 waits too.
      if (records.find(AsProfile(object)->GetUserId()) == records.end()) return 0;
    }
  }
  for (Loadable* object : batch) {
    const Batch& current = GetCurrentLoad();
    // The listener of a profile handled earlier in this loop may have destroyed this one; the
    // pointer is compared with the running batch before it is used.
    if (std::find(current.begin(), current.end(), object) == current.end()) continue;
    ProfileSNS* profile = AsProfile(object);
    const auto found = records.find(profile->GetUserId());
    // A missing user fails alone; the rest of the batch still gets its results.
    if (found == records.end()) {
      profile->SetFromNetworkData(false, "", "");
      continue;
    }
    const auto& fields = found->second.m_fields;
    const auto name = fields.find("name");
    const auto picture = fields.find("picture");
    // The name decides success: a record with only a picture fails, one with only a name loads
    // with an empty picture URL.
    profile->SetFromNetworkData(name != fields.end(), name != fields.end() ? name->second : std::string(),
                                picture != fields.end() ? picture->second : std::string());
  }
  Finish();
  return 1;
}

}  // namespace socialframework
