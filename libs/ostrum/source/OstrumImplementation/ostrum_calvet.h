#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/calvet.h"

// The public item-transaction API: one purchase in the request-object form. The service is
// located with the anonymous device account's credential, whatever account buys; nothing of it
// can be cancelled.
namespace ostrum {

class Ostrum_Calvet : public ServiceFacade {
 public:
  Ostrum_Calvet();

  int32_t BuyItem(OstrumRequest& request);

  int32_t RunQueuedCall(AsyncRequestImpl&) override { return kResultNoOperation; }
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Calvet(url, clientId);
  }
  int32_t Locate(std::string& url) override;
};

}  // namespace ostrum
