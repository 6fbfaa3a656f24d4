#pragma once

// What the promotion classes ask of the game online layer: crediting free cash, storing the
// chosen language and running a page's command link. The online layer implements it; until it
// does, GameOnlineUntilOnlineLayer answers for it.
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
};

// The neutral answer until the game online layer is built: each call is logged and dropped.
class GameOnlineUntilOnlineLayer : public GameOnlineLink {
 public:
  void FreeCashRewardCredit(int amount, const char* provider) override;
  void SetGameLanguage(int languageIndex) override;
  void HandleGameCommand(const char* command) override;
};

// The link the promotion classes use (not owned; null returns to the stand-in).
void SetGameOnlineLink(GameOnlineLink* link);
GameOnlineLink& GetGameOnlineLink();

}  // namespace promo
