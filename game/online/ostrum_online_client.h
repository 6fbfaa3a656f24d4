#pragma once

// The online manager's link to the online services client, over the ostrum client singleton.
// Asynchronous answers come on the client's threads; the manager hands them to the game thread.

#include "game/online/online_links.h"

namespace kovo::online {

class OstrumOnlineClient : public OnlineClientLink {
 public:
  std::string GetDeviceCountry() override;
  std::string GetDeviceModel() override;
  void Initialize(const std::string& clientId, const std::string& dataCenter, const std::string& country,
                  Answer answer) override;
  int32_t AuthorizeAnonymous(const std::string& scope, const std::string& language, const std::string& country,
                             Answer answer) override;
  std::string GetVersionStatus() override;
  std::string GetAccessToken(int32_t accountType) override;
  int32_t GetServiceUrl(const std::string& name, std::string& out) override;
  int32_t GetRefreshToken(int32_t accountType, std::string& out) override;
  int32_t RefreshToken(const std::string& refreshToken, const std::string& scope) override;
  int32_t Authorize(const std::string& scope, int32_t accountType) override;
  void ForgetToken(int32_t accountType) override;
  int32_t AuthorizeWithLanguage(const std::string& scope, int32_t accountType, const std::string& language) override;
  int32_t GetAsset(const std::string& name, std::string& out) override;
  int32_t SendMessage(int32_t accountType, int32_t transport, const std::string& userName, int32_t credentialType,
                      const std::string& payload) override;
  void SetSecureValue(const char* name, const std::string& value) override;
  void RegisterPushEndpoint(int32_t accountType, const std::string& pushToken) override;
  zkwebtools::ZkWebTools& GetWebTools() override;
  bool IsClientInitialized() override;
  int32_t GetFeeds(int32_t accountType, const std::string& year, const std::string& month, const std::string& day,
                   std::string& out) override;
};

}  // namespace kovo::online
