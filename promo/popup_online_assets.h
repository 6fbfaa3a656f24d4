#pragma once

// The pop-up server's asset source over the online client's asset service, called synchronously
// on the server's thread.

#include "promo/popup_server.h"

namespace PopUpsLib {

class OstrumPopUpAssets : public PopUpAssetSource {
 public:
  // Downloads larger than this are refused.
  static constexpr int32_t kMaxDownloadBytes = 32 << 20;

  int32_t GetAssetETag(const std::string& name, const std::string& storedTag, std::string* tag) override;
  int32_t GetAsset(const std::string& name, std::string* bytes) override;
};

}  // namespace PopUpsLib
