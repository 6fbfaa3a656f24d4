/*
 * Turns the online client's request objects into the plain callback interface of AssetService.
 * StartRequest packs the caller's callback and user data into a Pending, attaches it to the
 * request and starts the operation; OnRequestDone later unpacks it and passes the answer on.
 */
#include "libs/gameoptions/asset_service.h"

#include <memory>

#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"
#include "libs/ostrum/source/ostrum.h"

namespace gameoptions {

namespace {

// What a request carries to its completion: the caller's callback and user data.
struct Pending {
  AssetService::Done done;
  void* userData;
};

void OnRequestDone(ostrum::OstrumRequest request) {
  // Takes ownership back, so the Pending is freed once the callback returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(request.GetUserData()));
  if (pending == nullptr) return;
  std::string response;
  request.GetResponse(response);
  pending->done(request.GetOperationCode(), request.GetResponseCode(), response, pending->userData);
}

template <class Start>
int32_t StartRequest(const std::string& assetName, AssetService::Done done, void* userData, Start start) {
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  // Reports a missing client or callback as not started, before anything is allocated.
  if (client == nullptr || done == nullptr) return -1;
  auto pending = std::make_unique<Pending>(Pending{done, userData});
  ostrum::OstrumRequest request;
  request.SetRequestCallback(&OnRequestDone, pending.get());
  request["asset_name"] = assetName;
  const int32_t result = start(client->GetLyrraApi(), request);
  // Only a started request hands the Pending to OnRequestDone; otherwise it is freed here.
  // release() does not touch the object, so a completion that has already run does no harm.
  if (result == 0) pending.release();
  return result;
}

}  // namespace

bool OstrumAssetService::IsInitialized() { return ostrum::Ostrum::IsInitialized() == 1; }

int32_t OstrumAssetService::GetAssetETag(const std::string& assetName, Done done, void* userData) {
  return StartRequest(assetName, done, userData,
                      [](ostrum::Ostrum_Lyrra& api, ostrum::OstrumRequest& request) { return api.GetAssetETag(request); });
}

int32_t OstrumAssetService::GetAsset(const std::string& assetName, Done done, void* userData) {
  return StartRequest(assetName, done, userData,
                      [](ostrum::Ostrum_Lyrra& api, ostrum::OstrumRequest& request) { return api.GetAsset(request); });
}

}  // namespace gameoptions
