#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The feeds and promotions service's HTTP layer: the game's news feed (of one date, when given)
// and the promotions held for an account on this device. Both answer a raw body, handed back unread.
namespace ostrum {

inline constexpr int32_t kOpGetFeeds = 1501;
inline constexpr int32_t kOpGamePromosRequest = 1502;
inline constexpr int kFeedsIndex = 3;

class Sendra : public BaseServiceManager {
 public:
  Sendra(const std::string& serviceUrl, const std::string& clientId);
  ~Sendra() override;

  // The date goes into the path as it is: "/feeds", then "/" and the date when not empty.
  int32_t GetFeeds(char** body, int32_t* size, const std::string& token, const std::string& date, uint32_t offset,
                   uint32_t limit, const std::string& language, uint32_t gameId, const OstrumRequest* request);
  int32_t GamePromosRequest(const std::string& credential, const std::string& deviceIdentifiers, char** body,
                            int32_t* size, const std::string& clientId, const std::string& token, uint32_t limit,
                            const std::string& language, const OstrumRequest* request);
};

}  // namespace ostrum
