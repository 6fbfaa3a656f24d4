#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"

#include <cstdlib>

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

using namespace facade;

constexpr char kUploadScope[] = "asset_upload";
constexpr int32_t kLocateAssetCode = 3012;
constexpr int32_t kAssetRange = 4500;
constexpr int32_t kHttpFound = 302;

int32_t FoundIsSuccess(int32_t result) { return result == kHttpFound ? 0 : result; }

}  // namespace

Ostrum_Lyrra::Ostrum_Lyrra() : ServiceFacade(kAssetIndex, "asset", kAssetRange, kLocateAssetCode) {}

// ---- Downloads

int32_t Ostrum_Lyrra::Download(OstrumRequest& request, const char* fromName, const char* toName,
                               const std::string& tag) {
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  const int32_t result = lyrra->GetAsset(Text(request, "asset_name"), &body, &size, Int(request, fromName, -1),
                                         Int(request, toName, -1), tag, &request);
  StoreRaw(request, body, size);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::GetAsset(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAsset,
              {{"asset_name", Json::stringValue, true},
               {"from_offset", Json::intValue, false},
               {"to_offset", Json::intValue, false}},
              result)) {
    return result;
  }
  return Download(request, "from_offset", "to_offset", std::string());
}

int32_t Ostrum_Lyrra::GetAssetCheckEtag(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAssetCheckEtag,
              {{"asset_name", Json::stringValue, true},
               {"Etag", Json::stringValue, true},
               {"fromOffset", Json::intValue, false},
               {"toOffset", Json::intValue, false}},
              result)) {
    return result;
  }
  return Download(request, "fromOffset", "toOffset", Text(request, "Etag"));
}

int32_t Ostrum_Lyrra::GetAsset(const std::string& assetName, char** body, int32_t* size, int32_t from, int32_t to,
                               bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  // Cleared here, on the caller's thread: a call cancelled while queued leaves nothing to free.
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetAsset, callback, userData);
    call->params["asset_name"] = assetName;
    call->params["fromOffset"] = from;
    call->params["toOffset"] = to;
    call->firstPointer = body;
    call->secondPointer = size;
    return Queue(call);
  }
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return lyrra->GetAsset(assetName, body, size, from, to, std::string(), nullptr);
}

// ---- Uploads

int32_t Ostrum_Lyrra::UploadAsset(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpUploadAsset,
              {{"asset_name", Json::stringValue, true},
               {"data", Json::stringValue, true},
               {"override", Json::booleanValue, false},
               {"only_this_client", Json::booleanValue, false},
               {"accountType", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, kUploadScope, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  result = lyrra->UploadAsset(token, Text(request, "asset_name"), Text(request, "data"), Bool(request, "override", false),
                              Bool(request, "only_this_client", true), &request);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::UploadAsset(int32_t accountType, const std::string& assetName, const void* data,
                                  uint32_t dataSize, bool override, bool onlyThisClient, bool async, Callback callback,
                                  void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpUploadAsset, callback, userData);
    call->params["accountType"] = accountType;
    call->params["asset_name"] = assetName;
    call->params["dataSize"] = dataSize;
    call->params["_override"] = override;
    call->params["only_this_client"] = onlyThisClient;
    call->firstPointer = const_cast<void*>(data);
    return Queue(call);
  }
  std::string token;
  const int32_t authorized = AuthorizeScopes(accountType, {kUploadScope}, token);
  if (authorized != 0) return authorized;
  const std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), dataSize) : std::string();
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return lyrra->UploadAsset(token, assetName, bytes, override, onlyThisClient, nullptr);
}

// ---- Metadata, URL and entity tag

int32_t Ostrum_Lyrra::Metadata(OstrumRequest& request, int32_t operationCode, const char* kind) {
  int32_t result = 0;
  if (Prelude(request, operationCode, {{"asset_name", Json::stringValue, true}}, result)) return result;
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  const int32_t exchange = lyrra->GetAssetMetadata(Text(request, "asset_name"), kind, &body, &size, &request);
  return Store(request, StoreList(request, exchange, body, size, kAssetItemType));
}

int32_t Ostrum_Lyrra::Metadata(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out,
                               int32_t operationCode, const char* kind, bool async, Callback callback,
                               void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (out == nullptr) return kErrorInvalidParameter;
  if (async) {
    AsyncRequestImpl* call = NewCall(operationCode, callback, userData);
    call->params["asset_name"] = assetName;
    call->responseListOutput = out;
    return Queue(call);
  }
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t exchange = lyrra->GetAssetMetadata(assetName, kind, &body, &size, nullptr);
  return AppendList(out, exchange, body, size, kAssetItemType, false);
}

int32_t Ostrum_Lyrra::GetAssetHash(OstrumRequest& request) { return Metadata(request, kOpGetAssetHash, "hash"); }
int32_t Ostrum_Lyrra::GetAssetSize(OstrumRequest& request) { return Metadata(request, kOpGetAssetSize, "size"); }
int32_t Ostrum_Lyrra::GetAssetHash(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out, bool async,
                                   Callback callback, void* userData) {
  return Metadata(assetName, out, kOpGetAssetHash, "hash", async, callback, userData);
}
int32_t Ostrum_Lyrra::GetAssetSize(const std::string& assetName, std::vector<BaseJsonServiceResponse>* out, bool async,
                                   Callback callback, void* userData) {
  return Metadata(assetName, out, kOpGetAssetSize, "size", async, callback, userData);
}

int32_t Ostrum_Lyrra::GetAssetUrl(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAssetUrl, {{"asset_name", Json::stringValue, true}}, result)) return result;
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  std::string text;
  result = lyrra->GetAssetUrl(Text(request, "asset_name"), text, &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::GetAssetUrl(const std::string& assetName, std::string& out, bool async, Callback callback,
                                  void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetAssetUrl, callback, userData);
    call->params["asset_name"] = assetName;
    call->firstPointer = &out;
    return Queue(call);
  }
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return lyrra->GetAssetUrl(assetName, out, nullptr);
}

int32_t Ostrum_Lyrra::GetAssetETag(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAssetETag, {{"asset_name", Json::stringValue, true}}, result)) return result;
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  std::string tag;
  result = FoundIsSuccess(lyrra->GetAssetETag(Text(request, "asset_name"), tag, &request));
  request.SetResponse(tag);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::GetAssetETag(const std::string& assetName, std::string& out, bool async, Callback callback,
                                   void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetAssetETag, callback, userData);
    call->params["asset_name"] = assetName;
    call->firstPointer = &out;
    return Queue(call);
  }
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return FoundIsSuccess(lyrra->GetAssetETag(assetName, out, nullptr));
}

// ---- Coupons

int32_t Ostrum_Lyrra::CreateCoupons(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpCreateCoupons,
              {{"data", Json::stringValue, true},
               {"length", Json::uintValue, true},
               {"num", Json::uintValue, true},
               {"uses", Json::uintValue, false},
               {"accountType", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, kUploadScope, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  std::string text;
  result = lyrra->CreateCoupons(token, Text(request, "data"), Uint(request, "length"), Uint(request, "num"),
                                Uint(request, "uses", 1), text, &request);
  request.SetResponse(text);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::CreateCoupons(int32_t accountType, const std::string& data, std::string& out,
                                    uint32_t codeLength, uint32_t count, uint32_t uses, bool async, Callback callback,
                                    void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpCreateCoupons, callback, userData);
    call->params["accountType"] = accountType;
    call->params["data"] = data;
    call->params["coupon_length"] = codeLength;
    call->params["number_of_coupons"] = count;
    call->params["coupon_uses"] = uses;
    call->firstPointer = &out;
    return Queue(call);
  }
  std::string token;
  const int32_t authorized = AuthorizeScopes(accountType, {kUploadScope}, token);
  if (authorized != 0) return authorized;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return lyrra->CreateCoupons(token, data, codeLength, count, uses, out, nullptr);
}

int32_t Ostrum_Lyrra::GetCoupon(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetCoupon, {{"coupon_code", Json::stringValue, true}}, result)) return result;
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  result = lyrra->GetCoupon(Text(request, "coupon_code"), &body, &size, &request);
  StoreRaw(request, body, size);
  return Store(request, result);
}

int32_t Ostrum_Lyrra::GetCoupon(const std::string& couponCode, char** body, int32_t* size, bool async,
                                Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetCoupon, callback, userData);
    call->params["coupon_code"] = couponCode;
    call->firstPointer = body;
    call->secondPointer = size;
    return Queue(call);
  }
  const int32_t started = StartService();
  if (started != 0) return started;
  std::shared_ptr<Lyrra> lyrra = Service<Lyrra>();
  if (lyrra == nullptr) return kErrorNoServiceObject;
  return lyrra->GetCoupon(couponCode, body, size, nullptr);
}

// ---- The dispatchers' cases

int32_t Ostrum_Lyrra::RunQueuedCall(AsyncRequestImpl& call) {
  auto* body = static_cast<char**>(call.firstPointer);
  auto* size = static_cast<int32_t*>(call.secondPointer);
  std::string discarded;
  std::string& text = call.firstPointer != nullptr ? *static_cast<std::string*>(call.firstPointer) : discarded;
  switch (call.operationCode) {
    case kOpGetAsset:
      return GetAsset(QueuedText(call, "asset_name"), body, size, QueuedInt(call, "fromOffset"),
                      QueuedInt(call, "toOffset"), false, nullptr, nullptr);
    case kOpUploadAsset:
      return UploadAsset(QueuedInt(call, "accountType"), QueuedText(call, "asset_name"), call.firstPointer,
                         QueuedUint(call, "dataSize"), QueuedBool(call, "_override"),
                         QueuedBool(call, "only_this_client"), false, nullptr, nullptr);
    case kOpGetAssetHash:
      return GetAssetHash(QueuedText(call, "asset_name"), call.responseListOutput, false, nullptr, nullptr);
    case kOpGetAssetSize:
      return GetAssetSize(QueuedText(call, "asset_name"), call.responseListOutput, false, nullptr, nullptr);
    case kOpCreateCoupons:
      return CreateCoupons(QueuedInt(call, "accountType"), QueuedText(call, "data"), text,
                           QueuedUint(call, "coupon_length"), QueuedUint(call, "number_of_coupons"),
                           QueuedUint(call, "coupon_uses"), false, nullptr, nullptr);
    case kOpGetCoupon:
      return GetCoupon(QueuedText(call, "coupon_code"), body, size, false, nullptr, nullptr);
    case kOpGetAssetUrl:
      return GetAssetUrl(QueuedText(call, "asset_name"), text, false, nullptr, nullptr);
    case kOpGetAssetETag:
      return GetAssetETag(QueuedText(call, "asset_name"), text, false, nullptr, nullptr);
    default:
      return kResultNoOperation;
  }
}

int32_t Ostrum_Lyrra::RunRequest(OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpGetAsset: return GetAsset(request);
    case kOpGetAssetCheckEtag: return GetAssetCheckEtag(request);
    case kOpUploadAsset: return UploadAsset(request);
    case kOpGetAssetHash: return GetAssetHash(request);
    case kOpGetAssetSize: return GetAssetSize(request);
    case kOpCreateCoupons: return CreateCoupons(request);
    case kOpGetCoupon: return GetCoupon(request);
    case kOpGetAssetUrl: return GetAssetUrl(request);
    case kOpGetAssetETag: return GetAssetETag(request);
    default: return kResultNoOperation;
  }
}

}  // namespace ostrum
