/*
 * Sorts inbox traffic into challenges, which are kept in memory, and secure messages, which are
 * acted on at once as a save restore or a batch of gifts. The value returned for a secure message
 * decides its fate: true lets the watcher remove it, false leaves it in the secure inbox. Gifts
 * are applied under the message's id, the same id the ledger is asked about later.
 */
#include "game/online/inbox_gift_listener.h"

#include <cstdio>

#include "game/profile/player_profile.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

constexpr int kMaxBodyNesting = 16;
using profile::GrantLedger;

}  // namespace

void InboxGiftListener::OnInboxMessage(const InboxMessage& message) {
  auto record = std::make_unique<GameMessage>(&message);
  if (!GameMessage::EqualsIgnoringCase(record->GetType(), "challenge")) return;
  // Both lists grow together, so a challenge and its record share one index.
  challenges_.push_back(message);
  records_.push_back(std::move(record));
}

bool InboxGiftListener::IsApplied(const std::string& messageId) {
  if (links_.granter == nullptr || !links_.granter->IsGranted(GrantLedger::Kind::kSecureMessage, messageId)) {
    return false;
  }
  profile::PlayerProfile* profile = links_.granter->Services().profile;
  // A ledger entry is not enough while the profile has unsaved changes, so a profile still dirty
  // after the flush gives false.
  if (profile->IsDirty()) profile->Flush();
  return !profile->IsDirty();
}

bool InboxGiftListener::OnSecureMessage(const InboxMessage& message) {
  const bool optional = message.secureType == "OptionalRestoreSave";
  if (optional || message.secureType == "MandatoryRestoreSave") {
    const auto& restore = optional ? links_.optionalRestore : links_.mandatoryRestore;
    if (!restore || !restore(message.id, message.data)) {
      // Kept in the secure inbox: the restore the servers asked for is not lost.
      std::fprintf(stderr, "InboxGiftListener: no restore for %s; message %s kept\n", message.secureType.c_str(),
                   message.id.c_str());
      return false;
    }
    if (links_.granter != nullptr && links_.granter->Services().outlet != nullptr) {
      GiftTrackingEvent event;
      event.action = GiftGranter::kActionRestore;
      event.sender = message.senderCredential;
      links_.granter->Services().outlet->TrackGift(event);
    }
    return true;
  }
  if (links_.granter == nullptr) return false;
  // A text body in the data object wins over the message's own body field.
  const Json::Value& bodyValue = message.data["body"];
  const std::string body = bodyValue.isString() ? bodyValue.asString() : message.body;
  const Json::Value& giftType = message.data["gift_type"];
  Json::Value parsed;
  if (!zkwebtools::ParseJsonText(body.data(), body.data() + body.size(), &parsed, kMaxBodyNesting) ||
      !parsed.isObject()) {
    // An unreadable body becomes an empty object, so the message goes on to ApplyGifts with no
    // gifts.
    parsed = Json::Value(Json::objectValue);
  }
  GiftContext context;
  context.message = parsed["message"].isString() ? parsed["message"].asString() : std::string();
  context.notify = true;
  context.sender = message.senderCredential;
  context.redeem = giftType.isString() && giftType.asString() == "hacker_redeem";
  std::vector<Gift> gifts;
  if (parsed["gifts"].isArray()) {
    for (const Json::Value& entry : parsed["gifts"]) {
      // Non-object entries are dropped, but {"name":"x","value":5} stays as name x with an empty
      // value, since 5 is not text.
      if (!entry.isObject()) continue;
      gifts.push_back({entry["name"].isString() ? entry["name"].asString() : std::string(),
                       entry["value"].isString() ? entry["value"].asString() : std::string()});
    }
  }
  const GiftGranter::BatchResult result =
      links_.granter->ApplyGifts(gifts, context, GrantLedger::Kind::kSecureMessage, message.id);
  // Only kNotSaved keeps the message; any other result lets it go.
  return result != GiftGranter::BatchResult::kNotSaved;
}

}  // namespace kovo::online
