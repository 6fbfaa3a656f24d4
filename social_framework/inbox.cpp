/*
 * Works off queued messages and removals one at a time as a save, and turns service items into
 * received messages on a load. Step picks the next piece of work, SendOne or RemoveOne starts it,
 * and CompleteStep takes the outcome and either calls Step again or ends the save with an error.
 * InboxKesslin uses the messaging client, SecureInbox reads a different form of item, and InboxSNS
 * sends through the network bridge. A SendOne has to lead to CompleteStep or SkipCurrent on each
 * path, or the queue stands still.
 */
#include "social_framework/inbox.h"

#include <algorithm>
#include <utility>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/expiry.h"
#include "social_framework/framework.h"
#include "social_framework/json_fields.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "social_framework/utilities.h"

namespace socialframework {

namespace {

constexpr int32_t kCancelled = 606;
constexpr uint8_t kReceivedHeader[] = {'-'};

// The user the manager knows under the credential, or null.
User* FindKnownUser(const std::string& credential) {
  UserManager* users = UserManager::GetInstance();
  if (users == nullptr) return nullptr;
  // A plain lookup, so asking about an unknown credential does not create a user.
  const auto found = users->GetUsers().find(credential);
  return found != users->GetUsers().end() ? found->second : nullptr;
}

}  // namespace

InboxItem ReadInboxItem(const Json::Value& item) {
  InboxItem out;
  ReadStringMember(item, "payload", out.payload);
  ReadStringMember(item, "id", out.id);
  ReadStringMember(item, "to", out.to);
  ReadStringMember(item, "to_deliver_on", out.deliverOn);
  return out;
}

bool ReadInboxPayload(const std::string& text, InboxPayload& out) {
  // Reset first, so nothing from an earlier payload survives a failed parse or a missing member.
  out = InboxPayload();
  Json::Value payload;
  if (!ParseJson(text, payload)) return false;
  ReadStringMember(payload, "from", out.from);
  ReadStringMember(payload, "body", out.body);
  ReadStringMember(payload, "game", out.game);
  return true;
}

std::string MakeInboxPayload(const std::string& from, const std::vector<uint8_t>& body, const std::string& game) {
  Json::Value payload(Json::objectValue);
  payload["from"] = from;
  // Base64 lets arbitrary bytes travel in a JSON string: the bytes 1, 2, 3 become "AQID".
  payload["body"] = Base64Encode(body.data(), body.size());
  payload["game"] = game;
  return Json::FastWriter().write(payload);
}

// Checks only that the four members are present, not their types or contents.
bool IsSecureItem(const Json::Value& item) {
  for (const char* name : {"id", "to_deliver_on", "type", "to"}) {
    if (!HasMember(item, name)) return false;
  }
  return true;
}

// ---- The common inbox

Inbox::Inbox(User* owner) : Storable(owner, "inbox", new PeriodExpiry(kExpirySeconds)), m_owner(owner) {}

Inbox::~Inbox() = default;

MessageIn* Inbox::GetMsg(int32_t index) const {
  if (index < 0 || index >= GetNumMessages()) return nullptr;
  return m_messages[static_cast<size_t>(index)].get();
}

MessageIn* Inbox::FindMsgByMsgId(const std::string& id) const {
  for (const auto& message : m_messages) {
    if (message->GetId() == id) return message.get();
  }
  return nullptr;
}

MessageOutHandle Inbox::SendMsg(const MessageOutRef& message) {
  // A message needs an addressee even when it carries its own list of recipients. A refused one
  // gives a handle without a message and leaves the inbox unchanged.
  if (!message || message->GetTo().empty() || message->GetBodySize() == 0) return MessageOutHandle(this);
  m_outgoing.push_back(message);
  message->SetState(MessageOut::kQueued);
  MarkUnsaved();
  return MessageOutHandle(this, message);
}

// The message leaves the visible list at once but stays owned in m_removals until the service is
// asked to delete it. The index must be valid; the callers see to that.
void Inbox::TakeOut(size_t index) {
  m_removals.push_back(std::move(m_messages[index]));
  m_messages.erase(m_messages.begin() + static_cast<std::ptrdiff_t>(index));
  MarkUnsaved();
}

void Inbox::RemoveMsg(int32_t index) {
  if (index < 0 || index >= GetNumMessages()) return;
  TakeOut(static_cast<size_t>(index));
}

// Compares addresses and does not read through the pointer, so one that is not in the list simply
// removes nothing.
void Inbox::RemoveMsg(const MessageIn* message) {
  for (size_t i = 0; i < m_messages.size(); ++i) {
    if (m_messages[i].get() == message) {
      TakeOut(i);
      return;
    }
  }
}

// Matches by id instead of address, so it also finds a message that is now held in another object.
void Inbox::RemoveMsgByMsgId(const MessageIn* message) {
  if (message == nullptr) return;
  const std::string id = message->GetId();
  for (size_t i = 0; i < m_messages.size(); ++i) {
    if (m_messages[i]->GetId() == id) {
      TakeOut(i);
      return;
    }
  }
}

// Looks at pending removals and the one being deleted too. Without them, a load that runs before
// the deletion is done would bring a removed message back.
bool Inbox::IsKnown(const std::string& id) const {
  const auto same = [&](const std::unique_ptr<MessageIn>& message) { return message->GetId() == id; };
  return std::any_of(m_messages.begin(), m_messages.end(), same) ||
         std::any_of(m_removals.begin(), m_removals.end(), same) ||
         (m_currentRemoval != nullptr && m_currentRemoval->GetId() == id);
}

int32_t Inbox::OwnerAccountType() const {
  return m_owner != nullptr ? m_owner->GetAccountType() : kAnonymousAccountType;
}

// Sends go before removals, and both queues are emptied from the back: with A and then B queued, B
// is sent first.
void Inbox::Step() {
  // At most one of the two current items may be set, since CompleteStep tells from them what kind
  // of work has ended.
  m_currentOut.Reset();
  m_currentRemoval.reset();
  if (m_outgoing.empty()) {
    if (m_removals.empty()) {
      AllDone();
      return;
    }
    m_currentRemoval = std::move(m_removals.back());
    m_removals.pop_back();
    RemoveOne(*m_currentRemoval);
    return;
  }
  m_currentOut = std::move(m_outgoing.back());
  m_outgoing.pop_back();
  m_currentOut->SetState(MessageOut::kSending);
  SendOne(*m_currentOut.Get());
}

// Success goes straight on to the next item. A failure stops the run and leaves the remaining
// items in their queues; the failed message itself is not queued again.
void Inbox::CompleteStep(bool success) {
  if (success) {
    if (m_currentOut) m_currentOut->SetState(MessageOut::kSent);
    Step();
    return;
  }
  if (m_currentOut) {
    m_currentOut->SetState(MessageOut::kFailed);
    m_currentOut.Reset();
    SetSaveResult(false, kSendFailed);
  } else if (m_currentRemoval != nullptr) {
    // The message could not be deleted, so it returns to the end of the received list and has to
    // be removed anew for another try.
    m_messages.push_back(std::move(m_currentRemoval));
    SetSaveResult(false, kRemoveFailed);
  } else {
    SetSaveResult(false, kInboxError);
  }
}

// Goes on to the next item without failing the save; the caller has already marked the message as
// failed.
void Inbox::SkipCurrent() { Step(); }

// ---- The messaging service's inboxes

InboxKesslin::InboxKesslin(UserMaravel* owner, int32_t transport)
    : Inbox(owner), m_transport(transport), m_calls(this, &InboxKesslin::Answer) {}

InboxKesslin::~InboxKesslin() = default;

void InboxKesslin::DoLoadStorable() {
  const int32_t accountType = OwnerAccountType();
  m_calls.Run(kCallRetrieve, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto& responses) {
    ostrum::Ostrum_Kesslin* kesslin = Framework::GetKesslin();
    return kesslin != nullptr ? kesslin->RetrieveMessages(accountType, m_transport, responses, 0, 1, callback, userData)
                              : ostrum::kErrorNotInitialized;
  });
}

// Items already known, with an unreadable payload or from another game are passed over. An item
// without a delivery time gets the date -1.
void InboxKesslin::ReadItems(const ostrum::SocialList& items) {
  for (const ostrum::BaseJsonServiceResponse& response : items) {
    const InboxItem item = ReadInboxItem(response.GetValue());
    if (IsKnown(item.id)) continue;
    InboxPayload payload;
    if (!ReadInboxPayload(item.payload, payload)) continue;
    if (payload.game != Framework::GetProductId()) continue;
    const int64_t date = item.deliverOn.empty() ? -1 : ParseUtcTime(item.deliverOn);
    const std::vector<uint8_t> body = Base64Decode(payload.body.data(), payload.body.size());
    AddReceived(std::make_unique<MessageIn>(item.id, static_cast<int32_t>(date), payload.from, item.to, body.data(),
                                            static_cast<int32_t>(body.size()), kReceivedHeader, 1, 0));
  }
}

void InboxKesslin::SendOne(MessageOut& message) {
  int32_t accountType;
  std::string uid;
  // A known user supplies the account type and name directly; otherwise both are taken from the
  // credential text itself.
  if (User* user = FindKnownUser(message.GetTo())) {
    accountType = user->GetAccountType();
    uid = user->IsSNS() ? user->GetCredential() : static_cast<UserMaravel*>(user)->GetUserName();
  } else {
    accountType = AccountTypeFromCredential(message.GetTo());
    uid = GetCredentialUid(message.GetTo());
  }
  // No request can be addressed without an account type. Only this message fails, and the rest of
  // the queue still runs.
  if (accountType == kAnonymousAccountType) {
    message.SetState(MessageOut::kFailed);
    message.SetResultCode(MessageOut::kNoAccountType);
    SkipCurrent();
    return;
  }
  // The sender is the owner's own credential, whichever of the account's credentials is active.
  const User* owner = GetOwnerUser();
  const std::string from = owner != nullptr ? owner->GetCredential() : std::string();
  // The client gets a bare pointer into this string, so it is a member that lives until Answer
  // clears it, not a local.
  m_pendingPayload = MakeInboxPayload(from, message.GetBodyBytes(), Framework::GetProductId());
  const int32_t ownAccountType = OwnerAccountType();
  int32_t refusal = 0;
  m_calls.Run(kCallSend, &message, ownAccountType, [&](ostrum::Callback callback, void* userData, auto&) {
    ostrum::Ostrum_Kesslin* kesslin = Framework::GetKesslin();
    refusal = kesslin != nullptr
                  ? kesslin->SendMessageToUser(ownAccountType, m_transport, uid, accountType, "", 0, nullptr,
                                               m_pendingPayload.data(), static_cast<int32_t>(m_pendingPayload.size()),
                                               message.GetAlert(), 1, callback, userData)
                  : ostrum::kErrorNotInitialized;
    // Lets Answer tell a refusal by the call itself from an error that came back later.
    m_refusedAtOnce = refusal != 0;
    return refusal;
  });
}

void InboxKesslin::RemoveOne(MessageIn& message) {
  const int32_t accountType = OwnerAccountType();
  const std::string id = message.GetId();
  m_calls.Run(kCallDelete, nullptr, accountType, [&](ostrum::Callback callback, void* userData, auto&) {
    ostrum::Ostrum_Kesslin* kesslin = Framework::GetKesslin();
    return kesslin != nullptr ? kesslin->DeleteMessage(accountType, m_transport, id, 1, callback, userData)
                              : ostrum::kErrorNotInitialized;
  });
}

void InboxKesslin::Answer(Calls::Call& call, int32_t result) {
  switch (call.kind) {
    case kCallRetrieve:
      if (result == 0) {
        // The messages are in place before the status and event, so a listener can read them right
        // away.
        ReadItems(call.responses);
        call.responses.clear();
        SetLoadStatus(LOADED, "");
        SendEvent(EVENT_LOADED, true);
      } else if (result == kCancelled) {
        // A cancelled load is no error: the inbox goes back to unloaded, though listeners still
        // hear that it did not load.
        SetLoadStatus(UNLOADED, "");
        SendEvent(EVENT_LOADED, false);
      } else {
        SetLoadStatus(LOAD_ERROR, kLoadFailed, result);
        SendEvent(EVENT_LOADED, false);
      }
      return;
    case kCallSend: {
      // Cleared before CompleteStep, which may start the next send and fill the string again.
      m_pendingPayload.clear();
      MessageOut* current = CurrentOut();
      if (current != nullptr) {
        if (m_refusedAtOnce) current->SetResultCode(MessageOut::kRefused);
        current->SetResultDetail(result);
      }
      // This too has to come before CompleteStep, or it would wipe the flag a following send has
      // just set.
      m_refusedAtOnce = false;
      CompleteStep(result == 0);
      return;
    }
    default:
      // A deletion, the only other kind of call made here.
      CompleteStep(result == 0);
      return;
  }
}

void InboxKesslin::DoUnloadStorable() {
  ClearReceived();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

void InboxKesslin::DoCancelLoadStorable() {
  ReleaseCurrentOut();
  if (ostrum::Ostrum_Kesslin* kesslin = Framework::GetKesslin()) kesslin->CancelAllRequests(1);
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_LOADED, false);
}

// Sending is not supported here, so a queued message fails and ends the save with an error.
void SecureInbox::SendOne(MessageOut&) { CompleteStep(false); }

// Unlike the base version there is no payload to parse and no game to compare; the whole item is
// handed to the message.
void SecureInbox::ReadItems(const ostrum::SocialList& items) {
  for (const ostrum::BaseJsonServiceResponse& response : items) {
    const Json::Value& item = response.GetValue();
    if (!IsSecureItem(item)) continue;
    const std::string id = StringMember(item, "id");
    if (IsKnown(id)) continue;
    AddReceived(std::make_unique<SecureMessageIn>(id, StringMember(item, "to"), 0, item));
  }
}

// ---- A network user's inbox

InboxSNS::InboxSNS(UserSNS* owner) : Inbox(owner) {}

InboxSNS::~InboxSNS() {
  // The bridge was given this object as a bare pointer, so the listeners must go before it does.
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
}

// Nothing is fetched, so the load succeeds at once.
void InboxSNS::DoLoadStorable() {
  SetLoadStatus(LOADED, "");
  SendEvent(EVENT_LOADED, true);
}

void InboxSNS::DoUnloadStorable() {
  ClearReceived();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

void InboxSNS::SendOne(MessageOut& message) {
  auto* owner = static_cast<UserSNS*>(GetOwnerUser());
  const int32_t network = owner != nullptr ? owner->GetNetwork() : 0;
  std::vector<std::string> recipients = message.GetRecipients();
  // An explicit recipient list is used as it stands. Without one, the addressee must be a known
  // user of the owner's network, and the code set on the message tells which of these conditions
  // failed.
  if (recipients.empty()) {
    User* user = FindKnownUser(message.GetTo());
    int32_t code = 0;
    if (user == nullptr) {
      code = MessageOut::kUnknownUser;
    } else if (!user->IsSNS()) {
      code = MessageOut::kNotNetworkUser;
    } else if (static_cast<UserSNS*>(user)->GetNetwork() != network) {
      code = MessageOut::kOtherNetwork;
    }
    if (code != 0) {
      message.SetResultCode(code);
      CompleteStep(false);
      return;
    }
    recipients.push_back(user->GetCredential());
  }
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr) {
    CompleteStep(false);
    return;
  }
  const std::string body = message.GetBody();
  const std::string header = message.GetHeader();
  // Invites on Facebook go out as game requests, whose outcome is reported under the post event
  // and its own network value, not under the message event used below.
  if (message.IsInvite() != 0 && network == sociallib::CLIENT_SNS_FACEBOOK) {
    bridge->RegisterEventListener(SNS_POST_TO_WALL, SNSManager::kPostEventNetwork, &InboxSNS::OnSent, this);
    bridge->Share(network, body, "", header, body, "", recipients, SNSPost::kGameRequest);
    return;
  }
  // Registered before the send, so an answer given during the call is not missed.
  bridge->RegisterEventListener(SNS_MESSAGE_SENT, network, &InboxSNS::OnSent, this);
  bridge->SendMsg(network, body, recipients, header, message.IsInvite());
}

// A static function, because the bridge takes a plain function pointer and hands the inbox back as
// self.
int32_t InboxSNS::OnSent(void* self, int32_t success, int32_t) {
  static_cast<InboxSNS*>(self)->CompleteStep(success != 0);
  return 1;
}

}  // namespace socialframework
