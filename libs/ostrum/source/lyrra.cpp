#include "libs/ostrum/source/lyrra.h"

#include <cstdlib>

#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {

constexpr char kServiceKey[] = "lyrra";

bool IsHeaderSafe(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

}  // namespace

Lyrra::Lyrra(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetMaxBodyBytes(kAssetBodyCapBytes);
  SetServerUrl(serviceUrl);
}

Lyrra::~Lyrra() = default;

std::string Lyrra::AssetPath(const std::string& assetName) const {
  std::string path;
  AppendEncodedParams(path, "/assets/", GetClientId());
  AppendEncodedParams(path, "/", assetName);
  return path;
}

std::string Lyrra::RangeHeader(int32_t from, int32_t to) {
  std::string range;
  if (from >= 0) range += std::to_string(from);
  range += '-';
  if (to >= 0 && to >= from) range += std::to_string(to);
  return "bytes=" + range;
}

int32_t Lyrra::GetAsset(const std::string& assetName, char** body, int32_t* size, int32_t from, int32_t to,
                        const std::string& entityTag, const OstrumRequest* request) {
  if (!IsHeaderSafe(entityTag)) return -22;
  ServiceRequest* record = MakeServiceRequest(request, kOpGetAsset, ServiceRequest::kGet, AssetPath(assetName), "");
  record->requestHeaders["Range"] = RangeHeader(from, to);
  if (!entityTag.empty()) record->requestHeaders["If-None-Match"] = entityTag;
  const int32_t status = SendForBody(*this, record, body, size);
  // The client hands over no block for an answer of no bytes.
  if (status == 0 && body != nullptr && *body == nullptr) {
    *body = static_cast<char*>(std::malloc(1));
    if (size != nullptr) *size = 0;
  }
  return status;
}

int32_t Lyrra::GetAssetETag(const std::string& assetName, std::string& tag, const OstrumRequest* request) {
  ServiceRequest* record = MakeServiceRequest(request, kOpGetAssetETag, ServiceRequest::kHead, AssetPath(assetName), "");
  record->connectionOption = 0;
  record->responseHeaders["ETag"];
  record->responseHeaders["Etag"];
  // The headers are read after the send, which consumes the caller's reference.
  record->AddRef();
  const int32_t status = SendCompleteRequest(record);
  record->Lock();
  const std::string upper = record->responseHeaders["ETag"];
  const std::string lower = record->responseHeaders["Etag"];
  record->Unlock();
  record->Release();
  tag = !upper.empty() ? upper : lower;
  return status;
}

int32_t Lyrra::UploadAsset(const std::string& token, const std::string& assetName, const std::string& data,
                           bool override, bool onlyThisClient, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&data=", data);
  if (override) AppendEncodedParams(query, "&override=", std::string("true"));
  if (onlyThisClient) AppendEncodedParams(query, "&only_this_client=", std::string("true"));
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpUploadAsset, ServiceRequest::kPost, AssetPath(assetName), std::move(query)));
}

int32_t Lyrra::GetAssetMetadata(const std::string& assetName, const std::string& kind, char** body, int32_t* size,
                                const OstrumRequest* request) {
  const int32_t code = kind == "hash" ? kOpGetAssetHash : kOpGetAssetSize;
  std::string path = AssetPath(assetName);
  AppendEncodedParams(path, "/metadata/", kind);
  return SendForBody(*this, MakeServiceRequest(request, code, ServiceRequest::kGet, std::move(path), ""), body, size);
}

int32_t Lyrra::GetAssetUrl(const std::string& assetName, std::string& text, const OstrumRequest* request) {
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpGetAssetUrl, ServiceRequest::kGet, AssetPath(assetName) + "/url", ""), text);
}

int32_t Lyrra::CreateCoupons(const std::string& token, const std::string& data, uint32_t codeLength, uint32_t count,
                             uint32_t uses, std::string& text, const OstrumRequest* request) {
  std::string path;
  AppendEncodedParams(path, "/coupons/", GetClientId());
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&data=", data);
  AppendEncodedParams(query, "&num=", count, false);
  AppendEncodedParams(query, "&length=", codeLength, false);
  AppendEncodedParams(query, "&uses=", uses, false);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpCreateCoupons, ServiceRequest::kPost, std::move(path), std::move(query)), text);
}

int32_t Lyrra::GetCoupon(const std::string& couponCode, char** body, int32_t* size, const OstrumRequest* request) {
  std::string path;
  AppendEncodedParams(path, "/coupons/", GetClientId());
  AppendEncodedParams(path, "/", couponCode);
  return SendForBody(*this, MakeServiceRequest(request, kOpGetCoupon, ServiceRequest::kGet, std::move(path), ""), body,
                     size);
}

}  // namespace ostrum
