#pragma once

// The inbox watcher's boxes over the social framework: the main player's inbox and secure inbox,
// and the alerts service's push stream. A box's load end reaches the watcher's listener; a
// secure inbox's save sends its removals to the messaging service (a removal that fails puts the
// message back, and the grant ledger keeps it from being granted twice).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/inbox_watcher.h"

namespace socialframework {
class InboxKesslin;
class InboxStream;
struct InboxStreamMessage;
class MessageIn;
class OnlineEventData;
}  // namespace socialframework

namespace kovo::online {

class FrameworkInboxLink : public InboxLink {
 public:
  FrameworkInboxLink() = default;
  ~FrameworkInboxLink() override;
  FrameworkInboxLink(const FrameworkInboxLink&) = delete;
  FrameworkInboxLink& operator=(const FrameworkInboxLink&) = delete;

  bool IsLoaded(bool secure) override;
  // Without a main player the load fails at once.
  void Load(bool secure) override;
  void Unload(bool secure) override;
  std::vector<InboxMessage> GetMessages(bool secure) override;
  void RemoveMessage(bool secure, const std::string& id) override;
  // Starts the save of the removals: 0 when started, -1 without a secure inbox.
  int32_t SaveSecureInbox() override;
  void SetLoadListener(bool secure, std::function<void(bool success)> listener) override;
  // Registered on the stream once it exists (at once, or at the next load).
  void SetStreamMessageListener(std::function<void(int32_t status, int32_t transport)> listener) override;

 private:
  // One box's registration: the framework's box it listens to, and that box's life serial.
  struct Box {
    Box(FrameworkInboxLink* owner, bool isSecure) : link(owner), secure(isSecure) {}
    FrameworkInboxLink* link;
    bool secure;
    socialframework::InboxKesslin* registered = nullptr;
    uint64_t serial = 0;
    std::function<void(bool)> listener;
  };
  socialframework::InboxKesslin* Find(bool secure) const;
  // The box, its load listener registered on it.
  socialframework::InboxKesslin* Attach(Box& box);
  void Detach(Box& box);
  void AttachStream();
  static int32_t OnLoaded(void* box, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnStreamMessage(void* link, int32_t success, const socialframework::InboxStreamMessage* data);
  Box& BoxOf(bool secure) { return secure ? secure_ : inbox_; }

  Box inbox_{this, false};
  Box secure_{this, true};
  std::function<void(int32_t, int32_t)> streamListener_;
  socialframework::InboxStream* stream_ = nullptr;
};

// The watcher's form of a framework message: a secure one carries its type, its payload as data
// and the payload's body text.
InboxMessage ToInboxMessage(const socialframework::MessageIn& message);

}  // namespace kovo::online
