// A range answer as the client parses it, read into a range's elements under the default cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/leaderboard_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ostrum::BaseJsonServiceResponse> answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0, true);
  socialframework::RangeAnswer answer;
  for (const ostrum::BaseJsonServiceResponse& item : answers) {
    socialframework::ReadRangeAnswer(item.GetValue(), socialframework::kDefaultRangeElementCap, answer);
  }
  return 0;
}
