/*
 * Loads a social-network user's profile from the bridge's user data, looked up by the owner's
 * network id. A load of its own registers a listener, asks for the one user and remembers the
 * number of that call; a batched load skips this and ends in SetFromNetworkData. The listener may
 * also be run by answers to other callers' requests, so the remembered number decides whether a
 * missing record is a failure or a reason to wait.
 */
#include "social_framework/profile_sns.h"

#include "social_framework/request_batcher.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_sns.h"

namespace socialframework {

ProfileSNS::ProfileSNS(void* owner, int32_t network) : Profile(owner), m_network(network) {}

ProfileSNS::~ProfileSNS() {
  // The bridge and the batcher both hold this object's bare address, so both must drop it before
  // the memory goes.
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
  if (SNSProfileBatcher* batcher = SNSProfileBatcher::GetInstance()) batcher->Forget(this);
}

RequestBatcher* ProfileSNS::GetCache() { return SNSProfileBatcher::GetInstance(); }

std::string ProfileSNS::OwnerUid() const {
  const auto* owner = static_cast<const UserSNS*>(GetOwner());
  return owner != nullptr ? owner->GetCredential() : std::string();
}

void ProfileSNS::Fail(const char* message) {
  SetLoadStatus(LOAD_ERROR, message);
  SendEvent(EVENT_LOADED, false);
}

void ProfileSNS::SetFromNetworkData(bool success, const std::string& name, const std::string& pictureUrl) {
  if (!success) {
    Fail(kLoadFailed);
    return;
  }
  SetTexts(name, pictureUrl);
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

const uint8_t* ProfileSNS::GetPictureData(size_t* length) const {
  *length = 0;
  SNSManager* bridge = SNSManager::GetInstance();
  SNSNetworkData* data = bridge != nullptr ? bridge->GetNetworkData(m_network) : nullptr;
  if (data == nullptr) return nullptr;
  const auto& users = data->GetUserDataMap();
  const auto found = users.find(OwnerUid());
  // A record without picture bytes answers like no record at all: null, with the length still 0
  // from above.
  if (found == users.end() || !found->second.m_hasImageData || found->second.m_imageData.size() < 1) return nullptr;
  *length = static_cast<size_t>(found->second.m_imageData.size());
  return found->second.m_imageData.data();
}

void ProfileSNS::DoLoad() {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr) {
    Fail(kLoadFailed);
    return;
  }
  // Drops the registration of an earlier load, so that a repeated load does not leave the old one
  // behind.
  bridge->UnregisterListener(this);
  bridge->RegisterEventListener(SNS_GET_USER_DATA_ALL, m_network, &ProfileSNS::OnUserData, this);
  bridge->GetUserData(m_network, {OwnerUid()}, 0);
  // Must follow GetUserData directly: it reads the number of the network's latest call, and
  // another request in between would replace it.
  m_call = bridge->GetLastUserDataCall(m_network);
}

int32_t ProfileSNS::OnUserData(void* self, int32_t success, int32_t) {
  return static_cast<ProfileSNS*>(self)->HandleUserData(success != 0);
}

// Answers 1 where the load has ended and 0 where it goes on. With m_call 5, a successful answer to
// call 4 that lacks the owner is passed over, but one that holds the owner's record is used at
// once.
int32_t ProfileSNS::HandleUserData(bool success) {
  SNSManager* bridge = SNSManager::GetInstance();
  // The answer of this profile's own call ends the load whatever it holds; another caller's
  // answer ends it only when it brings the owner's record.
  const bool ownCall = bridge != nullptr && bridge->GetCompletingUserDataCall() == m_call;
  if (!success) {
    if (!ownCall) return 0;
    Fail(kLoadFailed);
    return 1;
  }
  SNSNetworkData* data = bridge != nullptr ? bridge->GetNetworkData(m_network) : nullptr;
  if (data == nullptr) return 0;
  const auto& users = data->GetUserDataMap();
  const auto found = users.find(OwnerUid());
  if (found == users.end()) {
    if (!ownCall) return 0;
    Fail(kLoadFailed);
    return 1;
  }
  const auto& fields = found->second.m_fields;
  const auto name = fields.find("name");
  // A record without a name fails the load even when another caller's answer brought it; a missing
  // picture only leaves the URL empty.
  if (name == fields.end()) {
    Fail(kNoName);
    return 1;
  }
  const auto picture = fields.find("picture");
  SetTexts(name->second, picture != fields.end() ? picture->second : std::string());
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
  return 1;
}

void ProfileSNS::DoUnload() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
