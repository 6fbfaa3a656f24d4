#pragma once

// Who the store sees: the credential text of the store's account, the device identifier and the
// application's bundle identifier, all read from the online client.

#include <cstdint>
#include <string>

namespace kovo::online {

class StoreIdentityLink {
 public:
  virtual ~StoreIdentityLink() = default;
  // The credential text of the account type; empty when it is not signed in.
  virtual std::string GetCredential(int32_t accountType) = 0;
  // The device identifier of the online client's device information.
  virtual std::string GetDeviceUuid() = 0;
  // The application's bundle identifier, as the client's secure storage files its items.
  virtual std::string GetBundleIdentifier() = 0;
};

// The online client's credentials and device information.
class OstrumStoreIdentity : public StoreIdentityLink {
 public:
  std::string GetCredential(int32_t accountType) override;
  std::string GetDeviceUuid() override;
  std::string GetBundleIdentifier() override;
};

}  // namespace kovo::online
