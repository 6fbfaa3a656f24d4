#pragma once

// What the promotion classes ask of the game: crediting free cash, storing the chosen language,
// running a page's command link and the player's account names for the in-game browser. The game installs its link when it prepares the promotion layer
// (PromoGameLink); before that, each call is logged and dropped.
#include "promo/links.h"

namespace promo {

class GameOnlineLink {
 public:
  virtual ~GameOnlineLink() = default;
  // Adds the amount (above 0) to the player's cash and tracks the reward of the provider
  // ("tapjoy", "flurry", "adcolony", "others").
  virtual void FreeCashRewardCredit(int amount, const char* provider) = 0;
  virtual void SetGameLanguage(int languageIndex) = 0;
  // A navigation command of a page (the text after "goto:", or "quitWS").
  virtual void HandleGameCommand(const char* command) = 0;
  // The anonymous device account's user name, the Facebook and Game Center user ids of the
  // signed-in networks; each empty when unknown.
  virtual BrowserAccounts GetBrowserAccounts() = 0;
};

// The link the promotion classes use (not owned; null: none, each call logged and dropped).
void SetGameOnlineLink(GameOnlineLink* link);
GameOnlineLink& GetGameOnlineLink();

}  // namespace promo
