#pragma once

// The game's side of the gift grants: their tracking events go to the game's tracking manager, and
// each gift shows through "ShowGift" on the root of the main menu movie, or as a native alert
// while that movie does not play. Game thread only.

#include <functional>

#include "game/online/gifts.h"

namespace flinta {
class Vistelle;
}

namespace kovo::online {

class GameGiftOutlet : public GiftOutlet {
 public:
  // The main menu's movie while it plays on top; null otherwise.
  using MainMenuMovie = std::function<flinta::Vistelle*()>;

  // Until a source is set, no movie plays (gifts show as alerts).
  void SetMainMenuMovie(MainMenuMovie source) { mainMenuMovie_ = std::move(source); }

  // The gift event with the current balances; the player-status event follows by its own call.
  void TrackGift(const GiftTrackingEvent& event) override;
  void TrackPlayerStatus() override;
  // False without the main menu movie.
  bool ShowGift(const ShowGiftArgs& args) override;
  void ShowAlert(const std::string& message, const std::string& button) override;

 private:
  MainMenuMovie mainMenuMovie_;
};

}  // namespace kovo::online
