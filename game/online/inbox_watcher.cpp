/*
 * Loads the two inboxes and hands their messages to the listeners. Start, the stream and the
 * reload timer only set reload flags; Update turns them into loads, and only in the idle screen,
 * so several requests before that collapse into one load. The load callbacks then pass the
 * messages on, and for the secure inbox also remove the handled ones and save the result. In the
 * inbox calls, false means the plain inbox and true the secure one.
 */
#include "game/online/inbox_watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kovo::online {

void InboxListener::Dispatch(InboxListener& listener, int32_t code) {
  switch (code) {
    case kInboxLoaded: listener.OnInboxLoaded(); break;
    case kSecureInboxLoaded: listener.OnSecureInboxLoaded(); break;
    case kUnknownEvent: listener.OnUnknownEvent(); break;
    default: break;
  }
}

InboxWatcher::InboxWatcher(Links links) : links_(std::move(links)) {}

InboxWatcher::~InboxWatcher() {
  if (links_.inbox == nullptr) return;
  // The callbacks capture this, so those that were set are cleared before the watcher goes away.
  if (started_) {
    links_.inbox->SetLoadListener(false, nullptr);
    links_.inbox->SetLoadListener(true, nullptr);
  }
  if (streamRegistered_) links_.inbox->SetStreamMessageListener(nullptr);
}

int64_t InboxWatcher::Now() const {
  if (links_.monotonicSeconds) return links_.monotonicSeconds();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void InboxWatcher::AddListener(InboxListener* listener) {
  if (listener == nullptr) return;
  listener->owner = this;
  listeners_.push_back(listener);
}

void InboxWatcher::Start() {
  if (links_.inbox != nullptr) {
    links_.inbox->SetLoadListener(false, [this](bool success) { OnInboxLoaded(success); });
    links_.inbox->SetLoadListener(true, [this](bool success) { OnSecureInboxLoaded(success); });
    started_ = true;
  }
  reloadInbox_ = true;
  reloadSecureInbox_ = true;
}

void InboxWatcher::Update() {
  if (links_.inbox == nullptr || !links_.inIdleScreen || !links_.inIdleScreen()) return;
  InboxLink& inbox = *links_.inbox;
  if (reloadInbox_) {
    // Cleared before the load starts, so a request that arrives during it is kept for a later
    // Update.
    reloadInbox_ = false;
    if (inbox.IsLoaded(false)) inbox.Unload(false);
    inbox.Load(false);
  }
  if (reloadSecureInbox_) {
    lastSecureReload_ = Now();
    reloadSecureInbox_ = false;
    // The removals not yet saved are in the loaded inbox, so the save is tried again before the
    // unload.
    if (saveFailed_ && inbox.IsLoaded(true)) saveFailed_ = inbox.SaveSecureInbox() != 0;
    if (inbox.IsLoaded(true)) inbox.Unload(true);
    inbox.Load(true);
  } else {
    const int64_t since = Now() - lastSecureReload_;
    // Only sets the flag; the reload runs on a later Update. The negative test covers a supplied
    // clock that jumped back, which would otherwise hold the reload off until it caught up.
    if (since > kSecureReloadSeconds || since < -kSecureReloadSeconds) reloadSecureInbox_ = true;
  }
}

void InboxWatcher::OnInboxLoaded(bool success) {
  if (success && links_.inbox != nullptr) {
    for (const InboxMessage& message : links_.inbox->GetMessages(false)) {
      for (InboxListener* listener : listeners_) listener->OnInboxMessage(message);
    }
    for (InboxListener* listener : listeners_) InboxListener::Dispatch(*listener, InboxListener::kInboxLoaded);
  }
  RegisterOnStream();
}

void InboxWatcher::OnSecureInboxLoaded(bool success) {
  if (success && links_.inbox != nullptr) {
    InboxLink& inbox = *links_.inbox;
    for (const InboxMessage& message : inbox.GetMessages(true)) {
      bool handled = true;
      if (links_.isApplied && links_.isApplied(message.id)) {
        // Applied before; only its removal was lost.
      } else if (links_.clanHandleMessage && links_.clanHandleMessage(message)) {
      } else {
        // The call stands left of &&, so each listener gets the message even after another refused
        // it; one false is enough to keep it.
        for (InboxListener* listener : listeners_) handled = listener->OnSecureMessage(message) && handled;
      }
      if (handled) inbox.RemoveMessage(true, message.id);
    }
    for (InboxListener* listener : listeners_) InboxListener::Dispatch(*listener, InboxListener::kSecureInboxLoaded);
    saveFailed_ = inbox.SaveSecureInbox() != 0;
    if (saveFailed_) std::fprintf(stderr, "InboxWatcher: the secure inbox could not be saved; tried again at the next reload\n");
    // The interval is counted again from the end of a successful load, not from its start.
    lastSecureReload_ = Now();
  }
  RegisterOnStream();
}

void InboxWatcher::RegisterOnStream() {
  if (streamRegistered_ || links_.inbox == nullptr) return;
  // Both load callbacks end here, so whichever inbox finishes second does the registration, and
  // the flag keeps it to one.
  if (!links_.inbox->IsLoaded(false) || !links_.inbox->IsLoaded(true)) return;
  streamRegistered_ = true;
  links_.inbox->SetStreamMessageListener([this](int32_t status, int32_t transport) { OnStreamMessage(status, transport); });
}

void InboxWatcher::OnStreamMessage(int32_t status, int32_t transport) {
  // Other statuses are ignored. Transport 1 asks for the secure inbox, 0 for the plain one.
  if (status != 1) return;
  if (transport == 1) reloadSecureInbox_ = true;
  if (transport == 0) reloadInbox_ = true;
}

}  // namespace kovo::online
