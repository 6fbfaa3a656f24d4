#pragma once

#include "libs/zkotv3/src/porting.h"

namespace zkotv3 {

// The online client the game installs: every query forwards to ostrum::Ostrum and its secure
// storage; the lookups complete on the client's worker thread.
class OstrumOnlineClient : public OnlineClient {
 public:
  bool IsInitialized() override;
  int GetCredentialDetails(int accountType, int detail, std::string& out) override;
  int GetAccessToken(int accountType, std::string& out) override;
  int GetDeviceIdentifier(std::string& out) override;
  std::string GetPersistentValue(const std::string& key) override;
  int SetPersistentValue(const std::string& key, const std::string& value) override;
  int RequestServerTime(LookupDone done, uint64_t ticket) override;
  int RequestServiceUrl(const std::string& serviceName, LookupDone done, uint64_t ticket) override;
  int RequestAuthorization(int accountType, const std::string& scope, LookupDone done, uint64_t ticket) override;
};

}  // namespace zkotv3
