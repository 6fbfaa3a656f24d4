#pragma once

// The server clock of the profile's timers in the running game. Game thread only.

#include <cstdint>

#include "game/profile/server_timer.h"
#include "game/running/server_time_requests.h"

namespace kovo::profile {

// The timers' clock in the running game: the device's uptime, the social framework's server clock
// (known once it has synchronised) and the online layer's server-time task.
class OnlineServerClock final : public ServerClock {
 public:
  int64_t GetSystemUptime() override { return ReadDeviceUptime(); }
  bool IsServerTimeKnown() override;
  // The framework clock's seconds once it is known, 0 before.
  int64_t GetServerTimeNow() override;
  void RequestServerTime(ServerTimer* timer) override;
  void CancelRequests(ServerTimer* timer) override { requests_.Cancel(timer); }

  const ServerTimeRequests& GetRequests() const { return requests_; }

 private:
  ServerTimeRequests requests_;
};

}  // namespace kovo::profile
