/*
 * Answers the timers' clock questions from the framework's server clock and passes their
 * server-time requests to the online layer.
 */
#include "game/running/online_server_clock.h"

#include "game/running/online_links_internal.h"
#include "social_framework/framework.h"
#include "social_framework/server_clock.h"

namespace kovo::profile {

bool OnlineServerClock::IsServerTimeKnown() {
  return socialframework::Framework::GetServerClock().GetState() == kServerClockKnown;
}

int64_t OnlineServerClock::GetServerTimeNow() {
  const socialframework::ServerClock& clock = socialframework::Framework::GetServerClock();
  return clock.GetState() == kServerClockKnown ? static_cast<int64_t>(clock.Now()) : 0;
}

void OnlineServerClock::RequestServerTime(ServerTimer* timer) {
  // The timer is both the request's owner and a raw capture, so it must cancel before it is
  // destroyed.
  requests_.Request(timer, [timer](int64_t serverTime) { timer->OnServerTime(serverTime); });
}

}  // namespace kovo::profile
