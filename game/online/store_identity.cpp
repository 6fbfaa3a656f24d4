/*
 * Answers the store's identity questions by asking the Ostrum client afresh on each call, with
 * nothing cached here.
 */
#include "game/online/store_identity.h"

#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"

namespace kovo::online {

namespace {
// The credential text among the online client's credential details.
constexpr int32_t kCredentialText = 2;
}  // namespace

std::string OstrumStoreIdentity::GetCredential(int32_t accountType) {
  std::string text;
  // A nonzero result means failure; clearing drops whatever the call may have left in the text, so
  // callers can test for empty alone.
  if (ostrum::Ostrum::GetInstance()->GetCredentialDetails(accountType, kCredentialText, text) != 0) text.clear();
  return text;
}

std::string OstrumStoreIdentity::GetDeviceUuid() {
  ostrum::DeviceInfo info;
  ostrum::GetDeviceInfo(info);
  return info.deviceId;
}

std::string OstrumStoreIdentity::GetBundleIdentifier() {
  return ostrum::SecureStorageManager::GetInstance()->GetBundleIdentifier();
}

}  // namespace kovo::online
