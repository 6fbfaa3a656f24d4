#pragma once

// The promotion layer in the running game: its settings from the application settings, the host
// it queues alerts on, its start at launch (the online start-up starts it; hooks without an online
// side leave it to the launch), its frame step and the application's pause and resume.
#include <cstdint>
#include <string>

#include "promo/game_online_link.h"

namespace kovo::host {
class Host;
}

// Adds the amount to the cash balance through the profile's inventory (a negative amount is
// refused, a large one saturates) and tracks the free cash with the provider's code. That a reward
// is handed over once is the reward checker's. False when nothing was granted (no profile, a
// negative amount). The one grant of free currency, whoever credits it.
bool GrantFreeCashReward(int32_t amount, const std::string& provider);

// The game's answers to the promotion layer: a page's command link, free currency credited, the
// chosen language stored.
class PromoGameLink : public promo::GameOnlineLink {
 public:
  // The welcome screen's closing visit, a store purchase for "goto:IAP:" (any letter case), else
  // the top game state's command.
  void HandleGameCommand(const char* command) override;
  // Starts the store purchase of a "goto:IAP:" link's item id (the online side installs it); false
  // when nothing starts. Without one the link is logged and dropped.
  using PurchaseStarter = bool (*)(const std::string& itemId);
  static void SetPurchaseStarter(PurchaseStarter starter);
  // The cash added and the free-currency event tracked with the provider's code.
  void FreeCashRewardCredit(int amount, const char* provider) override;
  // The language row's device code under the secure key "language", and the online client's
  // configuration language.
  void SetGameLanguage(int languageIndex) override;
  // The online client's anonymous user name, and the user ids of the player's Facebook and Game
  // Center users while they are signed in.
  promo::BrowserAccounts GetBrowserAccounts() override;
};

class PromoGlue {
 public:
  // Reads the settings and gives the bridge its host and launch reporter (the report needs a
  // link key).
  static void Prepare(kovo::host::Host* host);
  // Gives the promotion layer the game's link back (Prepare does so too).
  static PromoGameLink& GameLink();
  // Starts the promotion layer unless the online start-up did already.
  static void OnLaunch();
  static void Update();
  static void OnResume();
  static void OnPause();
  // The application entered the background or is about to return to the foreground.
  static void OnBackground();
  static void OnForeground();
  // The device turned: the bridge's status-bar orientation follows the four upright and landscape
  // orientations (the others leave it), then the ads and pop-ups are laid out again.
  static void DidRotate(int deviceOrientation);
  // A host alert answered: the bridge's own alerts run the functor of the button.
  static void OnAlertAnswered(int alertId, int buttonIndex);
  // The shell's store link with its pending promotion (an empty code: the game's own page).
  static void EnterAppStore(const std::string& code, const std::string& category, const std::string& source);
};
