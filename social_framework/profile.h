#pragma once

// A user's profile: display name and avatar URL as a loadable service object named "profile".
// ProfileMaravel reads them, with the user's group memberships, from the social-graph service.
// Game thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "social_framework/loadable.h"

namespace socialframework {

class Profile : public Loadable {
 public:
  explicit Profile(void* owner);

  // Fills an unloaded or failed profile without the network and reports it loaded; a profile that
  // is loaded or loading is left as it is.
  void SetLoaded(const std::string& name, const std::string& avatarUrl);
  const std::string& GetName() const { return m_name; }
  const std::string& GetAvatarUrl() const { return m_avatarUrl; }
  bool IsValid() const { return IsLoaded(); }

  // Raw picture bytes that came with the profile; none (null and 0) unless a kind provides them.
  virtual const uint8_t* GetPictureData(size_t* length) const {
    *length = 0;
    return nullptr;
  }

 protected:
  void SetTexts(const std::string& name, const std::string& avatarUrl) {
    m_name = name;
    m_avatarUrl = avatarUrl;
  }

 private:
  std::string m_name;
  std::string m_avatarUrl;
};

// What an account-info answer gives a profile; members of another type read as missing.
struct AccountInfo {
  std::string name;
  std::string avatarUrl;
  std::vector<std::string> groupIds;  // in the answer's order
};
// False when there is no answer; an answer that is not an object gives empty texts.
bool ReadAccountInfo(const ostrum::SocialList& answers, AccountInfo& info);

class Group;

class ProfileMaravel : public Profile {
 public:
  static constexpr char kRequestFailed[] = "Error requesting profile from Maravel";
  static constexpr char kAnswerFailed[] = "Error getting profile from Maravel";

  // owner is the user whose account the profile reads (a UserMaravel).
  explicit ProfileMaravel(void* owner);
  ~ProfileMaravel() override;

  // The ids of the groups the user is a member of, in the answer's order.
  const std::vector<std::string>& GetGroupIds() const { return m_groupIds; }
  // The groups of those ids from the framework's group registry (not owned), in the same order.
  const std::vector<Group*>& GetGroups() const { return m_groups; }
  // The menus' name of SetLoaded.
  void LoadFromData(const std::string& name, const std::string& avatarUrl) { SetLoaded(name, avatarUrl); }

 protected:
  void DoLoad() override;
  void DoUnload() override;
  void DoCancelLoad() override {}

 private:
  // An account-info call: its answers are written by the client's worker, so the record outlives
  // a profile destroyed before the reply, which then only frees it.
  struct PendingRead {
    ProfileMaravel* owner;
    ostrum::SocialList responses;
  };
  static void OnAnswer(int32_t operationCode, const std::string& response, int32_t result, void* read);
  void Answer(PendingRead& read, int32_t result);

  PendingRead* m_read = nullptr;
  std::vector<std::string> m_groupIds;
  std::vector<Group*> m_groups;
};

}  // namespace socialframework
