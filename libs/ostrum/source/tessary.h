#pragma once

#include <json/json.h>

#include <functional>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/locator_texts.h"

// The service locator's service object: fetches the client configuration document, locates each
// service by "/locate" and keeps the server's date of its latest answer.
namespace ostrum {

inline constexpr int32_t kLocateServerTime = 3001;
inline constexpr int32_t kLocateServiceUrl = 3002;
inline constexpr int32_t kLocateServiceUrlForAccount = 3003;
inline constexpr int32_t kClientConfigOfRequest = 503;
inline constexpr int32_t kErrorEmptyName = -3;
inline constexpr int32_t kErrorNoLocator = -4;
inline constexpr int32_t kErrorBadConfig = -34;
// A data-center name that would be a "." or ".." segment of the configuration path.
inline constexpr int32_t kErrorBadDataCenterName = -22;
inline constexpr char kStatusUnavailable[] = "Info Unavailable";

class Tessary : public BaseServiceManager {
 public:
  // The credential text ("type:user name") of an account type: 0, or a failure.
  using CredentialReader = std::function<int32_t(int32_t accountType, std::string& text)>;

  explicit Tessary(const std::string& clientId);
  ~Tessary() override;

  bool IsRelocationNeeded() override { return false; }
  void OnServerDate(const std::string& date) override;
  std::string GetServerDate() override;
  void OnConfigResponse(const std::string& body, ServiceRequest* request) override;

  void SetCredentialReader(CredentialReader reader);

  // 0, -3, -4, -34 (a located URL that is refused) or the request's status; out unchanged on failure.
  int32_t GetServiceUrl(const std::string& name, std::string& out, const OstrumRequest* request);
  int32_t GetServiceUrl(int32_t accountType, const std::string& name, std::string& out, const OstrumRequest* request);
  // 0, -34 or the request's status.
  int32_t GetClientConfig(std::string& out, const OstrumRequest* request);
  // The name is percent-encoded into its path segment; "." and ".." are refused (they would move
  // the request to another path), and nothing is sent for them.
  int32_t GetClientConfig(const std::string& dataCenter, std::string& out, const OstrumRequest* request);
  // 0, -4 or the request's status (out -1 then).
  int32_t GetServerTimeStamp(int32_t& out, const OstrumRequest* request);
  int32_t GetServerTimeFromDate();
  int32_t GetCachedServiceUrl(const std::string& name, std::string& out);
  std::string GetStatus();
  static int32_t GetLocateOperationCode(const std::string& name);

  const ConfigEndpoint& GetEndpoint() const { return endpoint_; }

 private:
  int32_t Locate(const std::string& name, const std::string* credential, std::string& out, const OstrumRequest* request);
  int32_t FetchConfig(const std::string& url, std::string& out, const OstrumRequest* request);

  zkwebtools::Mutex dateLock_;
  std::string serverDate_;
  Json::Value document_;
  std::string status_;
  ConfigEndpoint endpoint_;
  CredentialReader credentialReader_;
};

}  // namespace ostrum
