/*
 * Keeps a message body as JSON, with the type and message text cached beside it. The constructor
 * parses a received body and the setters write the cache and the JSON together, so both agree when
 * ToMessageOut serialises the JSON. The body is either null, for an empty record, or an object,
 * which the readers check before looking up a key.
 */
#include "game/online/game_message.h"

#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

constexpr int kMaxBodyNesting = 16;
// Indexed by the Type values, so the order must follow the enum; entry 0 stands for the unknown
// type and is not searched.
constexpr const char* kTypeTexts[] = {"", "gift", "challenge", "challengeResponse"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

GameMessage::GameMessage(const InboxMessage* message) {
  if (message == nullptr) return;
  Json::Value parsed;
  const std::string& text = message->body;
  // Parsed into a local value first, so a malformed or non-object body leaves the record in its
  // default state.
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &parsed, kMaxBodyNesting) ||
      !parsed.isObject()) {
    return;
  }
  body_ = std::move(parsed);
  typeText_ = ReadText("type");
  message_ = ReadText("message");
  enumType_ = TypeOfText(typeText_);
}

bool GameMessage::EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

int32_t GameMessage::TypeOfText(const std::string& text) {
  for (int32_t type = GM_TYPE_GIFT; type < GM_TYPE_COUNT; ++type) {
    if (EqualsIgnoringCase(text, kTypeTexts[type])) return type;
  }
  return GM_TYPE_UNKNOWN;
}

// Keeps the text as given even when it names no known type: "GIFT" is stored unchanged with type
// 1, "other" with type 0.
void GameMessage::SetType(const std::string& type) {
  typeText_ = type;
  body_["type"] = type;
  enumType_ = TypeOfText(type);
}

void GameMessage::SetEnumType(int32_t type) {
  // The range check also protects the table index below.
  if (type < GM_TYPE_GIFT || type >= GM_TYPE_COUNT) return;
  SetType(kTypeTexts[type]);
}

void GameMessage::SetMessage(const std::string& message) {
  message_ = message;
  body_["message"] = message;
}

std::string GameMessage::ReadText(const char* key) const {
  if (!body_.isObject()) return std::string();
  // The const lookup yields a null value for a missing key and adds nothing to the body.
  const Json::Value& value = body_[key];
  return value.isString() ? value.asString() : std::string();
}

int32_t GameMessage::ReadInt(const char* key) const {
  if (!body_.isObject()) return 0;
  const Json::Value& value = body_[key];
  // Text, fractions and numbers beyond the int range all read as 0, the same as a missing key.
  return value.isInt() ? value.asInt() : 0;
}

std::vector<Gift> GameMessage::GetGifts() const {
  std::vector<Gift> gifts;
  if (!body_.isObject() || !body_["gifts"].isArray()) return gifts;
  for (const Json::Value& entry : body_["gifts"]) {
    if (!entry.isObject()) continue;
    const Json::Value& name = entry["name"];
    const Json::Value& value = entry["value"];
    // A gift lacking a name or value is still returned, with an empty string in that place.
    gifts.push_back({name.isString() ? name.asString() : std::string(),
                     value.isString() ? value.asString() : std::string()});
  }
  return gifts;
}

void GameMessage::AddGift(const Gift& gift) {
  // Creates the list on first use; a "gifts" value that is not an array is replaced.
  if (!body_.isObject() || !body_["gifts"].isArray()) body_["gifts"] = Json::Value(Json::arrayValue);
  Json::Value entry;
  entry["name"] = gift.name;
  entry["value"] = gift.value;
  body_["gifts"].append(entry);
}

std::shared_ptr<MessageOut> GameMessage::ToMessageOut(const std::string& recipient) {
  auto out = std::make_shared<MessageOut>();
  out->recipient = recipient;
  // An empty record is sent as an empty object, not as JSON null.
  out->body = zkwebtools::CompactJson(body_.isNull() ? Json::Value(Json::objectValue) : body_);
  // Counts one byte more than the text: a body of 20 characters gives 21.
  out->size = out->body.size() + 1;
  lastOut_ = out;
  return out;
}

}  // namespace kovo::online
