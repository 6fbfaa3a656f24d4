#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The item-transaction service's HTTP layer: one purchase per call, reported by its status only.
// It is always located with the anonymous device account's credential.
namespace ostrum {

inline constexpr int32_t kOpBuyItem = 8501;
inline constexpr int kTransactionIndex = 16;

class Calvet : public BaseServiceManager {
 public:
  Calvet(const std::string& serviceUrl, const std::string& clientId);
  ~Calvet() override;

  int32_t BuyItem(const std::string& token, const std::string& item, int32_t quantity, const std::string& prices,
                  const std::string& clustersSpace, const OstrumRequest* request);
};

}  // namespace ostrum
