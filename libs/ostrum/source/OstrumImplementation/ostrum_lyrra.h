#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/lyrra.h"

// The public asset API: downloads whole, by range or only when the entity tag changed, the tag,
// hash, size and URL of an asset, uploads, and coupons. Only uploads and coupon creation need a
// signed-in account; the reads work for any client.
namespace ostrum {

class Ostrum_Lyrra : public ServiceFacade {
 public:
  Ostrum_Lyrra();

  int32_t GetAsset(OstrumRequest& request);
  // The body (C heap, the caller frees it) and its size; both null and 0 until an answer comes,
  // set so on the caller's thread even when the call is queued.
  int32_t GetAsset(const std::string& assetName, char** body, int32_t* size, int32_t from, int32_t to, bool async,
                   Callback callback, void* userData);
  int32_t GetAssetCheckEtag(OstrumRequest& request);
  int32_t UploadAsset(OstrumRequest& request);
  int32_t UploadAsset(int32_t accountType, const std::string& assetName, const void* data, uint32_t dataSize,
                      bool override, bool onlyThisClient, bool async, Callback callback, void* userData);
  int32_t GetAssetHash(OstrumRequest& request);
  int32_t GetAssetHash(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out, bool async,
                       Callback callback, void* userData);
  int32_t GetAssetSize(OstrumRequest& request);
  int32_t GetAssetSize(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out, bool async,
                       Callback callback, void* userData);
  int32_t CreateCoupons(OstrumRequest& request);
  int32_t CreateCoupons(int32_t accountType, const std::string& data, std::string& out, uint32_t codeLength,
                        uint32_t count, uint32_t uses, bool async, Callback callback, void* userData);
  int32_t GetCoupon(OstrumRequest& request);
  int32_t GetCoupon(const std::string& couponCode, char** body, int32_t* size, bool async, Callback callback,
                    void* userData);
  int32_t GetAssetUrl(OstrumRequest& request);
  int32_t GetAssetUrl(const std::string& assetName, std::string& out, bool async, Callback callback, void* userData);
  // 302 counts as success.
  int32_t GetAssetETag(OstrumRequest& request);
  int32_t GetAssetETag(const std::string& assetName, std::string& out, bool async, Callback callback, void* userData);

  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Lyrra(url, clientId);
  }

 private:
  int32_t Download(OstrumRequest& request, const char* fromName, const char* toName, const std::string& tag);
  int32_t Metadata(OstrumRequest& request, int32_t operationCode, const char* kind);
  int32_t Metadata(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out, int32_t operationCode,
                   const char* kind, bool async, Callback callback, void* userData);
};

}  // namespace ostrum
