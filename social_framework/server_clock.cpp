/*
 * Keeps a server time together with the device uptime at which it was taken, and works out the
 * current time from both. A load passes the client a heap record to write the time into, which the
 * reply reads and frees. The reply, SyncTo and a load that cannot start all end in OnServerTime,
 * which sets the load status and then tells the listeners.
 */
#include "social_framework/server_clock.h"

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/utilities.h"

namespace socialframework {
namespace {

constexpr int32_t kAnonymousAccount = 19;

// One server-time call: the client writes the time into the call's own field on its worker, and
// the game thread reads it once the reply is pumped.
struct ServerTimeCall {
  ServerClock* clock = nullptr;
  // Negative until a time is written, so a reply that brought none counts as failed.
  int32_t seconds = -1;
};

}  // namespace

ServerClock::ServerClock() : Loadable(nullptr, kName, new AlwaysExpired) { Reset(); }

void ServerClock::Reset() {
  m_serverSeconds = static_cast<uint32_t>(CurrentTimeSeconds());
  m_serverMillis = static_cast<uint64_t>(m_serverSeconds) * 1000u;
  m_uptimeAtSync = GetUptimeMicros();
  ResetLoadStatus();
}

uint32_t ServerClock::Now() const {
  // Whole seconds only: a base of 1000 with 2500 ms elapsed gives 1002. The remainder does not get
  // lost between calls, as the elapsed time is measured from the last sync each time.
  return m_serverSeconds + static_cast<uint32_t>(ElapsedMillis(m_uptimeAtSync) / 1000u);
}

int32_t ServerClock::GetState() const {
  switch (GetLoadState()) {
    case LOADING:
      return 1;
    case LOADED:
      return 2;
    default:
      return 0;
  }
}

void ServerClock::SyncFromLocator() {
  ostrum::Ostrum* client = Framework::GetOstrum();
  std::shared_ptr<ostrum::Tessary> locator = client != nullptr ? client->GetTessary() : nullptr;
  const int32_t seconds = locator != nullptr ? locator->GetServerTimeFromDate() : -1;
  if (seconds < 0) return;
  SyncTo(static_cast<uint32_t>(seconds));
}

void ServerClock::SyncTo(uint32_t serverSeconds) { OnServerTime(true, serverSeconds); }

void ServerClock::DoLoad() {
  ostrum::Ostrum* client = Framework::GetOstrum();
  if (client == nullptr) {
    OnServerTime(false, 0);
    return;
  }
  auto* call = new ServerTimeCall;
  call->clock = this;
  ostrum::Callback callback = &ServerClock::OnServerTimeReply;
  void* userData = call;
  CallbackQueue::QueueCallback(callback, userData, kAnonymousAccount);
  const int32_t queued = client->GetServerTimeStamp(&call->seconds, 1, callback, userData);
  if (queued != 0) {
    // Withdrawn before the record is deleted, because the queue was given a pointer to it above.
    CallbackQueue::Withdraw(userData);
    delete call;
    OnServerTime(false, 0);
  }
}

void ServerClock::OnServerTimeReply(int32_t, const std::string&, int32_t result, void* data) {
  auto* call = static_cast<ServerTimeCall*>(data);
  if (call == nullptr) return;
  if (call->clock != nullptr) {
    // A negative time makes the cast meaningless, but success is then false and OnServerTime
    // ignores the value.
    call->clock->OnServerTime(result == 0 && call->seconds >= 0, static_cast<uint32_t>(call->seconds));
  }
  delete call;
}

void ServerClock::OnServerTime(bool success, uint32_t serverSeconds) {
  if (success) {
    m_serverSeconds = serverSeconds;
    m_serverMillis = static_cast<uint64_t>(serverSeconds) * 1000u;
    m_uptimeAtSync = GetUptimeMicros();
    SetLoadStatus(LOADED, "");
  } else {
    SetLoadStatus(LOAD_ERROR, kLoadFailed);
  }
  SendEvent(EVENT_LOADED, success);
}

}  // namespace socialframework
