/*
 * Starts the campaign pop-ups and sends the commands of their pages to the game link's
 * HandleGameCommand. The asset source and the screen size are set before the launch, and a front
 * that exists already turns a second start into a no-op. Stopping releases the front, then the
 * platform, and detaches the asset source last.
 */
#include "game/app/popup_glue.h"

#include <string>

#include "engine/core/log.h"
#include "game/app/game.h"
#include "promo/bridge.h"
#include "promo/game_online_link.h"
#include "promo/popup_front.h"
#include "promo/popup_online_assets.h"

namespace {
// The game view the pop-up's page lies on (the platform's view keeps no pointer into it).
int gGameView = 0;
PopUpsLib::OstrumPopUpAssets gAssets;
}  // namespace

void StartPopUps(Game& game) {
  if (PopUpsLib::PopUps::GetInstance() != nullptr) return;
  PopUpsLib::PopUps::SetAssetSource(&gAssets);
  PopUpsLib::PopUpsManager::SetScreenSize(static_cast<float>(game.GetScreenWidth()),
                                          static_cast<float>(game.GetScreenHeight()));
  const bool started = PopUpsLib::StartPopUpsOnLaunch(
      &gGameView, static_cast<float>(game.GetScreenWidth()), static_cast<float>(game.GetScreenHeight()),
      promo::GetPopupOrientation(), [](const std::string& command, const Json::Value&) {
        // The link is looked up when a command arrives, not at launch; the JSON value beside the
        // command is dropped.
        promo::GetGameOnlineLink().HandleGameCommand(command.c_str());
      });
  // A front can exist without running, so the log tells three outcomes apart.
  if (PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance(); started && front != nullptr) {
    kovo::log::Print("pop-ups: the front %s on %s", front->IsStarted() ? "runs" : "is not started",
                     front->GetWorkingFolder().c_str());
  } else {
    kovo::log::Print("pop-ups: no front could be made");
  }
}

void StopPopUps() {
  PopUpsLib::PopUps::Release();
  PopUpsLib::PlatformRelease();
  PopUpsLib::PopUps::SetAssetSource(nullptr);
}
