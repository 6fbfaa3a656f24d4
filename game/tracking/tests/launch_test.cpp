// Launches from notifications, loading timers on the steady clock, screen visits, menu sections
// and the external screen.

#include "game/tracking/tests/tracking_fixture.h"

namespace kovo::tracking::test {
namespace {

constexpr int32_t kLaunchEvent = 51917;
constexpr int32_t kVisitScreen = 51909;
constexpr int32_t kLoadingTimes = 51903;
constexpr int32_t kPeripheral = 51913;
constexpr int32_t kFriendList = 51812;

// Adds nothing to the fixture; the class name gives these tests a suite of their own.
class TrackingLaunch : public TrackingTest {};

TEST_F(TrackingLaunch, APlainLaunchSendsNothingAndKeepsTheScreens) {
  Manager().Init();
  EXPECT_TRUE(sink.Of(kLaunchEvent).empty());
  EXPECT_TRUE(sink.Of(kVisitScreen).empty());
  // With no notification behind the launch, Init leaves both screen fields at 0, which later visit
  // events report as "from nowhere".
  EXPECT_EQ(Manager().GetCurrentScreen(), 0);
  EXPECT_EQ(Manager().GetPreviousScreen(), 0);
}

// GetPushType(true) answers from the started flags and GetPushType(false) from the resumed ones.
// The second row sets both remote and local and expects 52230, so remote wins over local. A
// promotion code turns a remote start into 52229. With no flag set the answer is 0.
TEST_F(TrackingLaunch, PushTypes) {
  const struct {
    bool startedRemote, resumedRemote, startedLocal, resumedLocal, promotion;
    int32_t launch, resume;
  } cases[] = {
      {true, false, false, false, true, 52229, 0},  {true, false, true, false, false, 52230, 0},
      {false, false, true, false, false, 52231, 0}, {false, true, false, false, false, 0, 52230},
      {false, false, false, true, false, 0, 52231}, {false, false, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    data.startedRemote = c.startedRemote, data.resumedRemote = c.resumedRemote;
    data.startedLocal = c.startedLocal, data.resumedLocal = c.resumedLocal, data.promotionCode = c.promotion;
    EXPECT_EQ(Manager().GetPushType(true), c.launch);
    EXPECT_EQ(Manager().GetPushType(false), c.resume);
  }
}

TEST_F(TrackingLaunch, AResumeThroughALocalNotificationReturnsToTheScreenBefore) {
  Manager().Init();
  Manager().OnVisitScreen(121721);
  // Drops the event of the visit above, so the counts and indexes below cover what OnResume alone
  // sends.
  sink.events.clear();
  data.resumedLocal = true;
  Manager().OnResume();
  const auto launches = sink.Of(kLaunchEvent);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].values, (std::vector<std::string>{"i:100008", "i:52231", "i:0"}));
  const auto visits = sink.Of(kVisitScreen);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].values, (std::vector<std::string>{"i:0", "i:0", "i:111826"})) << "the alert, from nowhere";
  EXPECT_EQ(visits[1].values, (std::vector<std::string>{"i:0", "i:111826", "i:121721"})) << "back";
  EXPECT_EQ(Manager().GetCurrentScreen(), 121721);
}

// An untracked screen sends no event but still becomes the current one: the visit to 111829 names
// 555 as the screen before it. Had the repeated visit to 555 shifted the fields, the previous
// screen would read 555 instead of 0.
TEST_F(TrackingLaunch, ScreenVisits) {
  Manager().OnVisitScreen(555);
  EXPECT_TRUE(sink.Of(kVisitScreen).empty()) << "an untracked screen";
  Manager().OnVisitScreen(555);
  EXPECT_EQ(Manager().GetPreviousScreen(), 0) << "the same screen changes nothing";
  Manager().OnVisitScreen(111829);
  ASSERT_EQ(sink.Of(kVisitScreen).size(), 1u);
  EXPECT_EQ(sink.Of(kVisitScreen)[0].values, (std::vector<std::string>{"i:0", "i:555", "i:111829"}));
  ASSERT_EQ(sink.Of(kLoadingTimes).size(), 1u);
  // The test clock has not moved, yet the reported time is 1, in line with the other timers here:
  // whole elapsed seconds plus one.
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].values, (std::vector<std::string>{"i:108494", "i:1"}));
  Manager().ReturnToPreviousScreen();
  EXPECT_EQ(Manager().GetCurrentScreen(), 555);
}

// A running timer reports its elapsed time cut to whole seconds, plus one: 2.7 s gives 2 + 1 = 3.
// Ending a timer also removes it, so a second end has nothing to report.
TEST_F(TrackingLaunch, LoadingTimers) {
  Manager().TrackLoadingTime(108492, true);
  clock.steady += 2.7;
  Manager().TrackLoadingTime(108492, false);
  Manager().TrackLoadingTime(108492, false);
  ASSERT_EQ(sink.Of(kLoadingTimes).size(), 1u) << "the second end finds no timer";
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].values, (std::vector<std::string>{"i:108492", "i:3"}));

  sink.events.clear();
  // A duration passed by the caller needs no earlier start and goes out as it is, 42 and not 43.
  Manager().TrackLoadingTime(108588, false, 42);
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].values, (std::vector<std::string>{"i:108588", "i:42"})) << "given durations";

  sink.events.clear();
  // The start names 124905 and the end names 124906, and the event still goes out under the id
  // given at the end. This keeps the friend list from being sent here, which leaves its single
  // sending for the loop below.
  Manager().TrackLoadingTime(124905, true);
  Manager().TrackLoadingTime(124906, false);
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].at(0), "i:124906");
  EXPECT_TRUE(sink.Of(kFriendList).empty()) << "only 124905 sends the friend list";
  for (int i = 0; i < 2; ++i) {
    Manager().TrackLoadingTime(124905, true);
    Manager().TrackLoadingTime(124905, false);
  }
  EXPECT_EQ(sink.Of(kFriendList).size(), 1u) << "once per process";
}

// OnPause has to bank the 3 s already run and OnResume has to restart the count, giving 3 + 2 = 5
// s and a reported 6. Counting the background would give 3606, and losing the part before the
// pause would give 3.
TEST_F(TrackingLaunch, PauseKeepsTheRunningPartAndTheBackgroundIsNotCounted) {
  Manager().TrackLoadingTime(108492, true);
  clock.steady += 3;
  Manager().OnPause();
  clock.steady += 3600;  // in the background
  Manager().OnResume();
  clock.steady += 2;
  Manager().TrackLoadingTime(108492, false);
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].values, (std::vector<std::string>{"i:108492", "i:6"}));
}

TEST_F(TrackingLaunch, TheWallClockSetBackDoesNotChangeALoadingTime) {
  // The wall clock is not read at all: a day set back is seen only by the date.
  Manager().TrackLoadingTime(108492, true);
  // Changing the date between start and end must leave the result at 4 + 1 = 5, since the duration
  // comes from the steady clock.
  clock.today = "2026-12-27";
  clock.steady += 4;
  Manager().TrackLoadingTime(108492, false);
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].values, (std::vector<std::string>{"i:108492", "i:5"}));
}

// The attached state is kept in tracking.json under HDMI_CONNECTED and compared with what the
// shell reports, both at Init and at OnResume. A difference sends an event and an unchanged state
// would send none.
TEST_F(TrackingLaunch, AnExternalScreenAttachedThenALaunchWithoutIt) {
  Manager().Init();
  Manager().TrackPeripheral(true, "screen", 1);
  auto events = sink.Of(kPeripheral);
  ASSERT_EQ(events.size(), 1u);
  // For "screen" the name and number arguments are not sent: they become "0" and 0, and the fourth
  // value carries 120424 instead. The controller at the end of this test shows the opposite form.
  EXPECT_EQ(events[0].values, (std::vector<std::string>{"i:120426", "s:0", "i:0", "i:120424", "i:0"}));
  EXPECT_NE(ReadDocument("tracking.json").find("\"HDMI_CONNECTED\":true"), std::string::npos);
  sink.events.clear();
  // Reset followed by Init plays the next run of the game. The flag saved above is what lets Init
  // notice that the screen has gone.
  Manager().Reset();
  Manager().Init();
  events = sink.Of(kPeripheral);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at(0), "i:120427") << "disconnected since the last run";
  sink.events.clear();
  data.externalScreen = true;
  Manager().OnResume();
  ASSERT_EQ(sink.Of(kPeripheral).size(), 1u) << "the shell's state differs from the reported one";
  EXPECT_EQ(sink.Of(kPeripheral)[0].at(0), "i:120426");
  Manager().TrackPeripheral(true, "controller", 2);
  // Index 1, because the sink still holds the event from OnResume.
  EXPECT_EQ(sink.Of(kPeripheral)[1].values,
            (std::vector<std::string>{"i:120426", "s:controller", "i:2", "i:0", "i:0"}));
}

// Sections 0 and 4 are logged by number and 5 to 16 by name, while 17 and -1 are ignored. Sections
// 15 and 16 open a second entry with the selected car appended, and their exits follow the same
// order as the enters, plain name first.
TEST_F(TrackingLaunch, MenuSections) {
  data.selectedCar = "hummerH4";
  const struct {
    int32_t section;
    std::vector<std::string> logged;
  } cases[] = {
      {0, {"enter #0", "exit #0"}},
      {4, {"enter #4", "exit #4"}},
      {5, {"enter main_menu", "exit main_menu"}},
      {6, {"enter map", "exit map"}},
      {7, {"enter mission", "exit mission"}},
      {8, {"enter gangs", "exit gangs"}},
      {9, {"enter profile", "exit profile"}},
      {10, {"enter boost", "exit boost"}},
      {11, {"enter car_dealer", "exit car_dealer"}},
      {12, {"enter league", "exit league"}},
      {13, {"enter event", "exit event"}},
      {14, {"enter friend", "exit friend"}},
      {15, {"enter upgrade", "enter upgrade_hummerH4", "exit upgrade", "exit upgrade_hummerH4"}},
      {16,
       {"enter customization", "enter customization_hummerH4", "exit customization", "exit customization_hummerH4"}},
      {17, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    data.sections.clear();
    Manager().OnEnterSection(c.section);
    Manager().OnExitSection(c.section);
    EXPECT_EQ(data.sections, c.logged) << c.section;
  }
  data.sections.clear();
  // The first six characters are cut off and the rest is put behind "mission_", so "quest_T0TU01"
  // becomes "mission_T0TU01". Here nothing remains after the cut, and nothing is logged.
  Manager().OnEnterMissionSection("quest_");
  EXPECT_TRUE(data.sections.empty()) << "six characters";
  Manager().OnEnterMissionSection("quest_T0TU01");
  Manager().OnExitMissionSection("quest_T0TU01");
  EXPECT_EQ(data.sections, (std::vector<std::string>{"enter mission_T0TU01", "exit mission_T0TU01"}));
}

// Arming only notes the wish; Update polls until the shell shows the screen. The first Update must
// therefore leave the arming in place, or the visit would be lost.
TEST_F(TrackingLaunch, TheWelcomeScreenIsVisitedOncePerShowing) {
  Manager().ArmWelcomeScreen();
  Manager().Update();
  EXPECT_TRUE(sink.Of(kVisitScreen).empty()) << "not on screen yet";
  data.welcomeOnScreen = true;
  Manager().Update();
  Manager().Update();
  ASSERT_EQ(sink.Of(kVisitScreen).size(), 1u);
  EXPECT_EQ(sink.Of(kVisitScreen)[0].at(2), "i:111828");
}

}  // namespace
}  // namespace kovo::tracking::test
