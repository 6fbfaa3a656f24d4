// A group answer as the client parses it: read twice (the second over the first's members), with
// the group registered under its id.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ostrum::BaseJsonServiceResponse> answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  socialframework::GroupRegistry registry;
  for (const ostrum::BaseJsonServiceResponse& item : answers) {
    socialframework::Group group("g1");
    group.Read(item.GetValue());
    group.Read(item.GetValue());
    group.SetId(group.GetName());
    socialframework::GroupMembershipFromText(group.GetDescription());
  }
  return 0;
}
