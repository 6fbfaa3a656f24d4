#include "game/online/framework_inbox_link.h"

#include <cstdio>

#include "libs/zkwebtools/json.h"
#include "social_framework/inbox.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/message.h"
#include "social_framework/object_liveness.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {

using socialframework::InboxKesslin;
using socialframework::InboxStream;
using socialframework::ObjectLiveness;

InboxMessage ToInboxMessage(const socialframework::MessageIn& message) {
  InboxMessage out;
  out.id = message.GetId();
  out.senderCredential = message.GetUserId();
  out.body = message.GetBody();
  if (const auto* secure = dynamic_cast<const socialframework::SecureMessageIn*>(&message)) {
    out.secureType = secure->GetSecureType();
    out.kind = out.secureType;
    out.data = secure->GetPayload();
    if (out.data.isObject() && out.data["body"].isString()) out.body = out.data["body"].asString();
  }
  return out;
}

FrameworkInboxLink::~FrameworkInboxLink() {
  Detach(inbox_);
  Detach(secure_);
  if (stream_ != nullptr && InboxStream::GetInstance() == stream_) stream_->messageEvents.UnregisterListener(this);
}

InboxKesslin* FrameworkInboxLink::Find(bool secure) const {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  if (player == nullptr) return nullptr;
  return secure ? static_cast<InboxKesslin*>(player->GetSecureInbox()) : player->GetInboxKesslin();
}

void FrameworkInboxLink::Detach(Box& box) {
  if (box.registered != nullptr && ObjectLiveness::IsAlive(box.registered, box.serial)) {
    box.registered->UnregisterListener(&box);
  }
  box.registered = nullptr;
  box.serial = ObjectLiveness::kUntracked;
}

InboxKesslin* FrameworkInboxLink::Attach(Box& box) {
  InboxKesslin* found = Find(box.secure);
  if (found == nullptr) return nullptr;
  if (found != box.registered || !ObjectLiveness::IsAlive(found, box.serial)) {
    Detach(box);
    found->AddLoadListener(&FrameworkInboxLink::OnLoaded, &box);
    box.registered = found;
    box.serial = ObjectLiveness::SerialOf(found);
  }
  return found;
}

int32_t FrameworkInboxLink::OnLoaded(void* box, int32_t success, const socialframework::OnlineEventData*) {
  auto* entry = static_cast<Box*>(box);
  if (entry->listener) entry->listener(success != 0);
  return 0;
}

bool FrameworkInboxLink::IsLoaded(bool secure) {
  const InboxKesslin* box = Find(secure);
  return box != nullptr && box->IsLoaded();
}

void FrameworkInboxLink::Load(bool secure) {
  AttachStream();
  Box& box = BoxOf(secure);
  InboxKesslin* found = Attach(box);
  if (found == nullptr) {
    std::printf("online: no main player; the %s could not be loaded\n", secure ? "secure inbox" : "inbox");
    if (box.listener) box.listener(false);
    return;
  }
  found->Load();
}

void FrameworkInboxLink::Unload(bool secure) {
  if (InboxKesslin* box = Find(secure)) box->Unload();
}

std::vector<InboxMessage> FrameworkInboxLink::GetMessages(bool secure) {
  std::vector<InboxMessage> out;
  const InboxKesslin* box = Find(secure);
  if (box == nullptr) return out;
  for (int32_t i = 0; i < box->GetNumMessages(); ++i) {
    if (const socialframework::MessageIn* message = box->GetMsg(i)) out.push_back(ToInboxMessage(*message));
  }
  return out;
}

void FrameworkInboxLink::RemoveMessage(bool secure, const std::string& id) {
  InboxKesslin* box = Find(secure);
  if (box == nullptr) return;
  box->RemoveMsg(box->FindMsgByMsgId(id));
}

int32_t FrameworkInboxLink::SaveSecureInbox() {
  InboxKesslin* box = Find(true);
  if (box == nullptr) return -1;
  if (box->GetRemovalCount() != 0) box->Save();
  return 0;
}

void FrameworkInboxLink::SetLoadListener(bool secure, std::function<void(bool)> listener) {
  BoxOf(secure).listener = std::move(listener);
}

void FrameworkInboxLink::SetStreamMessageListener(std::function<void(int32_t, int32_t)> listener) {
  streamListener_ = std::move(listener);
  AttachStream();
}

void FrameworkInboxLink::AttachStream() {
  if (!streamListener_) return;
  InboxStream* stream = InboxStream::GetInstance();
  if (stream == nullptr || stream == stream_) return;
  stream->messageEvents.RegisterEventListener(InboxStream::EVENT_MESSAGE, &FrameworkInboxLink::OnStreamMessage, this);
  stream_ = stream;
}

int32_t FrameworkInboxLink::OnStreamMessage(void* link, int32_t, const socialframework::InboxStreamMessage* data) {
  auto* self = static_cast<FrameworkInboxLink*>(link);
  if (data != nullptr && self->streamListener_) self->streamListener_(data->kind, data->transport);
  return 0;
}

}  // namespace kovo::online
