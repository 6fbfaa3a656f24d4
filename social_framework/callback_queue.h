#pragma once

// The hand-off of online-client completions to the game thread. Before an asynchronous client call
// the caller registers its callback and itself here and passes the trampoline and the slot it got
// to the client instead; the trampoline (on a client worker thread) queues the result, and Pump
// (game thread) calls the registered callback. A caller that goes away unregisters, so that its
// results are dropped; a caller whose call the client refused at once withdraws its slot and
// handles the refusal code as the answer. One queue for the whole program.

#include <cstdint>
#include <string>

#include "libs/ostrum/source/ostrum_request.h"

namespace socialframework {

class CallbackQueue {
 public:
  using Callback = ostrum::Callback;

  // Game thread. Replaces callback by the trampoline and userData by the new slot; the caller then
  // hands both to the client. accountType is the account the call is made under (19 anonymous).
  static void QueueCallback(Callback& callback, void*& userData, int32_t accountType);
  // Client worker thread: the substitute callback. A slot that is not outstanding is ignored.
  static void Trampoline(int32_t operationCode, const std::string& response, int32_t resultCode, void* slot);
  // Game thread: calls the callbacks of every received result, in order of arrival.
  static void Pump();
  // Any thread: the caller's outstanding results are dropped when they arrive.
  static void UnregisterCaller(const void* caller);
  // Game thread: takes back a slot whose call the client refused at once (it never calls back);
  // counted as pumped, nothing is called.
  static void Withdraw(void* slot);

  // The slot number a QueueCallback user-data value stands for (as printed).
  static int32_t SlotNumber(const void* slot);
  // Prepared calls whose result has not been pumped or withdrawn.
  static int32_t GetPendingCount();
  static int32_t GetPendingArraySize();
};

}  // namespace socialframework
