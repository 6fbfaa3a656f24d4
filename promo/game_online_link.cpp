#include "promo/game_online_link.h"

#include "host/host_log.h"

namespace promo {
namespace {

GameOnlineLink* g_link = nullptr;

// Calls made before the game has linked itself (or after it let go).
class Unlinked : public GameOnlineLink {
 public:
  void FreeCashRewardCredit(int amount, const char* provider) override {
    kovo::host::LogFormat("free cash of %d from %s dropped: no game is linked", amount, provider);
  }
  void SetGameLanguage(int languageIndex) override {
    kovo::host::LogFormat("game language %d dropped: no game is linked", languageIndex);
  }
  void HandleGameCommand(const char* command) override {
    kovo::host::LogFormat("game command \"%s\" dropped: no game is linked", command);
  }
  BrowserAccounts GetBrowserAccounts() override { return BrowserAccounts(); }
};

}  // namespace

// The pointer is not owned: whoever installed the link must pass null here before destroying it.
void SetGameOnlineLink(GameOnlineLink* link) { g_link = link; }

GameOnlineLink& GetGameOnlineLink() {
  static Unlinked unlinked;
  return g_link != nullptr ? *g_link : unlinked;
}

}  // namespace promo
