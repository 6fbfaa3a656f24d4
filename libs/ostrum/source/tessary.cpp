#include "libs/ostrum/source/tessary.h"

#include <utility>

#include "libs/ostrum/source/ostrum_log.h"

namespace ostrum {
namespace {

// Every service of the client runs one request at a time.
constexpr int32_t kConcurrencyLimit = 1;

struct LocateCode {
  const char* name;
  int32_t code;
};
constexpr LocateCode kLocateCodes[] = {
    {"auth", 3006},   {"storage", 3007},  {"message", 3008},  {"feeds", 3009},      {"leaderboard", 3010},
    {"social", 3011}, {"asset", 3012},    {"matchmaker", 3013}, {"lobby", 3013},    {"lottery", 3014},
    {"voice", 3015},  {"config", 3016},   {"alert", 3017},    {"schedule", 3018},   {"transaction", 3019},
};

}  // namespace

Tessary::Tessary(const std::string& clientId)
    : BaseServiceManager("tessary", clientId, kConcurrencyLimit), endpoint_(GetConfigEndpoint()) {
  OnServerDate(std::string());
}

Tessary::~Tessary() = default;

void Tessary::OnServerDate(const std::string& date) {
  zkwebtools::MutexLock lock(dateLock_);
  serverDate_ = date;
}

std::string Tessary::GetServerDate() {
  zkwebtools::MutexLock lock(dateLock_);
  return serverDate_;
}

void Tessary::SetCredentialReader(CredentialReader reader) {
  zkwebtools::MutexLock lock(lock_);
  credentialReader_ = std::move(reader);
}

// Called from Update with the object's lock held.
void Tessary::OnConfigResponse(const std::string& body, ServiceRequest* request) {
  if (request->status != 0) return;
  const std::string url = request->GetUrl(baseUrl_);
  const std::string prefix = endpoint_.scheme + "://" + endpoint_.Authority() + "/";
  if (endpoint_.host.empty() || url.compare(0, prefix.size(), prefix) != 0) return;
  Json::Value document;
  if (!ReadConfigDocument(body, document)) return;
  const Json::Value& locator = document["tessary"];
  if (locator.isString() && IsAcceptableLocatorUrl(locator.asString())) {
    baseUrl_ = locator.asString();
  } else {
    // The locator receives every later request with its tokens: only a verified https host.
    Log(kLogMajor, "the configuration names no usable locator: an https URL without user information is needed");
  }
  const Json::Value& status = document["status"];
  status_ = status.isString() ? status.asString() : std::string();
  document_ = document;
}

int32_t Tessary::GetLocateOperationCode(const std::string& name) {
  for (const LocateCode& entry : kLocateCodes) {
    if (name == entry.name) return entry.code;
  }
  return 0;
}

int32_t Tessary::GetServiceUrl(const std::string& name, std::string& out, const OstrumRequest* request) {
  return Locate(name, nullptr, out, request);
}

int32_t Tessary::GetServiceUrl(int32_t accountType, const std::string& name, std::string& out,
                               const OstrumRequest* request) {
  if (name.empty()) return kErrorEmptyName;
  CredentialReader reader;
  {
    zkwebtools::MutexLock lock(lock_);
    reader = credentialReader_;
  }
  std::string credential;
  if (name != "tessary" && (!reader || reader(accountType, credential) != 0)) {
    zkwebtools::MutexLock lock(lock_);
    if (!document_.isMember(name)) return kErrorNoLocator;
  }
  return Locate(name, &credential, out, request);
}

int32_t Tessary::Locate(const std::string& name, const std::string* credential, std::string& out,
                        const OstrumRequest* request) {
  if (name.empty()) return kErrorEmptyName;
  ServiceRequest* call = nullptr;
  {
    zkwebtools::MutexLock lock(lock_);
    if (document_.isObject() && document_.isMember(name)) {
      const Json::Value& member = document_[name];
      if (!member.isString()) return kErrorBadConfig;
      const std::string& text = member.asString();
      const bool acceptable = name == "tessary" ? IsAcceptableLocatorUrl(text) : IsAcceptableServiceBase(text);
      if (!acceptable) return kErrorBadConfig;
      out = text;
      return 0;
    }
    if (name != "tessary" && baseUrl_.empty()) return kErrorNoLocator;
    call = new ServiceRequest(request);
    if (name == "tessary") {
      call->url = MakeConfigUrl(endpoint_, GetClientId());
      call->operationCode = kConfigOperationCode;
    } else {
      call->path = "/locate";
      std::string query;
      AppendEncodedParams(query, "service=", name);
      if (credential != nullptr) {
        AppendEncodedParams(query, "&client_id=", GetClientId());
        AppendEncodedParams(query, "&credential=", *credential);
      }
      call->query = query;
      call->operationCode = static_cast<uint32_t>(GetLocateOperationCode(name));
    }
  }
  if (name == "tessary" && endpoint_.host.empty()) {
    call->Release();
    return kErrorNoLocator;
  }
  std::string text;
  const int32_t status = SendCompleteRequest(call, text);
  if (status != 0) return status;
  if (name != "tessary" && !IsAcceptableServiceBase(text)) {
    Log(kLogMajor, "the locate answer for %s is not a plain host and path", name.c_str());
    return kErrorBadConfig;
  }
  out = text;
  return 0;
}

int32_t Tessary::FetchConfig(const std::string& url, std::string& out, const OstrumRequest* request) {
  if (endpoint_.host.empty()) return kErrorNoLocator;
  ServiceRequest* call = new ServiceRequest(request);
  call->url = url;
  call->operationCode = kConfigOperationCode;
  std::string text;
  const int32_t status = SendCompleteRequest(call, text);
  if (status != 0) return status;
  Json::Value document;
  if (!ReadConfigDocument(text, document)) return kErrorBadConfig;
  const Json::Value& locator = document["tessary"];
  if (!locator.isString() || !IsAcceptableLocatorUrl(locator.asString())) return kErrorBadConfig;
  out = locator.asString();
  return 0;
}

int32_t Tessary::GetClientConfig(std::string& out, const OstrumRequest* request) {
  return FetchConfig(MakeConfigUrl(endpoint_, GetClientId()), out, request);
}

int32_t Tessary::GetClientConfig(const std::string& dataCenter, std::string& out, const OstrumRequest* request) {
  if (dataCenter == "." || dataCenter == "..") {
    Log(kLogMajor, "the data-center name %s is a dot segment of the path; it is refused", dataCenter.c_str());
    return kErrorBadDataCenterName;
  }
  return FetchConfig(MakeDataCenterConfigUrl(endpoint_, GetClientId(), dataCenter), out, request);
}

int32_t Tessary::GetServerTimeStamp(int32_t& out, const OstrumRequest* request) {
  ServiceRequest* call = nullptr;
  {
    zkwebtools::MutexLock lock(lock_);
    if (baseUrl_.empty()) return kErrorNoLocator;
    call = new ServiceRequest(request);
    call->path = "/locate";
    AppendEncodedParams(call->query, "service=", std::string("auth"));
    call->operationCode = kLocateServerTime;
  }
  const int32_t status = SendCompleteRequest(call);
  if (status != 0) {
    out = -1;
    return status;
  }
  out = HttpDateToSeconds(GetServerDate());
  return 0;
}

int32_t Tessary::GetServerTimeFromDate() { return HttpDateToSeconds(GetServerDate()); }

int32_t Tessary::GetCachedServiceUrl(const std::string& name, std::string& out) {
  if (name.empty()) return kErrorEmptyName;
  zkwebtools::MutexLock lock(lock_);
  if (!document_.isObject() || !document_.isMember(name)) return kErrorEmptyName;
  const Json::Value& member = document_[name];
  if (!member.isString()) return kErrorBadConfig;
  out = member.asString();
  return 0;
}

std::string Tessary::GetStatus() {
  zkwebtools::MutexLock lock(lock_);
  return status_.empty() ? std::string(kStatusUnavailable) : status_;
}

}  // namespace ostrum
