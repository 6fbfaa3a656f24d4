// The game's gift outlet against a menu movie compiled by Haxe: a gift shows through the main
// menu root's "ShowGift" with its nine arguments (the rank and the score as numbers), and only
// while the main menu plays on top; without it the gift is an alert. Its tracking events go to
// the game's tracking manager: the gift event, and the player-status event only when asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/game_gift_outlet.h"
#include "game/tracking/tests/tracking_fixture.h"

namespace {

using kovo::online::GameGiftOutlet;
using kovo::online::GiftTrackingEvent;
using kovo::online::ShowGiftArgs;
using kovo::online_bindings::test::OnlineMovieTest;

constexpr int32_t kGiftEvent = 51817;
constexpr int32_t kPlayerStatusEvent = 51904;

// Each number argument is followed by whether it is a number.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
class Main {
  static var line = 1;
  static function main() {
    var root:Dynamic = flash.Lib.current;
    root.ShowGift = function(message:Dynamic, name:Dynamic, value:Dynamic, eventName:Dynamic, rank:Dynamic,
                             category:Dynamic, board:Dynamic, score:Dynamic, description:Dynamic) {
      Debug.trace("ShowGift", message + "|" + name + "|" + value + "|" + eventName + "|" + Std.string(rank) + "|" +
                              Std.is(rank, Float) + "|" + category + "|" + board + "|" + Std.string(score) + "|" +
                              Std.is(score, Float) + "|" + description, line++);
    };
  }
}
)";

class GiftOutletMovieTest : public OnlineMovieTest {
 protected:
  void SetUp() override {
    OnlineMovieTest::SetUp();
    // The tracking manager keeps its links for the process: these live as long.
    static kovo::tracking::test::RecordingSink processSink;
    static kovo::tracking::test::FakeClock processClock;
    static kovo::tracking::test::FakeGameData processData;
    processSink.events.clear();
    kovo::tracking::GameTrackingManager::GetInstance().SetLinks(&processData, &processSink, &processClock);
    sink = &processSink;
  }

  kovo::tracking::test::RecordingSink* sink = nullptr;
  GameGiftOutlet outlet;
  bool mainMenuOnTop = true;
};

TEST_F(GiftOutletMovieTest, AGiftShowsOnTheMainMenusRootWhileItIsOnTop) {
  std::unique_ptr<FlashMenu> menu = OpenMovie(kProgram);
  ASSERT_NE(menu, nullptr) << failure;
  ShowGiftArgs args;
  args.message = "STR_TOURNAMENT_REWARD";
  args.giftName = "coins";
  args.giftValue = "500";
  args.eventName = "Week";
  args.leaderboardRank = 3;
  args.eventCategory = "gangEvent";
  args.leaderboardID = "lb7";
  args.leaderboardScore = 900;
  args.eventDescription = "drift";
  EXPECT_FALSE(outlet.ShowGift(args)) << "no movie source yet";

  outlet.SetMainMenuMovie([&]() -> flinta::Vistelle* { return mainMenuOnTop ? menu->GetController() : nullptr; });
  EXPECT_TRUE(outlet.ShowGift(args));
  mainMenuOnTop = false;
  EXPECT_FALSE(outlet.ShowGift(args)) << "another state on top";
  EXPECT_EQ(Traces(), "ShowGift, STR_TOURNAMENT_REWARD|coins|500|Week|3|true|gangEvent|lb7|900|true|drift, 1\n");

  outlet.ShowAlert("STR_GIFT", "OK");
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"alert [STR_GIFT] OK"});
}

TEST_F(GiftOutletMovieTest, TheGiftEventGoesToTheTrackingManagerWithoutAFollowUp) {
  GiftTrackingEvent event;
  event.action = 121280;
  event.sender = "facebook:f1";
  event.cash = 50;
  event.coins = 7;
  outlet.TrackGift(event);
  const auto gifts = sink->Of(kGiftEvent);
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0].at(0), "i:121280");
  EXPECT_EQ(gifts[0].at(2), "s:f1") << "the sender's user id";
  EXPECT_EQ(gifts[0].at(5), "i:50") << "the cash granted";
  EXPECT_TRUE(sink->Of(kPlayerStatusEvent).empty()) << "the granter asks for the player status itself";
  outlet.TrackPlayerStatus();
  EXPECT_EQ(sink->Of(kPlayerStatusEvent).size(), 1u);
}

}  // namespace
