// An event object with its tournament, awards and gifts as the client parses it: read twice (the
// second read over the first's members), the tournament written back and its leaderboard text
// formed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/event.h"
#include "social_framework/tournament.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ostrum::BaseJsonServiceResponse> answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  for (const ostrum::BaseJsonServiceResponse& item : answers) {
    socialframework::Event event(item.GetValue());
    event.Read(item.GetValue());
    if (const socialframework::Tournament* tournament = event.GetTournament()) {
      tournament->ToJsonText();
      tournament->LeaderboardText();
    }
    socialframework::Tournament alone(nullptr, item.GetValue());
    alone.ToJsonText();
  }
  return 0;
}
