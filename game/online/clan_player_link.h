#pragma once

// The clan layer's view of the player over the social framework.

#include <functional>
#include <string>

#include "game/online/clan_records.h"
#include "game/online/online_links.h"

namespace socialframework {
class StandardProfile;
}

namespace kovo::online {

// The player is the social framework's main player (a credential is the player's when it is one
// of the player's credentials) and the profile is the main player's standard profile, read and
// saved through the framework. The server time comes through the framework link.
class ClanPlayerStandardProfile : public ClanPlayerLink {
 public:
  // The language code is asked at each call.
  ClanPlayerStandardProfile(SocialFrameworkLink& framework, std::function<std::string()> languageCode)
      : framework_(framework), languageCode_(std::move(languageCode)) {}
  // False without a main player or while its standard profile is not loaded.
  bool IsProfileLoaded() override;
  // Null without a loaded standard profile or the member.
  Json::Value GetProfileMember(const std::string& name) override;
  // Through the standard profile's save; without a main player nothing is sent. A profile that is
  // not loaded reports the failed save on itself.
  void SaveProfile(const Json::Value& object) override;
  // False without the framework's user manager or an empty credential.
  bool IsPlayer(const std::string& credential) override;
  std::string GetLanguageCode() override { return languageCode_ ? languageCode_() : std::string("en"); }
  int64_t GetServerTimeSeconds() override { return framework_.GetServerTimeSeconds(); }
  int64_t MonotonicMs() override;

 private:
  static socialframework::StandardProfile* Standard();

  SocialFrameworkLink& framework_;
  std::function<std::string()> languageCode_;
};

}  // namespace kovo::online
