// The social-graph service's account-info answer as the client parses it, then read by a profile.
#include <cstddef>
#include <cstdint>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  socialframework::AccountInfo info;
  socialframework::ReadAccountInfo(answers, info);
  return 0;
}
