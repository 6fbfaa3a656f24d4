// The credential-list answer as the client parses it, then read by the main player.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/credential_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ostrum::BaseJsonServiceResponse> answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  std::string account;
  std::vector<std::string> credentials;
  socialframework::ReadCredentialList(answers, account, credentials);
  return 0;
}
