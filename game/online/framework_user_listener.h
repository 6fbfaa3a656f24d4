#pragma once

// One listener record on a user of the social framework, kept across the framework's restarts:
// Attach puts it on the user that holds the role now (the main player, a network's player), moving
// it from a user that went on living, and a user that has gone takes its records with it. The
// callback gets the record as its user data; OwnerOf gives what the record was made for.

#include <cstdint>
#include <memory>

#include "social_framework/user.h"

namespace kovo::online {

class FrameworkUserListener {
 public:
  using Callback = socialframework::User::Callback;

  FrameworkUserListener(int32_t event, Callback callback, void* owner)
      : event_(event), callback_(callback), owner_(owner) {}
  ~FrameworkUserListener() { Detach(); }
  FrameworkUserListener(const FrameworkUserListener&) = delete;
  FrameworkUserListener& operator=(const FrameworkUserListener&) = delete;

  // Null leaves the record where it is.
  void Attach(socialframework::User* user) {
    if (user == nullptr || (user == user_ && Alive())) return;
    Detach();
    user->RegisterEventListener(event_, callback_, this);
    user_ = user;
    alive_ = user->GetAliveFlag();
  }

  template <class Owner>
  static Owner* OwnerOf(void* record) {
    return static_cast<Owner*>(static_cast<FrameworkUserListener*>(record)->owner_);
  }

  void Detach() {
    if (Alive()) user_->UnregisterListener(this);
    user_ = nullptr;
    alive_.reset();
  }

 private:
  bool Alive() const { return user_ != nullptr && alive_ != nullptr && *alive_; }

  int32_t event_;
  Callback callback_;
  void* owner_;
  socialframework::User* user_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

}  // namespace kovo::online
