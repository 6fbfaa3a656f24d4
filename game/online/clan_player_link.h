#pragma once

// The clan layer's view of the player over the social framework link.

#include <functional>
#include <string>

#include "game/online/clan_records.h"
#include "game/online/online_links.h"

namespace kovo::online {

// The player's identity is the social framework's main player (a credential is the player's
// when it is one of the player's credentials). Until the framework's standard profile lands, the
// profile is read through the framework link and saved members are kept here (and read back).
class ClanPlayerUntilStandardProfile : public ClanPlayerLink {
 public:
  // The language code is asked at each call.
  ClanPlayerUntilStandardProfile(SocialFrameworkLink& framework, std::function<std::string()> languageCode)
      : framework_(framework), languageCode_(std::move(languageCode)) {}
  bool IsProfileLoaded() override { return framework_.IsMainProfileLoaded(); }
  Json::Value GetProfileMember(const std::string& name) override;
  void SaveProfile(const Json::Value& object) override;
  // False without the framework's user manager or an empty credential.
  bool IsPlayer(const std::string& credential) override;
  std::string GetLanguageCode() override { return languageCode_ ? languageCode_() : std::string("en"); }
  int64_t GetServerTimeSeconds() override { return framework_.GetServerTimeSeconds(); }
  int64_t MonotonicMs() override;
  const Json::Value& GetSaved() const { return saved_; }

 private:
  SocialFrameworkLink& framework_;
  std::function<std::string()> languageCode_;
  Json::Value saved_{Json::objectValue};
};

}  // namespace kovo::online
