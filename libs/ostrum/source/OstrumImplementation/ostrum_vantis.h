#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/vantis.h"

// The public alerts API: one server-sent event stream at a time. Every start of the service ends
// the stream before (its callback hears kind 2) and locates the service anew for the account.
// The facade is the service mutex; a second, stream mutex keeps the service object's destruction
// apart from the stream request. Lock order: creation, stream, service.
namespace ostrum {

class Ostrum_Vantis : public ServiceFacade {
 public:
  Ostrum_Vantis();

  int32_t StartService(int32_t accountType);
  int32_t Authorize(int32_t accountType, const std::string& scope);
  int32_t Authorize(OstrumRequest& request);
  int32_t GetAccessToken(OstrumRequest& request, const std::string& scope, std::string& token);
  // Ends the stream: the service object goes (its callback hears kind 2). Once this returns no
  // callback of the stream runs any more.
  int32_t ResetService();

  int32_t GetAlerts(OstrumRequest& request);
  int32_t GetAlerts(AlertCallback alertCallback, void* alertUserData, int32_t accountType,
                    const std::string& contentType, const std::string& pushMethod, const std::string& alertTypes,
                    bool async, Callback callback, void* userData);

  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Vantis(url, clientId);
  }

 private:
  zkwebtools::Mutex streamLock_;
};

}  // namespace ostrum
