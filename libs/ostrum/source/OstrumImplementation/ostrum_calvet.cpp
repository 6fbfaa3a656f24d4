#include "libs/ostrum/source/OstrumImplementation/ostrum_calvet.h"

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

using namespace facade;

constexpr char kTransactionScope[] = "transaction";
constexpr char kLocatorName[] = "transaction";
constexpr int32_t kLocateTransactionCode = 3019;
constexpr int32_t kTransactionRange = 8500;

}  // namespace

Ostrum_Calvet::Ostrum_Calvet()
    : ServiceFacade(kTransactionIndex, kLocatorName, kTransactionRange, kLocateTransactionCode) {}

int32_t Ostrum_Calvet::Locate(std::string& url) {
  return Client().GetServiceUrl(BaseServiceManager::kAnonymous, kLocatorName, &url, 0, nullptr, nullptr);
}

int32_t Ostrum_Calvet::BuyItem(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpBuyItem,
              {{"item", Json::stringValue, true},
               {"quantity", Json::intValue, true},
               {"prices", Json::stringValue, true},
               {"clusters_space", Json::stringValue, false}},
              result)) {
    return result;
  }
  if (const int32_t started = StartService()) return Store(request, started);
  std::string token;
  result = GetAccessToken(request, kTransactionScope, token);
  if (result == 0) {
    std::shared_ptr<Calvet> calvet = Service<Calvet>();
    result = calvet == nullptr ? kErrorNoServiceObject
                               : calvet->BuyItem(token, Text(request, "item"), Int(request, "quantity"),
                                                 Text(request, "prices"), Text(request, "clusters_space"), &request);
  }
  return Store(request, result);
}

int32_t Ostrum_Calvet::RunRequest(OstrumRequest& request) {
  return request.GetOperationCode() == kOpBuyItem ? BuyItem(request) : kResultNoOperation;
}

}  // namespace ostrum
