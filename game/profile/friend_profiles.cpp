/*
 * Carries batch profile answers from the client's worker thread to the game thread. Request gives
 * each call a heap-allocated Pending; the completion puts it into a mutex-guarded inbox, and
 * RunCompletions takes it out, calls back and deletes it. The inbox is shared, so it outlives the
 * adapter while requests are still out.
 */
#include "game/profile/friend_profiles.h"

#include <mutex>
#include <utility>
#include <vector>

#include "libs/ostrum/source/ostrum.h"

namespace kovo::profile {

namespace {

struct Pending;

}  // namespace

// The answered requests, shared with the requests still out: a request answered after the
// adapter is gone is dropped there.
struct OstrumBatchProfiles::Inbox {
  std::mutex mutex;
  bool open = true;
  std::vector<Pending*> answered;
};

namespace {

struct Pending {
  std::shared_ptr<OstrumBatchProfiles::Inbox> inbox;
  ostrum::Ostrum_Pellis::ResponseList answers;
  TournamentLinks::ProfilesDone done;
  int32_t result = 0;
};

// The online client's worker thread.
void Answered(int32_t, const std::string&, int32_t result, void* userData) {
  auto* pending = static_cast<Pending*>(userData);
  pending->result = result;
  // Deleting pending drops its reference to the inbox, which may be the last one. This copy keeps
  // the mutex alive until the lock, declared after it, has let go.
  const std::shared_ptr<OstrumBatchProfiles::Inbox> inbox = pending->inbox;
  std::lock_guard<std::mutex> lock(inbox->mutex);
  if (inbox->open) {
    inbox->answered.push_back(pending);
  } else {
    delete pending;
  }
}

}  // namespace

std::shared_ptr<OstrumBatchProfiles::Inbox> OstrumBatchProfiles::MakeInbox() { return std::make_shared<Inbox>(); }

OstrumBatchProfiles::~OstrumBatchProfiles() {
  std::vector<Pending*> left;
  {
    // Closing and emptying under one lock leaves no gap: a completion is either in the list taken
    // here or finds the inbox closed and deletes its own Pending. The callers of dropped requests
    // are not called.
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    inbox_->open = false;
    left.swap(inbox_->answered);
  }
  for (Pending* pending : left) delete pending;
}

int32_t OstrumBatchProfiles::Request(const std::string& credentials, const std::string& includeFields,
                                     TournamentLinks::ProfilesDone done) {
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  if (client == nullptr) return ostrum::kErrorNotInitialized;
  auto* pending = new Pending;
  pending->inbox = inbox_;
  pending->done = std::move(done);
  const int32_t queued = client->GetPellisApi().GetBatchProfiles(accountType_, pending->answers, credentials,
                                                                  includeFields, 1, &Answered, pending);
  // Refused at once: the completion will not come.
  if (queued != 0) delete pending;
  return queued;
}

void OstrumBatchProfiles::RunCompletions() {
  std::vector<Pending*> answered;
  {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    // Swapped out so that the callbacks run without the lock and may call Request again.
    answered.swap(inbox_->answered);
  }
  for (Pending* pending : answered) {
    std::vector<Json::Value> answers;
    if (pending->result == 0) {
      for (const ostrum::BaseJsonServiceResponse& answer : pending->answers) answers.push_back(answer.GetValue());
    }
    if (pending->done) pending->done(std::move(answers));
    delete pending;
  }
}

}  // namespace kovo::profile
