#pragma once

// One listener record on an event dispatcher of the social framework (a user, the inbox stream),
// kept across the framework's restarts: Attach puts it on the dispatcher that holds the role now
// (the main player, a network's player, the stream), moving it from one that went on living, and a
// dispatcher that has gone takes its records with it. The callback gets the record as its user
// data; OwnerOf gives what the record was made for.

#include <cstdint>
#include <memory>

#include "social_framework/event_dispatcher.h"
#include "social_framework/user.h"

namespace kovo::online {

template <class Data>
class FrameworkEventRecord {
 public:
  using Dispatcher = socialframework::SimpleEventDispatcher<Data>;
  using Callback = typename Dispatcher::Callback;

  FrameworkEventRecord(int32_t event, Callback callback, void* owner)
      : event_(event), callback_(callback), owner_(owner) {}
  ~FrameworkEventRecord() { Detach(); }
  FrameworkEventRecord(const FrameworkEventRecord&) = delete;
  FrameworkEventRecord& operator=(const FrameworkEventRecord&) = delete;

  // Null leaves the record where it is.
  void Attach(Dispatcher* dispatcher) {
    if (dispatcher == nullptr || (dispatcher == dispatcher_ && Alive())) return;
    Detach();
    dispatcher->RegisterEventListener(event_, callback_, this);
    dispatcher_ = dispatcher;
    alive_ = dispatcher->GetAliveFlag();
  }

  template <class Owner>
  static Owner* OwnerOf(void* record) {
    return static_cast<Owner*>(static_cast<FrameworkEventRecord*>(record)->owner_);
  }

  void Detach() {
    if (Alive()) dispatcher_->UnregisterListener(this);
    dispatcher_ = nullptr;
    alive_.reset();
  }

 private:
  bool Alive() const { return dispatcher_ != nullptr && alive_ != nullptr && *alive_; }

  int32_t event_;
  Callback callback_;
  void* owner_;
  Dispatcher* dispatcher_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

using FrameworkUserListener = FrameworkEventRecord<socialframework::OnlineEventData>;

}  // namespace kovo::online
