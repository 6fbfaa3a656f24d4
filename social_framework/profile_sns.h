#pragma once

// The profile of a social-network user, read from the network's user data through the bridge:
// by itself, or handed a batched result through SetFromNetworkData. Game thread only.

#include <cstdint>
#include <string>

#include "social_framework/profile.h"

namespace socialframework {

class ProfileSNS : public Profile {
 public:
  static constexpr char kLoadFailed[] = "Error loading profile from SNS";
  static constexpr char kNoName[] = "Name not found in Maravel Profile";

  // owner is the UserSNS whose network user id the profile reads.
  ProfileSNS(void* owner, int32_t network);
  ~ProfileSNS() override;

  // A batched result for this profile: the name and picture URL on success, a failure otherwise.
  void SetFromNetworkData(bool success, const std::string& name, const std::string& pictureUrl);
  // The raw picture the network delivered in the owner's user data, if any.
  const uint8_t* GetPictureData(size_t* length) const override;
  int32_t GetNetwork() const { return m_network; }
  // The owner's user id on the network.
  std::string GetUserId() const { return OwnerUid(); }
  // The network-profile batcher when the framework has one: loads then go in batches.
  RequestBatcher* GetCache() override;

 protected:
  void DoLoad() override;
  void DoUnload() override;
  void DoCancelLoad() override {}

 private:
  static int32_t OnUserData(void* self, int32_t success, int32_t network);
  int32_t HandleUserData(bool success);
  std::string OwnerUid() const;
  void Fail(const char* message);

  int32_t m_network;
  int32_t m_call = 0;  // the bridge's number of this profile's own user-data call
};

}  // namespace socialframework
