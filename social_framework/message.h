#pragma once

// The message records of the inboxes: Message (body and header bytes, invite flag), MessageIn (a
// received message), SecureMessageIn (a message of the game's own servers with its JSON object)
// and MessageOut (a message to send, counted because the send queue and the menus both hold it).

#include <cstdint>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "social_framework/gift.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class Inbox;
class MessageOutRef;

class Message : public LivenessTracked {
 public:
  Message(const uint8_t* body, int32_t bodySize, const uint8_t* header, int32_t headerSize, int32_t isInvite);
  virtual ~Message() = default;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  bool IsValid() const { return true; }
  // The bytes as text; empty without bytes.
  std::string GetBody() const { return std::string(m_body.begin(), m_body.end()); }
  std::string GetHeader() const { return std::string(m_header.begin(), m_header.end()); }
  int32_t GetBodySize() const { return static_cast<int32_t>(m_body.size()); }
  int32_t GetHeaderSize() const { return static_cast<int32_t>(m_header.size()); }
  int32_t IsInvite() const { return m_isInvite; }
  const std::vector<uint8_t>& GetBodyBytes() const { return m_body; }

 private:
  std::vector<uint8_t> m_body;
  std::vector<uint8_t> m_header;
  int32_t m_isInvite;
};

class MessageIn : public Message {
 public:
  MessageIn(const std::string& id, int32_t date, const std::string& sender, const std::string& to,
            const uint8_t* body, int32_t bodySize, const uint8_t* header, int32_t headerSize, int32_t isInvite);

  const std::string& GetId() const { return m_id; }
  int32_t GetDate() const { return m_date; }
  const std::string& GetUserId() const { return m_userId; }
  const std::string& GetTo() const { return m_to; }
  virtual const std::string& GetSecureType() const;
  // The gifts of a server message; none for an ordinary one.
  virtual std::vector<Gift> GetSecureGifts() const { return {}; }

 private:
  std::string m_id;
  int32_t m_date;
  std::string m_userId;
  std::string m_to;
};

class SecureMessageIn : public MessageIn {
 public:
  static constexpr char kSender[] = "Vexmoor";

  SecureMessageIn(const std::string& id, const std::string& to, int32_t date, const Json::Value& message);

  const std::string& GetSecureType() const override { return m_secureType; }
  // The elements of the "gifts" array of the JSON text in the payload's "body"; elements that are
  // not objects, a body that is not JSON text and a missing array give none.
  std::vector<Gift> GetSecureGifts() const override;
  const Json::Value& GetPayload() const { return m_payload; }

 private:
  Json::Value m_payload;
  std::string m_secureType;
};

class MessageOut : public Message {
 public:
  enum State : int32_t { kMade = 1, kQueued = 2, kSending = 3, kFailed = 6, kSent = 7 };
  struct Outcome {
    int32_t code = 0;
    int32_t detail = 0;
  };
  // The failure codes of a send.
  static constexpr int32_t kNoAccountType = 10001;
  static constexpr int32_t kRefused = 10002;
  static constexpr int32_t kUnknownUser = 10003;
  static constexpr int32_t kNotNetworkUser = 10004;
  static constexpr int32_t kOtherNetwork = 10005;

  // A new message held once by the returned reference.
  static MessageOutRef Create(const std::string& to, const uint8_t* body, int32_t bodySize, const uint8_t* header,
                            int32_t headerSize, int32_t isInvite, int32_t alert);

  int32_t AddRef() { return ++m_references; }
  // The count left; the releasing holder deletes at 0.
  int32_t Release() { return m_references > 0 ? --m_references : 0; }
  int32_t GetReferenceCount() const { return m_references; }

  bool IsValid() const { return true; }
  const std::string& GetTo() const { return m_to; }
  int32_t GetAlert() const { return m_alert; }
  int32_t GetState() const { return m_state; }
  void SetState(int32_t state) { m_state = state; }
  const Outcome& GetResult() const { return m_result; }
  void SetResultCode(int32_t code) { m_result.code = code; }
  void SetResultDetail(int32_t detail) { m_result.detail = detail; }
  // The recipients of a message that names them itself (empty: the recipient text's user).
  const std::vector<std::string>& GetRecipients() const { return m_recipients; }
  void SetRecipients(const std::vector<std::string>& recipients) { m_recipients = recipients; }

 private:
  MessageOut(const std::string& to, const uint8_t* body, int32_t bodySize, const uint8_t* header, int32_t headerSize,
             int32_t isInvite, int32_t alert);

  int32_t m_references = 0;
  std::string m_to;
  int32_t m_alert;
  int32_t m_state = kMade;
  Outcome m_result;
  std::vector<std::string> m_recipients;
};

// A counted reference to a MessageOut: copies take a count, the last one gone deletes it.
class MessageOutRef {
 public:
  MessageOutRef() = default;
  // Takes one count of the message.
  explicit MessageOutRef(MessageOut* message) : m_message(message) {
    if (m_message != nullptr) m_message->AddRef();
  }
  MessageOutRef(const MessageOutRef& other) : MessageOutRef(other.m_message) {}
  MessageOutRef(MessageOutRef&& other) noexcept : m_message(other.m_message) { other.m_message = nullptr; }
  MessageOutRef& operator=(MessageOutRef other) {
    std::swap(m_message, other.m_message);
    return *this;
  }
  ~MessageOutRef() { Reset(); }
  void Reset() {
    if (m_message != nullptr && m_message->Release() == 0) delete m_message;
    m_message = nullptr;
  }
  MessageOut* Get() const { return m_message; }
  MessageOut* operator->() const { return m_message; }
  explicit operator bool() const { return m_message != nullptr; }

 private:
  MessageOut* m_message = nullptr;
};

// A new outgoing message; the reference is its only holder.
MessageOutRef MakeMessageOut(const std::string& to, const std::string& body, const std::string& header = "",
                             int32_t isInvite = 0, int32_t alert = 0);

// What a send hands back to its caller: the queued message (none when refused) and the inbox.
struct MessageOutHandle {
  explicit MessageOutHandle(Inbox* box) : inbox(box) {}
  MessageOutHandle(Inbox* box, const MessageOutRef& queued) : message(queued), inbox(box) {}
  MessageOutRef message;
  Inbox* inbox;
};

}  // namespace socialframework
