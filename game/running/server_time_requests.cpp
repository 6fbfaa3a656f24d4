#include "game/running/server_time_requests.h"

#include <utility>

#include "game/online/task_thread.h"

namespace kovo::profile {

// One request's answer: the task holds a callback bound to it, the holder keeps it until the
// answer comes or the request is cancelled.
struct ServerTimeRequests::Answer {
  ServerTimeRequests* holder = nullptr;
  const void* owner = nullptr;
  std::function<void(int64_t)> done;
  void OnTime(int32_t serverTime) { holder->Finish(this, serverTime); }
};

ServerTimeRequests::ServerTimeRequests() = default;

ServerTimeRequests::~ServerTimeRequests() {
  for (const auto& answer : pending_) online::TaskThread::Get().RemoveCallbacksFor(answer.get());
}

void ServerTimeRequests::Request(const void* owner, std::function<void(int64_t serverTime)> done) {
  auto answer = std::make_unique<Answer>();
  answer->holder = this;
  answer->owner = owner;
  answer->done = std::move(done);
  Answer* bound = answer.get();
  pending_.push_back(std::move(answer));
  (new online::ServerTimeTask(online::MakeCallback(bound, &Answer::OnTime)))->Submit();
}

void ServerTimeRequests::Cancel(const void* owner) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->owner != owner) {
      ++it;
      continue;
    }
    online::TaskThread::Get().RemoveCallbacksFor(it->get());
    it = pending_.erase(it);
  }
}

void ServerTimeRequests::Finish(Answer* answer, int32_t serverTime) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->get() != answer) continue;
    // The answer is taken out before it is handed on: the receiver may ask again at once.
    std::function<void(int64_t)> done = std::move(answer->done);
    pending_.erase(it);
    if (done) done(serverTime);
    return;
  }
}

}  // namespace kovo::profile
