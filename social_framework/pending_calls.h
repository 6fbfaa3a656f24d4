#pragma once

// The asynchronous online-client calls of one service object. Each call carries its own answer
// list, which the client fills on a worker thread, and the object to tell; the object's answer
// runs on the game thread through the callback queue. When the object goes first, its calls stay
// alive with no object, so that a late reply is dropped and the list it writes still exists. A
// call the client refuses at once is answered at once with the refusal code. Game thread only.

#include <cstdint>
#include <set>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "social_framework/callback_queue.h"

namespace socialframework {

template <class Owner>
class PendingCalls {
 public:
  struct Call {
    Owner* owner = nullptr;
    PendingCalls* calls = nullptr;
    int32_t kind = 0;
    void* subject = nullptr;  // what the call is about (a request, a message), not owned
    ostrum::SocialList responses;
  };
  using Answer = void (Owner::*)(Call& call, int32_t result);

  PendingCalls(Owner* owner, Answer answer) : m_owner(owner), m_answer(answer) {}
  ~PendingCalls() {
    for (Call* call : m_calls) call->owner = nullptr;
  }
  PendingCalls(const PendingCalls&) = delete;
  PendingCalls& operator=(const PendingCalls&) = delete;

  // start(callback, userData, responses) makes the client call and returns its immediate code.
  template <class Start>
  void Run(int32_t kind, void* subject, int32_t accountType, Start start) {
    auto* call = new Call;
    call->owner = m_owner;
    call->calls = this;
    call->kind = kind;
    call->subject = subject;
    m_calls.insert(call);
    ostrum::Callback callback = &PendingCalls::OnReply;
    void* userData = call;
    CallbackQueue::QueueCallback(callback, userData, accountType);
    const int32_t queued = start(callback, userData, call->responses);
    if (queued != 0) {
      // Refused at once: the client never calls back, so the refusal is the answer.
      CallbackQueue::Withdraw(userData);
      Finish(call, queued);
    }
  }

  size_t GetCount() const { return m_calls.size(); }

 private:
  static void OnReply(int32_t, const std::string&, int32_t result, void* data) {
    auto* call = static_cast<Call*>(data);
    if (call == nullptr) return;
    if (call->owner == nullptr) {
      delete call;
      return;
    }
    call->calls->Finish(call, result);
  }
  // The answer may destroy the owner and with it this set: nothing of it is used afterwards.
  void Finish(Call* call, int32_t result) {
    m_calls.erase(call);
    Owner* owner = call->owner;
    const Answer answer = m_answer;
    (owner->*answer)(*call, result);
    delete call;
  }

  Owner* m_owner;
  Answer m_answer;
  std::set<Call*> m_calls;
};

}  // namespace socialframework
