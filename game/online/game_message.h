#pragma once

// The game's record of a player message body (a gift, a race challenge or the answer to one):
// read from a received inbox message or built by the menus and turned into an outgoing message.
// The JSON object is the authority for every key; keys it was given and the record never set are
// written back unchanged.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/online/inbox_types.h"

namespace kovo::online {

class GameMessage {
 public:
  enum Type : int32_t {
    GM_TYPE_UNKNOWN = 0,
    GM_TYPE_GIFT = 1,
    GM_TYPE_CHALLENGE = 2,
    GM_TYPE_CHALLENGERESPONSE = 3,
    GM_TYPE_COUNT = 4,
  };

  // An empty record: an empty JSON value, empty texts, type 0.
  GameMessage() = default;
  // The message's body parsed as JSON (comments allowed); a body that is not a JSON object gives
  // an empty record.
  explicit GameMessage(const InboxMessage* message);

  const std::string& GetType() const { return typeText_; }
  void SetType(const std::string& type);
  int32_t GetEnumType() const { return enumType_; }
  // Only 1 to 3 name a type; any other value changes nothing.
  void SetEnumType(int32_t type);
  const std::string& GetMessage() const { return message_; }
  void SetMessage(const std::string& message);

  std::string GetChallengerCar() const { return ReadText("challengerCar"); }
  void SetChallengerCar(const std::string& car) { body_["challengerCar"] = car; }
  int32_t GetChallengerScore() const { return ReadInt("challengerScore"); }
  void SetChallengerScore(int32_t score) { body_["challengerScore"] = score; }
  std::string GetChallengeResponseCar() const { return ReadText("challengeResponseCar"); }
  void SetChallengeResponseCar(const std::string& car) { body_["challengeResponseCar"] = car; }
  int32_t GetChallengeResponseScore() const { return ReadInt("challengeResponseScore"); }
  void SetChallengeResponseScore(int32_t score) { body_["challengeResponseScore"] = score; }

  // One gift per element of "gifts", in order; elements that are not objects are skipped.
  std::vector<Gift> GetGifts() const;
  void AddGift(const Gift& gift);

  // A new outgoing message whose body is the record's JSON, compact with a final line feed; the
  // record keeps it as its last outgoing message, dropping the previous one.
  std::shared_ptr<MessageOut> ToMessageOut(const std::string& recipient);
  const std::shared_ptr<MessageOut>& GetLastMessageOut() const { return lastOut_; }
  const Json::Value& GetJson() const { return body_; }

  // The type of a text: "gift", "challenge", "challengeResponse" compared ignoring ASCII case.
  static int32_t TypeOfText(const std::string& text);
  static bool EqualsIgnoringCase(const std::string& a, const std::string& b);

 private:
  std::string ReadText(const char* key) const;
  int32_t ReadInt(const char* key) const;

  Json::Value body_;
  std::string typeText_;
  std::string message_;
  int32_t enumType_ = GM_TYPE_UNKNOWN;
  std::shared_ptr<MessageOut> lastOut_;
};

}  // namespace kovo::online
