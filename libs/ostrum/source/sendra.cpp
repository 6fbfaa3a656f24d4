#include "libs/ostrum/source/sendra.h"

#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {
constexpr char kServiceKey[] = "sendra";
}  // namespace

Sendra::Sendra(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(serviceUrl);
}

Sendra::~Sendra() = default;

int32_t Sendra::GetFeeds(char** body, int32_t* size, const std::string& token, const std::string& date,
                         uint32_t offset, uint32_t limit, const std::string& language, uint32_t gameId,
                         const OstrumRequest* request) {
  std::string path = "/feeds";
  if (!date.empty()) path += "/" + date;
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&lang=", language);
  AppendEncodedParams(query, "&offset=", offset, false);
  AppendEncodedParams(query, "&limit=", limit, false);
  AppendEncodedParams(query, "&nki=", gameId, false);
  return SendForBody(*this, MakeServiceRequest(request, kOpGetFeeds, ServiceRequest::kGet, std::move(path), std::move(query)),
                     body, size);
}

int32_t Sendra::GamePromosRequest(const std::string& credential, const std::string& deviceIdentifiers, char** body,
                                  int32_t* size, const std::string& clientId, const std::string& token,
                                  uint32_t limit, const std::string& language, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&client_id=", clientId);
  AppendEncodedParams(query, "&credential=", credential);
  AppendEncodedParams(query, "&endpoint=", deviceIdentifiers);
  AppendEncodedParams(query, "&lang=", language);
  AppendEncodedParams(query, "&limit=", limit, false);
  return SendForBody(*this,
                     MakeServiceRequest(request, kOpGamePromosRequest, ServiceRequest::kGet, "/promos", std::move(query)),
                     body, size);
}

}  // namespace ostrum
