#pragma once

// The clan layer's view of the player over the social framework.

#include <functional>
#include <string>

#include "game/online/clan_records.h"
#include "game/online/online_links.h"

namespace kovo::online {

// The player is the social framework's main player (a credential is the player's when it is one
// of the player's credentials); its profile is the main player's standard profile, read and saved
// through the online manager's framework link, which also tells the server time.
class ClanPlayerStandardProfile : public ClanPlayerLink {
 public:
  // The language code is asked at each call.
  ClanPlayerStandardProfile(SocialFrameworkLink& framework, std::function<std::string()> languageCode)
      : framework_(framework), languageCode_(std::move(languageCode)) {}
  bool IsProfileLoaded() override { return framework_.IsMainProfileLoaded(); }
  Json::Value GetProfileMember(const std::string& name) override { return framework_.GetProfileMember(name); }
  void SaveProfile(const Json::Value& object) override { framework_.SaveProfileMembers(object); }
  // False without the framework's user manager or an empty credential.
  bool IsPlayer(const std::string& credential) override;
  std::string GetLanguageCode() override { return languageCode_ ? languageCode_() : std::string("en"); }
  int64_t GetServerTimeSeconds() override { return framework_.GetServerTimeSeconds(); }
  int64_t MonotonicMs() override;

 private:
  SocialFrameworkLink& framework_;
  std::function<std::string()> languageCode_;
};

}  // namespace kovo::online
