/*
 * Builds the message records from raw bytes or JSON. Bytes are copied into the record, so the
 * caller's buffers may go away afterwards. A server message keeps its JSON object instead and
 * parses the gifts out of it on each request. Outgoing messages are made on the heap and handed
 * out through a counted reference.
 */
#include "social_framework/message.h"

#include <utility>

#include "social_framework/json_fields.h"

namespace socialframework {

namespace {

// A null pointer or a size of zero or less gives an empty vector, so a negative size never reaches
// the pointer arithmetic.
std::vector<uint8_t> Copy(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

Message::Message(const uint8_t* body, int32_t bodySize, const uint8_t* header, int32_t headerSize, int32_t isInvite)
    : m_body(Copy(body, bodySize)), m_header(Copy(header, headerSize)), m_isInvite(isInvite) {}

MessageIn::MessageIn(const std::string& id, int32_t date, const std::string& sender, const std::string& to,
                     const uint8_t* body, int32_t bodySize, const uint8_t* header, int32_t headerSize,
                     int32_t isInvite)
    : Message(body, bodySize, header, headerSize, isInvite), m_id(id), m_date(date), m_userId(sender), m_to(to) {}

// The result is a reference, so the empty text has to be a static that outlives the call.
const std::string& MessageIn::GetSecureType() const {
  static const std::string none;
  return none;
}

// The base gets no bytes, so GetBody is empty here and the content is found only in the payload.
SecureMessageIn::SecureMessageIn(const std::string& id, const std::string& to, int32_t date,
                                 const Json::Value& message)
    : MessageIn(id, date, kSender, to, nullptr, 0, nullptr, 0, 0), m_payload(message) {
  ReadStringMember(m_payload, "type", m_secureType);
}

std::vector<Gift> SecureMessageIn::GetSecureGifts() const {
  std::vector<Gift> gifts;
  std::string text;
  // The body is a string that itself holds JSON, so it needs a second parse. With a "gifts" array
  // of an object, the number 5 and another object, two gifts come back.
  if (!ReadStringMember(m_payload, "body", text)) return gifts;
  Json::Value body;
  if (!ParseJson(text, body) || !HasMember(body, "gifts")) return gifts;
  const Json::Value& list = body["gifts"];
  if (!list.isArray()) return gifts;
  for (const Json::Value& element : list) {
    if (element.isObject()) gifts.emplace_back(element);
  }
  return gifts;
}

MessageOut::MessageOut(const std::string& to, const uint8_t* body, int32_t bodySize, const uint8_t* header,
                       int32_t headerSize, int32_t isInvite, int32_t alert)
    : Message(body, bodySize, header, headerSize, isInvite), m_to(to), m_alert(alert) {}

// The count starts at 0 and the reference raises it to 1.
MessageOutRef MessageOut::Create(const std::string& to, const uint8_t* body, int32_t bodySize, const uint8_t* header,
                                 int32_t headerSize, int32_t isInvite, int32_t alert) {
  return MessageOutRef(new MessageOut(to, body, bodySize, header, headerSize, isInvite, alert));
}

MessageOutRef MakeMessageOut(const std::string& to, const std::string& body, const std::string& header,
                             int32_t isInvite, int32_t alert) {
  // Sizes are passed along with the pointers, so text with zero bytes inside is kept whole.
  return MessageOut::Create(to, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()),
                            reinterpret_cast<const uint8_t*>(header.data()), static_cast<int32_t>(header.size()),
                            isInvite, alert);
}

}  // namespace socialframework
