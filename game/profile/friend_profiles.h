#pragma once

// The friends' batch profiles of the friend tournaments through the online client's storage
// service: each request is queued there and answered on its worker thread; RunCompletions hands
// the answers to their callers on the game thread.

#include <cstdint>
#include <memory>
#include <string>

#include "game/profile/tournament_weeks.h"

namespace kovo::profile {

class OstrumBatchProfiles {
 public:
  explicit OstrumBatchProfiles(int32_t accountType) : accountType_(accountType) {}
  ~OstrumBatchProfiles();
  OstrumBatchProfiles(const OstrumBatchProfiles&) = delete;
  OstrumBatchProfiles& operator=(const OstrumBatchProfiles&) = delete;

  // Queues GET "/profiles" of the credentials with the field selection: 0 and the answers later
  // (empty when the request failed), or the client's error at once and no answer.
  int32_t Request(const std::string& credentials, const std::string& includeFields,
                  TournamentLinks::ProfilesDone done);
  // On the game thread: the answers that have come, to their callers.
  void RunCompletions();

  struct Inbox;

 private:
  int32_t accountType_;
  std::shared_ptr<Inbox> inbox_ = MakeInbox();
  static std::shared_ptr<Inbox> MakeInbox();
};

}  // namespace kovo::profile
