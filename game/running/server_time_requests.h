#pragma once

// The online layer's server-time requests as the running game's clocks and tournaments ask them.
// Game thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

namespace kovo::profile {

// Server-time requests of the online layer's task pool, each answered on the game thread during
// the pool's update with the seconds (0 when the client failed). A request whose owner cancels it,
// or whose holder goes away, is not answered.
class ServerTimeRequests {
 public:
  ServerTimeRequests();
  ~ServerTimeRequests();
  ServerTimeRequests(const ServerTimeRequests&) = delete;
  ServerTimeRequests& operator=(const ServerTimeRequests&) = delete;

  void Request(const void* owner, std::function<void(int64_t serverTime)> done);
  void Cancel(const void* owner);
  size_t GetPendingCount() const { return pending_.size(); }

  struct Answer;

 private:
  void Finish(Answer* answer, int32_t serverTime);
  std::list<std::unique_ptr<Answer>> pending_;
};

}  // namespace kovo::profile
