#pragma once

// Inboxes: the messages a user received and the messages the user writes. Inbox keeps the
// received list, the queue of messages to delete on the service and the queue of messages to
// send, and its save works both queues off one request at a time from their ends. InboxKesslin is
// a social-graph user's inbox on the messaging service, SecureInbox the same user's inbox of
// server messages (which cannot send), InboxSNS a network user's inbox, which receives nothing
// and sends messages and invitations through the social-network bridge. Game thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "social_framework/loadable.h"
#include "social_framework/message.h"
#include "social_framework/pending_calls.h"

namespace socialframework {

class User;
class UserMaravel;
class UserSNS;

// One received item of the messaging service, its members taken when present and strings.
struct InboxItem {
  std::string id;
  std::string to;
  std::string deliverOn;
  std::string payload;
};
// The payload of a message on the messaging service.
struct InboxPayload {
  std::string from;
  std::string body;  // Base64
  std::string game;
};
InboxItem ReadInboxItem(const Json::Value& item);
// False for a payload text that is not JSON.
bool ReadInboxPayload(const std::string& text, InboxPayload& out);
// The compact JSON text (with its closing newline) of {"from", "body" in Base64, "game"}.
std::string MakeInboxPayload(const std::string& from, const std::vector<uint8_t>& body, const std::string& game);
// A secure item has all of "id", "to_deliver_on", "type" and "to".
bool IsSecureItem(const Json::Value& item);

class Inbox : public Storable {
 public:
  static constexpr char kSendFailed[] = "Could not send message";
  static constexpr char kRemoveFailed[] = "Could not remove message";
  static constexpr char kInboxError[] = "Inbox Error";
  static constexpr char kLoadFailed[] = "Could not load Inbox";
  static constexpr uint32_t kExpirySeconds = 10;

  explicit Inbox(User* owner);
  ~Inbox() override;

  int32_t GetNumMessages() const { return static_cast<int32_t>(m_messages.size()); }
  // Null when the index is not below the count.
  MessageIn* GetMsg(int32_t index) const;
  MessageIn* FindMsgByMsgId(const std::string& id) const;
  // Queues a message with a recipient and a body; the handle holds it (none when refused).
  MessageOutHandle SendMsg(const MessageOutRef& message);
  void RemoveMsg(int32_t index);
  void RemoveMsg(const MessageIn* message);
  void RemoveMsgByMsgId(const MessageIn* message);

  // An id in the list or in the removal queue.
  bool IsKnown(const std::string& id) const;
  size_t GetOutgoingCount() const { return m_outgoing.size(); }
  size_t GetRemovalCount() const { return m_removals.size(); }
  User* GetOwnerUser() const { return m_owner; }

 protected:
  void DoSave() override { Step(); }
  virtual void SendOne(MessageOut& message) = 0;
  virtual void RemoveOne(MessageIn& message) = 0;
  virtual void AllDone() { SetSaveResult(true, ""); }

  // The end of the current step.
  void CompleteStep(bool success);
  // The current message failed on its own (its state and code set); the queue goes on.
  void SkipCurrent();
  MessageOut* CurrentOut() const { return m_currentOut.Get(); }
  void ReleaseCurrentOut() { m_currentOut.Reset(); }
  // Newest first.
  void AddReceived(std::unique_ptr<MessageIn> message) { m_messages.insert(m_messages.begin(), std::move(message)); }
  void ClearReceived() { m_messages.clear(); }
  int32_t OwnerAccountType() const;

 private:
  void Step();
  void TakeOut(size_t index);

  User* m_owner;
  std::vector<std::unique_ptr<MessageIn>> m_messages;
  std::vector<std::unique_ptr<MessageIn>> m_removals;
  std::vector<MessageOutRef> m_outgoing;
  MessageOutRef m_currentOut;
  std::unique_ptr<MessageIn> m_currentRemoval;
};

// The messaging service's inbox (transport 2) or secure inbox (transport 3) of a social-graph user.
class InboxKesslin : public Inbox {
 public:
  static constexpr int32_t kTransport = 2;

  explicit InboxKesslin(UserMaravel* owner, int32_t transport = kTransport);
  ~InboxKesslin() override;

  const std::string& GetPendingPayload() const { return m_pendingPayload; }

 protected:
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override;
  void SendOne(MessageOut& message) override;
  void RemoveOne(MessageIn& message) override;
  // The items of a retrieve answered with 0.
  virtual void ReadItems(const ostrum::SocialList& items);

  int32_t GetTransport() const { return m_transport; }

 private:
  enum CallKind : int32_t { kCallRetrieve, kCallSend, kCallDelete };
  using Calls = PendingCalls<InboxKesslin>;
  void Answer(Calls::Call& call, int32_t result);

  int32_t m_transport;
  std::string m_pendingPayload;
  bool m_refusedAtOnce = false;  // the send being answered was refused before it was made
  Calls m_calls;
};

class SecureInbox : public InboxKesslin {
 public:
  static constexpr int32_t kSecureTransport = 3;
  explicit SecureInbox(UserMaravel* owner) : InboxKesslin(owner, kSecureTransport) {}

 protected:
  void SendOne(MessageOut& message) override;
  void ReadItems(const ostrum::SocialList& items) override;
};

class InboxSNS : public Inbox {
 public:
  explicit InboxSNS(UserSNS* owner);
  ~InboxSNS() override;

 protected:
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override { ReleaseCurrentOut(); }
  void SendOne(MessageOut& message) override;
  void RemoveOne(MessageIn&) override { CompleteStep(true); }

 private:
  static int32_t OnSent(void* self, int32_t success, int32_t network);
};

}  // namespace socialframework
