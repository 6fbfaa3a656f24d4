/*
 * Turns completions that arrive on worker threads into callbacks on the game thread. QueueCallback
 * stores a pending record and encodes its place as the user data; Trampoline finds the record from
 * that value and queues a copy of the result; Pump calls the stored callback with the mutex
 * released, then counts the record done. Records keep their index until nothing is outstanding,
 * when the array empties and its generation goes up. Each prepared slot must therefore end in a
 * result or a Withdraw, or the array keeps growing.
 */
#include "social_framework/callback_queue.h"

#include <deque>
#include <vector>

#include "libs/zksociallib_development/sns_types.h"
#include "libs/zkwebtools/thread.h"
#include "social_framework/diagnostics.h"
#include "social_framework/framework.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

constexpr int32_t kForbidden = 403;
constexpr int32_t kUnauthorized = 401;
constexpr int32_t kFacebookAccount = 0;

// A slot's user-data value carries the array's generation above the index, so that a result for
// an index of an emptied array never reaches the call that reuses the index.
constexpr int kIndexBits = 24;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;

// A record leaves kPrepared once, for one of the other two states, and that single change keeps it
// from being counted done twice.
enum PendingState : int32_t { kPrepared = 0, kReceived = 2, kWithdrawn = 3 };

struct PendingRecord {
  CallbackQueue::Callback callback = nullptr;
  void* caller = nullptr;
  bool unregistered = false;
  int32_t state = kPrepared;
  int32_t accountType = 0;
};

struct ReadyRecord {
  CallbackQueue::Callback callback = nullptr;
  void* caller = nullptr;
  int32_t operationCode = 0;
  std::string response;
  int32_t resultCode = 0;
  int32_t slot = 0;
  uintptr_t generation = 0;
  int32_t accountType = 0;
};

struct QueueState {
  zkwebtools::Mutex mutex;
  std::vector<PendingRecord> pending;
  std::deque<ReadyRecord> ready;
  int32_t pendingCount = 0;
  uintptr_t generation = 0;
};

QueueState& State() {
  static QueueState* state = new QueueState;  // lives to program end; worker threads may still call
  return *state;
}

// Index 5 in generation 2 gives 2 * 16777216 + 5 = 33554437; Find masks out the 5 and shifts down
// to the 2. Index 0 of generation 0 encodes as a null pointer and is still a valid slot.
uintptr_t EncodeSlot(size_t index, uintptr_t generation) {
  return ((generation << kIndexBits) | (index & kIndexMask));
}

// The pending record a slot value names while its array generation is current, or null.
PendingRecord* Find(QueueState& state, const void* slot, size_t* indexOut) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(slot);
  const size_t index = value & kIndexMask;
  if ((value >> kIndexBits) != (state.generation & (UINTPTR_MAX >> kIndexBits))) return nullptr;
  if (index >= state.pending.size()) return nullptr;
  if (indexOut != nullptr) *indexOut = index;
  return &state.pending[index];
}

// One result accounted for; the array empties when nothing is outstanding. Mutex held.
void CountDone(QueueState& state) {
  // With three calls prepared and two done, the count is 1 and the array still holds 3 records, so
  // the last call's index stays valid.
  if (--state.pendingCount == 0) {
    PrintDiagnostic("Clearing Callbacks");
    state.pending.clear();
    ++state.generation;
  }
}

// The replies that the framework answers after the caller's own callback.
void HandleReplyCodes(const ReadyRecord& record) {
  // A 403 goes to the hook whatever the account; a 401 goes further only for the Facebook account,
  // and only while that user is logged in.
  if (record.resultCode == kForbidden) Framework::GetHooks().OnForbiddenReply(record.resultCode);
  if (record.resultCode != kUnauthorized || record.accountType != kFacebookAccount) return;
  UserManager* manager = UserManager::GetInstance();
  if (manager == nullptr) return;
  User* facebook = manager->FindPlayerSNS(sociallib::CLIENT_SNS_FACEBOOK);
  if (facebook == nullptr || facebook->GetLoginStatus() != User::LOGGED_IN) return;
  Framework::GetHooks().OnFacebookLoginExpired(facebook->Logout());
}

}  // namespace

void CallbackQueue::QueueCallback(Callback& callback, void*& userData, int32_t accountType) {
  QueueState& state = State();
  zkwebtools::MutexLock lock(state.mutex);
  ++state.pendingCount;
  PendingRecord record;
  record.callback = callback;
  record.caller = userData;
  record.accountType = accountType;
  state.pending.push_back(record);
  const size_t index = state.pending.size() - 1;
  callback = &CallbackQueue::Trampoline;
  userData = reinterpret_cast<void*>(EncodeSlot(index, state.generation));
  PrintDiagnostic("Callback prepared %d\n", static_cast<int>(index));
}

void CallbackQueue::Trampoline(int32_t operationCode, const std::string& response, int32_t resultCode, void* slot) {
  QueueState& state = State();
  // The lines are printed after the mutex is let go, with the values read under it.
  int arraySize = 0;
  int pendingCount = 0;
  bool queued = false;
  size_t index = 0;
  {
    zkwebtools::MutexLock lock(state.mutex);
    arraySize = static_cast<int>(state.pending.size());
    PendingRecord* pending = Find(state, slot, &index);
    // Only the first result of an outstanding call counts; a withdrawn or answered slot ignores more.
    if (pending != nullptr && pending->state == kPrepared) {
      pendingCount = state.pendingCount;
      ReadyRecord record;
      record.callback = pending->callback;
      record.caller = pending->caller;
      record.operationCode = operationCode;
      record.response = response;
      record.resultCode = resultCode;
      record.slot = static_cast<int32_t>(index);
      record.generation = state.generation;
      record.accountType = pending->accountType;
      // The pending count stays as it is: the result is outstanding until Pump is through with it,
      // which keeps its index and generation valid.
      pending->state = kReceived;
      state.ready.push_back(std::move(record));
      queued = true;
    }
  }
  PrintDiagnostic("Ostrum Callback received %d size: %d\n", SlotNumber(slot), arraySize);
  if (queued) {
    PrintDiagnostic("App ready callback queued %d. Total Ostrum Pending: %d\n", static_cast<int>(index), pendingCount);
  }
}

void CallbackQueue::Pump() {
  QueueState& state = State();
  state.mutex.Lock();
  while (!state.ready.empty()) {
    ReadyRecord record = std::move(state.ready.front());
    state.ready.pop_front();
    if (record.generation == state.generation && static_cast<size_t>(record.slot) < state.pending.size()) {
      // Read at delivery time, so a caller that unregisters after its result was queued is skipped
      // too; the reply codes are then not handled either.
      if (state.pending[record.slot].unregistered) {
        PrintDiagnostic("Callback with unregistered caller, skipped\n");
      } else {
        // Released so that workers can queue results and the callback can prepare new calls
        // meanwhile.
        state.mutex.Unlock();
        if (record.callback != nullptr) {
          record.callback(record.operationCode, record.response, record.resultCode, record.caller);
        }
        HandleReplyCodes(record);
        state.mutex.Lock();
      }
      // Counted after the callback: if the last outstanding one prepares another call, the count
      // goes 1, 2, 1 and the array is not emptied.
      CountDone(state);
    }
  }
  state.mutex.Unlock();
}

void CallbackQueue::UnregisterCaller(const void* caller) {
  QueueState& state = State();
  zkwebtools::MutexLock lock(state.mutex);
  PrintDiagnostic("Caller unregistered %p\n", caller);
  for (PendingRecord& record : state.pending) {
    // Marks instead of erasing, since erasing would shift the indexes that other slots carry.
    // Records added later for the same address are not affected.
    if (record.caller == caller) record.unregistered = true;
  }
}

void CallbackQueue::Withdraw(void* slot) {
  QueueState& state = State();
  zkwebtools::MutexLock lock(state.mutex);
  PendingRecord* pending = Find(state, slot, nullptr);
  // A slot already answered is left to Pump; counting it here as well would lower the count twice.
  if (pending == nullptr || pending->state != kPrepared) return;
  pending->state = kWithdrawn;
  CountDone(state);
}

int32_t CallbackQueue::SlotNumber(const void* slot) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(slot) & kIndexMask);
}

int32_t CallbackQueue::GetPendingCount() {
  QueueState& state = State();
  zkwebtools::MutexLock lock(state.mutex);
  return state.pendingCount;
}

int32_t CallbackQueue::GetPendingArraySize() {
  QueueState& state = State();
  zkwebtools::MutexLock lock(state.mutex);
  // Includes records already pumped or withdrawn, so it can exceed the pending count.
  return static_cast<int32_t>(state.pending.size());
}

}  // namespace socialframework
