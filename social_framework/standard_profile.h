#pragma once

// The main player's standard profile as the online client caches it: attached by a load, read
// whole or member by member, written member by member, and inspected for the two bans (from the
// game, from the social features). Game thread only.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "social_framework/loadable.h"
#include "social_framework/pending_calls.h"

namespace ostrum {
class UserProfile;
}

namespace socialframework {

class User;

class StandardProfile : public Storable {
 public:
  static constexpr char kLoadFailed[] = "Error obtaining standard profile information";
  static constexpr char kSaveFailed[] = "Error setting standard profile information";
  static constexpr char kSaveNotLoaded[] =
      "Error setting standard profile information (standard profile not loaded)";

  // owner is the user whose account type the calls use.
  explicit StandardProfile(User* owner);
  ~StandardProfile() override;

  // The whole profile for an empty name, else the named member; `out` keeps what it held when no
  // profile is attached or loaded, or the member is missing.
  void GetData(const std::string& name, Json::Value& out) const;
  // Writes the value's members into the player's profile; EVENT_SAVED reports the outcome.
  void Save(const Json::Value& value);
  using Storable::Save;

  bool IsAttached() const { return m_userProfile != nullptr; }
  // The bans as the last successful load found them.
  bool bannedFromGame = false;
  Json::Value gameBan;
  bool bannedFromSocial = false;
  Json::Value socialBan;

 protected:
  // Storable::Save is not the way to save this profile: it fails and changes nothing.
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}
  // The outcome of a load: the bans read and EVENT_LOADED sent.
  virtual void LoadResult(bool success);

 private:
  enum CallKind : int32_t { kCallLoad = 0, kCallSave = 1 };
  using Calls = PendingCalls<StandardProfile>;
  void Answered(Calls::Call& call, int32_t result);

  ostrum::UserProfile* m_userProfile = nullptr;
  User* m_user;
  bool m_starting = false;  // a call is being started: an answer now is the client's refusal
  Calls m_calls;
};

// A JSON value's truth: true, a non-zero number, a non-empty string, array or object.
bool JsonTruth(const Json::Value& value);
// The game ban of a profile value: true when its "banned_from_game" or "_banned_from_game" is
// true or its ban information "banned_from"."game" is not null; `ban`, when given, receives that
// information (null without one).
bool ReadGameBan(const Json::Value& profile, Json::Value* ban);

}  // namespace socialframework
