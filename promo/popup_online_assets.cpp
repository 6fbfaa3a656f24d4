/*
 * Fetches pop-up tags and zip bytes from the online client for the server's worker, answering -1
 * before any service call when the client is not initialized or the output pointer is null.
 */
#include "promo/popup_online_assets.h"

#include <cstdlib>

#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"
#include "libs/ostrum/source/ostrum.h"

namespace PopUpsLib {

// The stored tag goes unused here; PopUpsServer::CheckJob does the comparing.
int32_t OstrumPopUpAssets::GetAssetETag(const std::string& name, const std::string&, std::string* tag) {
  if (ostrum::Ostrum::IsInitialized() != 1 || tag == nullptr) return -1;
  return ostrum::Ostrum::GetInstance()->GetLyrraApi().GetAssetETag(name, *tag, false, nullptr, nullptr);
}

int32_t OstrumPopUpAssets::GetAsset(const std::string& name, std::string* bytes) {
  if (ostrum::Ostrum::IsInitialized() != 1 || bytes == nullptr) return -1;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t result =
      ostrum::Ostrum::GetInstance()->GetLyrraApi().GetAsset(name, &body, &size, -1, -1, false, nullptr, nullptr);
  if (result == 0 && body != nullptr && size >= 0 && size <= kMaxDownloadBytes) {
    bytes->assign(body, static_cast<size_t>(size));
  }
  // A zero result with no body or more than 32 MiB becomes -1, so 0 means bytes was filled.
  const bool ok = result == 0 && body != nullptr && size >= 0 && size <= kMaxDownloadBytes;
  std::free(body);
  return ok ? 0 : (result != 0 ? result : -1);
}

}  // namespace PopUpsLib
