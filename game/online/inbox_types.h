#pragma once

// The records of the player's inboxes as the online layer reads them: a gift, a received
// message and an outgoing one. The social framework's inbox hands messages in this form.

#include <json/value.h>

#include <memory>
#include <string>

namespace kovo::online {

// One gift of a message or an award: its name (a currency, a boost, a car, a command) and its
// value as text.
struct Gift {
  std::string name;
  std::string value;
};

// A message of the inbox or the secure inbox.
struct InboxMessage {
  // The id the inbox removes it by.
  std::string id;
  // The message's kind text.
  std::string kind;
  // The text under the message's "body" (JSON of its own).
  std::string body;
  // The sender's credential: type name, colon, user id.
  std::string senderCredential;
  // Secure messages: "OptionalRestoreSave", "MandatoryRestoreSave" or anything else (gifts).
  std::string secureType;
  // The message's data object ("body", "gift_type" ...).
  Json::Value data;
};

// A message to send: the body text and its size counting the terminating zero byte.
struct MessageOut {
  std::string recipient;
  std::string body;
  size_t size = 0;
};

}  // namespace kovo::online
