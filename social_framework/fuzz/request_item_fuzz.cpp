// A received or sent requests answer as the client parses it, then read as requests.
#include <cstddef>
#include <cstdint>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/request_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  for (const ostrum::BaseJsonServiceResponse& answer : answers) {
    socialframework::ReadRequest(answer.GetValue(), socialframework::Request::RECEIVED, nullptr);
  }
  return 0;
}
