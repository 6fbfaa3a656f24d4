#pragma once

// The clan layer's view of the player over the social framework link.

#include <functional>
#include <string>

#include "game/online/clan_records.h"
#include "game/online/online_links.h"

namespace kovo::online {

// Until the social framework's standard profile and the player's identity land: the profile is
// read through the framework link, saved members are kept here (and read back over it), no
// credential is the player's.
class ClanPlayerUntilSocialFramework : public ClanPlayerLink {
 public:
  // The language code is asked at each call.
  ClanPlayerUntilSocialFramework(SocialFrameworkLink& framework, std::function<std::string()> languageCode)
      : framework_(framework), languageCode_(std::move(languageCode)) {}
  bool IsProfileLoaded() override { return framework_.IsMainProfileLoaded(); }
  Json::Value GetProfileMember(const std::string& name) override;
  void SaveProfile(const Json::Value& object) override;
  bool IsPlayer(const std::string& credential) override {
    (void)credential;
    return false;
  }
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
