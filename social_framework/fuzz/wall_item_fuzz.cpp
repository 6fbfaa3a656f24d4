// A wall or feed answer as the client parses it, then read as wall entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/wall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  for (const ostrum::BaseJsonServiceResponse& answer : answers) {
    socialframework::WallEntry entry;
    std::string credential;
    socialframework::ReadWallItem(answer.GetValue(), entry, credential);
  }
  return 0;
}
