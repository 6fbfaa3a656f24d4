#pragma once

// The online client's asset service as the options update sees it: an asset's entity tag and the
// asset itself, each started at once and answered later, possibly on the client's worker thread.

#include <cstdint>
#include <string>

namespace gameoptions {

class AssetService {
 public:
  static constexpr int32_t kOpGetAsset = 4501;
  static constexpr int32_t kOpGetAssetETag = 4509;

  // Called once per started request with its operation code, result code (0 for success) and
  // response text; any thread.
  using Done = void (*)(int32_t operationCode, int32_t resultCode, const std::string& response, void* userData);

  virtual ~AssetService() = default;
  // True once the client can take requests.
  virtual bool IsInitialized() = 0;
  // 0 when started (Done follows); any other value when not (Done never runs).
  virtual int32_t GetAssetETag(const std::string& assetName, Done done, void* userData) = 0;
  virtual int32_t GetAsset(const std::string& assetName, Done done, void* userData) = 0;
};

// The service of the process's online client.
class OstrumAssetService : public AssetService {
 public:
  bool IsInitialized() override;
  int32_t GetAssetETag(const std::string& assetName, Done done, void* userData) override;
  int32_t GetAsset(const std::string& assetName, Done done, void* userData) override;
};

}  // namespace gameoptions
