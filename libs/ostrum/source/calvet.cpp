/*
 * Sends one item purchase as a POST whose details all travel in the query, and returns only the
 * status of the call. The constructor sets the server URL and the credentials used for locating
 * it, so both are in place before the first BuyItem.
 */
#include "libs/ostrum/source/calvet.h"

#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {
constexpr char kServiceKey[] = "calvet";
}  // namespace

Calvet::Calvet(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(serviceUrl);
  locateWithCredentials = true;
  locateAccountType = kAnonymous;
}

Calvet::~Calvet() = default;

int32_t Calvet::BuyItem(const std::string& token, const std::string& item, int32_t quantity, const std::string& prices,
                        const std::string& clustersSpace, const OstrumRequest* request) {
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&item=", item);
  // The false is the allowZero argument, unlike the text parameters, which have no such switch.
  AppendEncodedParams(query, "&quantity=", quantity, false);
  AppendEncodedParams(query, "&prices=", prices);
  AppendEncodedParams(query, "&clusters_space=", clustersSpace);
  return SendCompleteRequest(
      MakeServiceRequest(request, kOpBuyItem, ServiceRequest::kPost, "/transactions/me", std::move(query)));
}

}  // namespace ostrum
