#pragma once

// The game's listener on the inbox watcher: collects the challenges among the inbox messages and
// applies the secure messages: gift messages through the gift granter (once per message id, in
// one save with its ledger entry) and the save-restore commands.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/game_message.h"
#include "game/online/gifts.h"
#include "game/online/inbox_watcher.h"

namespace kovo::online {

class InboxGiftListener : public InboxListener {
 public:
  struct Links {
    GiftGranter* granter = nullptr;
    // The profile's restores of the message's id and data: false when none could start (no
    // profile). A restore command without its restore stays in the secure inbox.
    std::function<bool(const std::string& messageId, const Json::Value& data)> optionalRestore;
    std::function<bool(const std::string& messageId, const Json::Value& data)> mandatoryRestore;
  };

  explicit InboxGiftListener(Links links) : links_(std::move(links)) {}

  void OnInboxMessage(const InboxMessage& message) override;
  bool OnSecureMessage(const InboxMessage& message) override;

  // The message's grants are on record and saved (a pending save is tried first).
  bool IsApplied(const std::string& messageId);

  const std::vector<InboxMessage>& GetChallengeMessages() const { return challenges_; }
  const std::vector<std::unique_ptr<GameMessage>>& GetChallengeRecords() const { return records_; }

 private:
  Links links_;
  std::vector<InboxMessage> challenges_;
  std::vector<std::unique_ptr<GameMessage>> records_;
};

}  // namespace kovo::online
