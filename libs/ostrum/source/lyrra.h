#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The asset service's HTTP layer: downloads whole or by byte range (with an entity tag to send
// back), the entity tag of an asset, its metadata and URL, uploads, and coupons. Every method makes
// one exchange and returns its status; bodies come from the C heap and belong to the caller.
namespace ostrum {

inline constexpr int32_t kOpGetAsset = 4501;
inline constexpr int32_t kOpGetAssetCheckEtag = 4502;
inline constexpr int32_t kOpUploadAsset = 4503;
inline constexpr int32_t kOpGetAssetHash = 4504;
inline constexpr int32_t kOpGetAssetSize = 4505;
inline constexpr int32_t kOpCreateCoupons = 4506;
inline constexpr int32_t kOpGetCoupon = 4507;
inline constexpr int32_t kOpGetAssetUrl = 4508;
inline constexpr int32_t kOpGetAssetETag = 4509;
inline constexpr int32_t kAssetItemType = 25;
inline constexpr int kAssetIndex = 6;
// Setting: the largest asset body held in memory (content packs are the big ones).
inline constexpr uint32_t kAssetBodyCapBytes = 512u << 20;

class Lyrra : public BaseServiceManager {
 public:
  Lyrra(const std::string& serviceUrl, const std::string& clientId);
  ~Lyrra() override;

  // The "Range" value of a download: "bytes=" with the offsets given (negative ones are not).
  static std::string RangeHeader(int32_t from, int32_t to);

  // -22 (nothing sent) for an entity tag holding CR, LF or NUL. An asset's body is its bytes: an
  // asset of none that was answered (status 0) is an empty block (size 0, freed as any other), not
  // null, so that its caller can tell it from no answer.
  int32_t GetAsset(const std::string& assetName, char** body, int32_t* size, int32_t from, int32_t to,
                   const std::string& entityTag, const OstrumRequest* request);
  int32_t GetAssetETag(const std::string& assetName, std::string& tag, const OstrumRequest* request);
  int32_t UploadAsset(const std::string& token, const std::string& assetName, const std::string& data,
                      bool override, bool onlyThisClient, const OstrumRequest* request);
  // kind "hash" or "size".
  int32_t GetAssetMetadata(const std::string& assetName, const std::string& kind, char** body, int32_t* size,
                           const OstrumRequest* request);
  int32_t GetAssetUrl(const std::string& assetName, std::string& text, const OstrumRequest* request);
  int32_t CreateCoupons(const std::string& token, const std::string& data, uint32_t codeLength, uint32_t count,
                        uint32_t uses, std::string& text, const OstrumRequest* request);
  int32_t GetCoupon(const std::string& couponCode, char** body, int32_t* size, const OstrumRequest* request);

 private:
  std::string AssetPath(const std::string& assetName) const;
};

}  // namespace ostrum
