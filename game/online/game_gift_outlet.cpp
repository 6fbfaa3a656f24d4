/*
 * Forwards gift events to the tracking manager and shows gifts in the main menu movie or as native
 * alerts. ShowGift asks the movie source anew on each call and reports false when no movie plays,
 * which tells the caller that nothing was shown and that ShowAlert is the way left.
 */
#include "game/online/game_gift_outlet.h"

#include "game/app/flash_ui_bridge.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/vistelle.h"

namespace kovo::online {

namespace {
constexpr const char* kShowGift = "ShowGift";
// Must equal the number of entries in the argument array of ShowGift, as it also tells
// invokeMethod how many to read.
constexpr int kShowGiftArguments = 9;
}  // namespace

void GameGiftOutlet::TrackGift(const GiftTrackingEvent& event) {
  // The granter sends the player-status event itself when the grant calls for it.
  constexpr bool kNoFollowUp = true;
  tracking::GameTrackingManager::GetInstance().TrackMessageReward(event.xp, event.coins, event.cash, event.action,
                                                                  event.car, event.sender, event.redeem, event.item,
                                                                  event.quantity, kNoFollowUp);
}

void GameGiftOutlet::TrackPlayerStatus() { tracking::GameTrackingManager::GetInstance().TrackInventoryStatus(); }

bool GameGiftOutlet::ShowGift(const ShowGiftArgs& args) {
  flinta::Vistelle* movie = mainMenuMovie_ ? mainMenuMovie_() : nullptr;
  if (movie == nullptr) return false;
  // The movie function receives these by position, so their order is part of its interface. The
  // numbers are passed as doubles, and the text pointers stay valid because args outlives the
  // call.
  flinta::ASValue arguments[kShowGiftArguments] = {
      flinta::ASValue(args.message.c_str()),
      flinta::ASValue(args.giftName.c_str()),
      flinta::ASValue(args.giftValue.c_str()),
      flinta::ASValue(args.eventName.c_str()),
      flinta::ASValue(static_cast<double>(args.leaderboardRank)),
      flinta::ASValue(args.eventCategory.c_str()),
      flinta::ASValue(args.leaderboardID.c_str()),
      flinta::ASValue(static_cast<double>(args.leaderboardScore)),
      flinta::ASValue(args.eventDescription.c_str()),
  };
  movie->getRoot().invokeMethod(kShowGift, arguments, kShowGiftArguments);
  // The references are dropped only after the call, since the movie reads the arguments during it.
  for (flinta::ASValue& argument : arguments) argument.dropRefs();
  return true;
}

void GameGiftOutlet::ShowAlert(const std::string& message, const std::string& button) {
  ShowNativeAlert(message, button, nullptr);
}

}  // namespace kovo::online
