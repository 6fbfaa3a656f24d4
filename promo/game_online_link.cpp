#include "promo/game_online_link.h"

#include "source/platform/host/host_log.h"

namespace promo {
namespace {
GameOnlineLink* g_link = nullptr;
}

void GameOnlineUntilOnlineLayer::FreeCashRewardCredit(int amount, const char* provider) {
  kovo::host::LogFormat("free cash of %d from %s waits for the online layer", amount, provider);
}

void GameOnlineUntilOnlineLayer::SetGameLanguage(int languageIndex) {
  kovo::host::LogFormat("game language %d waits for the online layer", languageIndex);
}

void GameOnlineUntilOnlineLayer::HandleGameCommand(const char* command) {
  kovo::host::LogFormat("game command \"%s\" waits for the online layer", command);
}

void SetGameOnlineLink(GameOnlineLink* link) { g_link = link; }

GameOnlineLink& GetGameOnlineLink() {
  static GameOnlineUntilOnlineLayer standIn;
  return g_link != nullptr ? *g_link : standIn;
}

}  // namespace promo
