/*
 * Fills a user's profile either straight from given texts or from an account-info call to the
 * online client. A load hands the client a heap record that holds the answer list and points back
 * at the profile, while m_read points at the newest such record. The reply finds the profile
 * through the record; a newer load or the profile's destruction cuts that link. The load status is
 * set before the event goes out, so a listener sees the final state.
 */
#include "social_framework/profile.h"

#include <utility>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/group.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

Profile::Profile(void* owner) : Loadable(owner, "profile") {}

void Profile::SetLoaded(const std::string& name, const std::string& avatarUrl) {
  const int32_t status = GetLoadState();
  if (status != UNLOADED && status != LOAD_ERROR) return;
  SetTexts(name, avatarUrl);
  SetLoadStatus(LOADED, "");
  TouchLoadTime();
  SendEvent(EVENT_LOADED, true);
}

bool ReadAccountInfo(const ostrum::SocialList& answers, AccountInfo& info) {
  info = AccountInfo();
  if (answers.empty()) return false;
  const Json::Value& first = answers.front().GetValue();
  // Checked first because JsonCpp's lookup by name fails on a value that is neither an object nor
  // null. A missing member reads as null, so the type tests below skip it.
  if (!first.isObject()) return true;
  if (const Json::Value& name = first["name"]; name.isString()) info.name = name.asString();
  if (const Json::Value& avatar = first["avatar"]; avatar.isString()) info.avatarUrl = avatar.asString();
  const Json::Value& groups = first["groups"];
  if (!groups.isArray()) return true;
  for (const Json::Value& id : groups) {
    // Ids of another type are skipped: ["12", 7, "15"] gives "12" and "15".
    if (id.isString()) info.groupIds.push_back(id.asString());
  }
  return true;
}

ProfileMaravel::ProfileMaravel(void* owner) : Profile(owner) {}

ProfileMaravel::~ProfileMaravel() {
  if (m_read != nullptr) m_read->owner = nullptr;
}

void ProfileMaravel::DoLoad() {
  auto* owner = static_cast<UserMaravel*>(GetOwner());
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  const int32_t accountType = player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  if (m_read != nullptr) m_read->owner = nullptr;  // an earlier read's reply is dropped
  auto* read = new PendingRead{this, {}};
  m_read = read;
  ostrum::Callback callback = &ProfileMaravel::OnAnswer;
  void* userData = read;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  const int32_t queued =
      maravel != nullptr && owner != nullptr
          ? maravel->GetAccountInfo(accountType, &read->responses, owner->GetAccountType(), owner->GetUserName(),
                                    true, callback, userData)
          : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    // Refused at once: the client never calls back.
    CallbackQueue::Withdraw(userData);
    // Cleared before the event: a listener that loads again would otherwise reach the freed record
    // through m_read in DoLoad.
    m_read = nullptr;
    delete read;
    SetLoadStatus(LOAD_ERROR, kRequestFailed);
    SendEvent(EVENT_LOADED, false);
  }
}

void ProfileMaravel::OnAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* read = static_cast<PendingRead*>(data);
  if (read == nullptr) return;
  if (read->owner != nullptr) read->owner->Answer(*read, result);
  delete read;
}

void ProfileMaravel::Answer(PendingRead& read, int32_t result) {
  // OnAnswer frees the record once this returns, so m_read must let go of it on both paths, or the
  // destructor would write to freed memory.
  m_read = nullptr;
  if (result != 0) {
    SetLoadStatus(LOAD_ERROR, kAnswerFailed);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  AccountInfo info;
  ReadAccountInfo(read.responses, info);
  SetTexts(info.name, info.avatarUrl);
  m_groupIds = std::move(info.groupIds);
  m_groups.clear();
  if (GroupRegistry* registry = GroupRegistry::GetInstance()) {
    // One entry per id, so m_groups[i] belongs to m_groupIds[i]; with no registry the groups stay
    // empty while the ids are kept.
    for (const std::string& id : m_groupIds) m_groups.push_back(registry->FindOrMake(id));
  }
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void ProfileMaravel::DoUnload() {
  SetTexts("", "");
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
