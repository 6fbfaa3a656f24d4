#include "libs/ostrum/source/OstrumImplementation/ostrum_sendra.h"

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

using namespace facade;

constexpr char kFeedsScope[] = "feeds";
constexpr char kPromosScope[] = "promos";
constexpr int32_t kLocateFeedsCode = 3009;
constexpr int32_t kFeedsRange = 1500;
constexpr int32_t kCredentialText = 2;

// The request form's date: each part present and not null, "/" only between parts.
std::string RequestFeedDate(const OstrumRequest& request) {
  std::string date;
  for (const char* part : {"year", "month", "day"}) {
    const Json::Value value = request.GetInputValue(part);
    if (!value.isString()) continue;
    if (!date.empty()) date += "/";
    date += value.asString();
  }
  return date;
}

}  // namespace

Ostrum_Sendra::Ostrum_Sendra() : ServiceFacade(kFeedsIndex, "feeds", kFeedsRange, kLocateFeedsCode) {}

std::string Ostrum_Sendra::ExplicitFeedDate(const std::string& year, const std::string& month, const std::string& day) {
  std::string date = year;
  if (!month.empty()) date += "/" + month;
  if (!day.empty()) date += "/" + day;
  return date;
}

int32_t Ostrum_Sendra::GetFeeds(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetFeeds,
              {{"year", Json::stringValue, false},
               {"month", Json::stringValue, false},
               {"day", Json::stringValue, false},
               {"offset", Json::uintValue, false},
               {"limit", Json::uintValue, false},
               {"lang", Json::stringValue, false},
               {"NKI", Json::uintValue, false}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, kFeedsScope, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  std::shared_ptr<Sendra> sendra = Service<Sendra>();
  if (sendra == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  result = sendra->GetFeeds(&body, &size, token, RequestFeedDate(request), Uint(request, "offset"),
                            Uint(request, "limit"), Text(request, "lang"), Uint(request, "NKI"), &request);
  StoreRaw(request, body, size);
  return Store(request, result);
}

int32_t Ostrum_Sendra::GetFeeds(int32_t accountType, char** body, int32_t* size, const std::string& year,
                                const std::string& month, const std::string& day, uint32_t offset, uint32_t limit,
                                const std::string& language, uint32_t gameId, bool async, Callback callback,
                                void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetFeeds, callback, userData);
    call->params["accountType"] = accountType;
    call->params["year"] = year;
    call->params["month"] = month;
    call->params["day"] = day;
    call->params["offset"] = offset;
    call->params["limit"] = limit;
    call->params["lang"] = language;
    call->params["game_nki"] = gameId;
    call->firstPointer = body;
    call->secondPointer = size;
    return Queue(call);
  }
  std::string token;
  if (const int32_t authorized = AuthorizeScopes(accountType, {kFeedsScope}, token)) return authorized;
  std::shared_ptr<Sendra> sendra = Service<Sendra>();
  if (sendra == nullptr) return kErrorNoServiceObject;
  return sendra->GetFeeds(body, size, token, ExplicitFeedDate(year, month, day), offset, limit, language, gameId,
                          nullptr);
}

int32_t Ostrum_Sendra::GamePromosRequest(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGamePromosRequest,
              {{"lang", Json::stringValue, false},
               {"limit", Json::uintValue, false},
               {"accountType", Json::intValue, true}},
              result)) {
    return result;
  }
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  std::string token;
  const int32_t tokenResult = GetAccessToken(request, kPromosScope, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  Ostrum& client = Client();
  std::string credential;
  const int32_t read = client.GetCredentialDetails(Int(request, "accountType"), kCredentialText, credential);
  if (read != 0) return Store(request, read);
  std::shared_ptr<Sendra> sendra = Service<Sendra>();
  if (sendra == nullptr) return Store(request, kErrorNoServiceObject);
  char* body = nullptr;
  int32_t size = 0;
  result = sendra->GamePromosRequest(credential, client.GetDeviceInformation().identifiers, &body, &size,
                                     client.GetClientId(), token, Uint(request, "limit"), Text(request, "lang"),
                                     &request);
  StoreRaw(request, body, size);
  return Store(request, result);
}

int32_t Ostrum_Sendra::GamePromosRequest(int32_t accountType, char** body, int32_t* size, const std::string& language,
                                         uint32_t limit, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  Ostrum& client = Client();
  if (const int32_t loggedIn = client.CheckLoggedIn(accountType)) return loggedIn;
  std::string credential;
  if (const int32_t read = client.GetCredentialDetails(accountType, kCredentialText, credential)) return read;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGamePromosRequest, callback, userData);
    call->params["accountType"] = accountType;
    call->params["lang"] = language;
    call->params["limit"] = limit;
    call->firstPointer = body;
    call->secondPointer = size;
    return Queue(call);
  }
  std::string token;
  if (const int32_t authorized = AuthorizeScopes(accountType, {kPromosScope}, token)) return authorized;
  std::shared_ptr<Sendra> sendra = Service<Sendra>();
  if (sendra == nullptr) return kErrorNoServiceObject;
  return sendra->GamePromosRequest(credential, client.GetDeviceInformation().identifiers, body, size,
                                   client.GetClientId(), token, limit, language, nullptr);
}

int32_t Ostrum_Sendra::RunQueuedCall(AsyncRequestImpl& call) {
  auto* body = static_cast<char**>(call.firstPointer);
  auto* size = static_cast<int32_t*>(call.secondPointer);
  switch (call.operationCode) {
    case kOpGetFeeds:
      return GetFeeds(QueuedInt(call, "accountType"), body, size, QueuedText(call, "year"), QueuedText(call, "month"),
                      QueuedText(call, "day"), QueuedUint(call, "offset"), QueuedUint(call, "limit"),
                      QueuedText(call, "lang"), QueuedUint(call, "game_nki"), false, nullptr, nullptr);
    case kOpGamePromosRequest:
      return GamePromosRequest(QueuedInt(call, "accountType"), body, size, QueuedText(call, "lang"),
                               QueuedUint(call, "limit"), false, nullptr, nullptr);
    default:
      return kResultNoOperation;
  }
}

int32_t Ostrum_Sendra::RunRequest(OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpGetFeeds: return GetFeeds(request);
    case kOpGamePromosRequest: return GamePromosRequest(request);
    default: return kResultNoOperation;
  }
}

}  // namespace ostrum
