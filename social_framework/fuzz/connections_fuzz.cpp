// The social-graph service's connections answer as the client parses it, then read as a friends
// list's items.
#include <cstddef>
#include <cstdint>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/friends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  socialframework::UserSet known;
  socialframework::ReadConnections(answers, "facebook:me", known);
  return 0;
}
