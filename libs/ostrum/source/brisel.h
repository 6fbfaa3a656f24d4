#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"

// The configuration service's HTTP layer: one GET of the player's configuration with an entity
// tag, and the tag of the last answer that carried a configuration or confirmed one (304).
namespace ostrum {

inline constexpr int32_t kOpConfigRange = 6500;
inline constexpr int32_t kOpGetConfig = 6501;
inline constexpr int32_t kOpDownloadConfigs = 6502;
inline constexpr int32_t kOpInitializeConfig = 6503;
inline constexpr int32_t kOpRefreshWithCachedConfig = 6504;
inline constexpr int32_t kOpRefreshWithDefaultConfig = 6505;
inline constexpr int kConfigIndex = 12;
inline constexpr int32_t kConfigItemType = 27;

class Brisel : public BaseServiceManager {
 public:
  Brisel(const std::string& host, const std::string& clientId);
  ~Brisel() override;

  // The status of the call; the body is a malloc copy when it is not empty (the caller frees
  // it). On 0 and 304 the last e-tag and the caller's e-tag become the answer's "Etag".
  int32_t GetConfig(char** body, int32_t* size, std::string& etag, const std::string& accessToken,
                    const std::string& profileName, const std::string& clustersSpace, const std::string& selector,
                    const std::string& now, const OstrumRequest* request);
  int32_t GetLastEtag(std::string& etag);

 private:
  std::mutex etagMutex_;
  std::string lastEtag_;
};

}  // namespace ostrum
