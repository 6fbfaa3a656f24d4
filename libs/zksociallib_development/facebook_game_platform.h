#pragma once

// The running game's Facebook platform side: FacebookiOSZKSocialLib over the Graph web client,
// signing in through the system browser. Settings (environment, read on install):
//   KOVO_FACEBOOK_GRAPH_HOST   the Graph API's scheme and host (default https://graph.facebook.com)
//   KOVO_FACEBOOK_DIALOG_HOST  the dialogs' scheme and host (default https://www.facebook.com)
//   KOVO_FACEBOOK_CA_BUNDLE    the certificates to trust (default: the system's)
//   KOVO_FACEBOOK_SIGN_IN_MS   how long a sign-in page may wait for its answer (default 5 minutes)
// The application id is the "appID" of the "Facebook" entry of snsconfig.json's "iPhone" section.

#include <string>

#include "libs/zksociallib_development/graph_web_client.h"

namespace sociallib {

// The settings the game's client is made with.
GraphWebSettings ReadGameFacebookSettings();
// The application id in the text of snsconfig.json; empty when there is none.
std::string FacebookAppIdOfConfig(const std::string& configText);

// Makes the game's platform side (once) and installs it as the wrapper's.
void InstallGameFacebookPlatform();
// Uninstalls the game's platform side (requests fail again) and lets it go.
void RemoveGameFacebookPlatform();
// The game became active: the check of the session's standing (nothing without the platform).
void GameFacebookPlatformBecameActive();

}  // namespace sociallib
