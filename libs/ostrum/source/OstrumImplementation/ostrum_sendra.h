#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/sendra.h"

// The public feeds and promotions API: the game's news feed of a date and the promotions held
// for an account on this device, both as raw bodies.
namespace ostrum {

class Ostrum_Sendra : public ServiceFacade {
 public:
  Ostrum_Sendra();

  // The feed date of the explicit form: "/" goes before the month and the day even alone.
  static std::string ExplicitFeedDate(const std::string& year, const std::string& month, const std::string& day);

  int32_t GetFeeds(OstrumRequest& request);
  int32_t GetFeeds(int32_t accountType, char** body, int32_t* size, const std::string& year, const std::string& month,
                   const std::string& day, uint32_t offset, uint32_t limit, const std::string& language,
                   uint32_t gameId, bool async, Callback callback, void* userData);
  int32_t GamePromosRequest(OstrumRequest& request);
  int32_t GamePromosRequest(int32_t accountType, char** body, int32_t* size, const std::string& language,
                            uint32_t limit, bool async, Callback callback, void* userData);

  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Sendra(url, clientId);
  }
};

}  // namespace ostrum
