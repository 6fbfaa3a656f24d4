#pragma once

// Keeps the player's inbox and secure inbox fresh in quiet screens: reloads a box when the inbox
// stream announces a message, and the secure inbox at least every 15 minutes (monotonic clock).
// Inbox messages go to the listeners and stay; each secure message goes to the clan manager
// first, else to the listeners, and is removed once handled; a message whose grants are already
// on record is removed without being offered again, and a failed inbox save is retried at the
// next reload.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/inbox_types.h"

namespace kovo::online {

class InboxWatcher;

class InboxListener {
 public:
  enum Code : int32_t { kInboxLoaded = 0, kSecureInboxLoaded = 1, kUnknownEvent = -1 };
  virtual ~InboxListener() { owner = nullptr; }
  virtual void OnInboxLoaded() {}
  virtual void OnSecureInboxLoaded() {}
  virtual void OnInboxMessage(const InboxMessage& message) { (void)message; }
  // False keeps the message in the secure inbox (its grants could not be saved yet).
  virtual bool OnSecureMessage(const InboxMessage& message) {
    (void)message;
    return true;
  }
  virtual void OnUnknownEvent() {}

  static void Dispatch(InboxListener& listener, int32_t code);

  InboxWatcher* owner = nullptr;
};

// The main player's two inboxes and the inbox stream, as the social framework holds them.
class InboxLink {
 public:
  virtual ~InboxLink() = default;
  virtual bool IsLoaded(bool secure) = 0;
  virtual void Load(bool secure) = 0;
  virtual void Unload(bool secure) = 0;
  virtual std::vector<InboxMessage> GetMessages(bool secure) = 0;
  virtual void RemoveMessage(bool secure, const std::string& id) = 0;
  // Saves the secure inbox to its service; 0 on success.
  virtual int32_t SaveSecureInbox() = 0;
  // A box's load end, with its success flag.
  virtual void SetLoadListener(bool secure, std::function<void(bool success)> listener) = 0;
  // The stream's message event 1 with its status and transport (0 "inbox", 1 "secured").
  virtual void SetStreamMessageListener(std::function<void(int32_t status, int32_t transport)> listener) = 0;
};

class InboxWatcher {
 public:
  static constexpr int64_t kSecureReloadSeconds = 900;

  struct Links {
    InboxLink* inbox = nullptr;
    std::function<bool()> inIdleScreen;
    // Monotonic seconds; null: the steady clock.
    std::function<int64_t()> monotonicSeconds;
    // The clan manager's handling of a secure message; null: no clan manager.
    std::function<bool(const InboxMessage&)> clanHandleMessage;
    // The message's grants are on record (and saved).
    std::function<bool(const std::string& id)> isApplied;
  };

  explicit InboxWatcher(Links links);
  // Takes back the listeners it gave the inbox link, which outlives it (a load the framework's
  // shutdown ends after the watcher is gone must not reach it).
  ~InboxWatcher();
  InboxWatcher(const InboxWatcher&) = delete;
  InboxWatcher& operator=(const InboxWatcher&) = delete;

  // Not owned.
  void AddListener(InboxListener* listener);
  void Start();
  void Update();

  bool IsStreamRegistered() const { return streamRegistered_; }
  bool IsInboxReloadPending() const { return reloadInbox_; }
  bool IsSecureReloadPending() const { return reloadSecureInbox_; }

 private:
  void OnInboxLoaded(bool success);
  void OnSecureInboxLoaded(bool success);
  void RegisterOnStream();
  void OnStreamMessage(int32_t status, int32_t transport);
  int64_t Now() const;

  Links links_;
  std::vector<InboxListener*> listeners_;
  int64_t lastSecureReload_ = 0;
  bool started_ = false;  // its load listeners are on the inbox link
  bool streamRegistered_ = false;
  bool reloadInbox_ = true;
  bool reloadSecureInbox_ = true;
  bool saveFailed_ = false;
};

}  // namespace kovo::online
