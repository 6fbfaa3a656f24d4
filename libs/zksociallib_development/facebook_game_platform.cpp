/*
 * Builds and owns the running game's Facebook objects in one static holder: a browser sign-in
 * view, a web client made with it and the platform object on top of that client. Installing reads
 * the settings, creates the chain once, registers for the game becoming active and hands the
 * platform to the wrapper. Removing takes these steps back, detaching the wrapper and the observer
 * before the objects go.
 */
#include "libs/zksociallib_development/facebook_game_platform.h"

#include <cstdlib>
#include <memory>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/facebook_session.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zkwebtools/json.h"
#include "host/host_log.h"
#include "host/host_loop.h"
#include "host/sign_in_view.h"

namespace sociallib {

namespace {

// The order of the members matters: they are destroyed from the last to the first, so the platform
// goes before the client whose Close its destructor calls, and the client before the view it was
// given.
struct GamePlatform {
  std::unique_ptr<kovo::host::BrowserSignInView> view;
  std::unique_ptr<GraphWebClient> client;
  std::unique_ptr<FacebookiOSZKSocialLib> facebook;
  int becomeActiveObserver = 0;
};

GamePlatform& Game() {
  static GamePlatform platform;
  return platform;
}

std::string Setting(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

std::string FacebookAppIdOfConfig(const std::string& configText) {
  Json::Value root;
  // Bounded nesting: JsonCpp throws past its stack limit.
  if (!zkwebtools::ParseJsonText(configText.data(), configText.data() + configText.size(), &root, 64) ||
      !root.isObject()) {
    return std::string();
  }
  const Json::Value& device = root["iPhone"];
  // Both levels are checked to be objects, because JsonCpp does not allow a member lookup on a
  // text or number.
  if (!device.isObject() || !device["Facebook"].isObject()) return std::string();
  const Json::Value& appId = device["Facebook"]["appID"];
  // Only a text is accepted: "appID": "123" gives 123, while the bare number 123 gives an empty
  // id.
  return appId.isString() ? appId.asString() : std::string();
}

GraphWebSettings ReadGameFacebookSettings() {
  GraphWebSettings settings;
  settings.graphHost = Setting("KOVO_FACEBOOK_GRAPH_HOST", settings.graphHost);
  settings.dialogHost = Setting("KOVO_FACEBOOK_DIALOG_HOST", settings.dialogHost);
  settings.caBundlePath = Setting("KOVO_FACEBOOK_CA_BUNDLE", "");
  std::string config;
  // If the file cannot be read, the id keeps the default of the settings.
  if (GetResourceFileText(ClientSNSInterface::kConfigFileName, &config)) settings.appId = FacebookAppIdOfConfig(config);
  return settings;
}

void InstallGameFacebookPlatform() {
  GamePlatform& game = Game();
  if (game.facebook == nullptr) {
    const std::string limit = Setting("KOVO_FACEBOOK_SIGN_IN_MS", "");
    const int64_t limitMs = limit.empty() ? kovo::host::BrowserSignInView::kDefaultTimeLimitMs
                                          : std::strtoll(limit.c_str(), nullptr, 10);
    game.view = std::make_unique<kovo::host::BrowserSignInView>(limitMs);
    game.client = std::make_unique<GraphWebClient>(ReadGameFacebookSettings(), *game.view);
    game.facebook = std::make_unique<FacebookiOSZKSocialLib>(*game.client);
    game.becomeActiveObserver = kovo::host::AddBecomeActiveObserver(GameFacebookPlatformBecameActive);
    const std::string appId = game.client->AppId();
    kovo::host::LogDebug("facebook: Graph web client for application %s, signing in through the system browser",
                          appId.empty() ? "(none)" : appId.c_str());
  }
  // Outside the block above, so a second install reuses the existing objects and just sets the
  // platform again.
  SetFacebookPlatform(game.facebook.get());
}

void RemoveGameFacebookPlatform() {
  GamePlatform& game = Game();
  // First, so that the wrapper no longer points to the platform when it is destroyed below. The
  // observer goes next for the same reason.
  SetFacebookPlatform(nullptr);
  if (game.becomeActiveObserver != 0) kovo::host::RemoveBecomeActiveObserver(game.becomeActiveObserver);
  game.becomeActiveObserver = 0;
  game.facebook.reset();
  game.client.reset();
  game.view.reset();
}

void GameFacebookPlatformBecameActive() {
  // Does nothing when the platform was not installed or has been removed.
  if (Game().facebook != nullptr) Game().facebook->didBecomeActive();
}

}  // namespace sociallib
