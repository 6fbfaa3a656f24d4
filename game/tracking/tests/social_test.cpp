// Social connections, shares, bans, nicknames, time-limited events, and one row per builder:
// every builder sends as many values as its event has parameters.

#include <functional>

#include "game/tracking/tests/tracking_fixture.h"
#include "game/tracking/tracking_schema.h"

namespace kovo::tracking::test {
namespace {

constexpr int32_t kShare = 51816;
constexpr int32_t kBan = 51916;
constexpr int32_t kNickname = 51937;
constexpr int32_t kTimeLimited = 51928;
constexpr int32_t kInvite = 51814;
constexpr int32_t kSocialConnect = 51820;

class TrackingSocial : public TrackingTest {};

// The first share of a user goes out as 116141 even though the caller passes 116142; later ones
// keep the caller's value. The mark is stored under the user's id, so it belongs to that user and
// not to the device.
TEST_F(TrackingSocial, AGameCenterScoreSharedTwiceByOneUser) {
  data.users[5].exists = true;
  data.users[5].id = "G:1";
  Manager().TrackShare(116142, 104712, 52010);
  Manager().TrackShare(116142, 104712, 52010);
  const auto shares = sink.Of(kShare);
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].at(1), "i:116141");
  EXPECT_EQ(shares[1].at(1), "i:116142");
  EXPECT_NE(ReadDocument("tracking.json").find("\"SHARE_GC_SCORE\":{\"G:1\":true}"), std::string::npos);
}

// The last status per reason is kept under ban_status. It decides whether a lift is sent at all
// and whether the document is written again, but it does not hold back a repeated ban.
TEST_F(TrackingSocial, Bans) {
  Manager().TrackBan(123832, 123835);
  EXPECT_TRUE(sink.Of(kBan).empty()) << "lifting a ban never recorded";
  EXPECT_FALSE(HasDocument("tracking.json"));
  Manager().TrackBan(123831, 123835);
  EXPECT_TRUE(HasDocument("tracking.json"));
  // Removing the file by hand has to wait for the writer; a write still queued would bring it back
  // and spoil the check that the second ban saves nothing.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::filesystem::remove(docs + "tracking.json");
  Manager().TrackBan(123831, 123835);
  EXPECT_EQ(sink.Of(kBan).size(), 2u) << "banning twice sends twice";
  EXPECT_FALSE(HasDocument("tracking.json")) << "and saves once";
  // The same call as at the top of this test, now sent because a ban is on record. The entry is
  // then set to false, not erased.
  Manager().TrackBan(123832, 123835);
  EXPECT_EQ(sink.Of(kBan).size(), 3u);
  EXPECT_NE(ReadDocument("tracking.json").find("\"ban_status\":{\"123835\":false}"), std::string::npos);
}

// With the player not loaded the name reads as "0", and a missing stored name counts as "0" too,
// so nothing has changed. Later the event carries the new name first and the old one second.
TEST_F(TrackingSocial, Nicknames) {
  Manager().TrackNicknameChange();
  EXPECT_TRUE(sink.Of(kNickname).empty()) << "\"0\" and no stored name are the same";
  EXPECT_FALSE(HasDocument("tracking.json"));
  data.player.loaded = true;
  data.socialCredential = "Racer";
  Manager().TrackNicknameChange();
  ASSERT_EQ(sink.Of(kNickname).size(), 1u);
  EXPECT_EQ(sink.Of(kNickname)[0].values, (std::vector<std::string>{"s:Racer", "s:0"}));
  // Drained first for the same reason as in the ban test: a late write would recreate the file.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::filesystem::remove(docs + "tracking.json");
  Manager().TrackNicknameChange();
  EXPECT_EQ(sink.Of(kNickname).size(), 1u) << "unchanged: nothing";
  EXPECT_FALSE(HasDocument("tracking.json")) << "and no save";
}

TEST_F(TrackingSocial, TimeLimitedEventScoreCheck) {
  const TimeLimitedEventInfo event{"tle-1", "daily_challenge"};
  // Renders the action, the leaderboard and the score of each event, then empties the sink, so
  // every expectation below covers just the calls since the one before it.
  auto actions = [&] {
    std::vector<std::string> sent;
    for (const Recorded& e : sink.Of(kTimeLimited)) sent.push_back(e.at(10) + " " + e.at(6) + " " + e.at(7));
    sink.events.clear();
    return sent;
  };
  // Action 155016 is filtered by score. Going from 0 to 50 sends two events, 155016 and 159420; 70
  // on the same day sends none; 90 on a later day sends 159420 alone.
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 0, false);
  EXPECT_TRUE(actions().empty()) << "a first score of 0 is recorded";
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 50, false);
  EXPECT_EQ(actions(), (std::vector<std::string>{"i:155016 s:0 i:50", "i:159420 s:0 i:50"})) << "the first positive";
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 70, false);
  EXPECT_TRUE(actions().empty()) << "a better score the same day";
  // The date decides here: the step from 70 to 90 would be silent if the day had not changed.
  clock.today = "2026-12-29";
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 90, false);
  EXPECT_EQ(actions(), (std::vector<std::string>{"i:159420 s:0 i:90"})) << "a better score a later day";
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 90, false);
  Manager().TrackTimeLimitedEventAction(155016, &event, nullptr, 10, false);
  EXPECT_TRUE(actions().empty()) << "lower or equal";
  RewardTrackingInfo info;
  info.leaderboardId = "board-7";
  // Forcing gets a score of 5 through although 90 came before it. The board in info is not used
  // for this action.
  Manager().TrackTimeLimitedEventAction(155016, &event, &info, 5, true);
  EXPECT_EQ(actions(), (std::vector<std::string>{"i:155016 s:0 i:5"})) << "forced, with leaderboard \"0\"";
  // The score filter does not hold this action back: 5 goes out unforced.
  Manager().TrackTimeLimitedEventAction(159752, &event, &info, 5, false);
  EXPECT_EQ(actions(), (std::vector<std::string>{"i:159752 s:board-7 i:5"})) << "a reward keeps its board";
  Manager().TrackTimeLimitedEventAction(159752, nullptr, &info, 5, false);
  EXPECT_TRUE(actions().empty()) << "no event";
}

TEST_F(TrackingSocial, InvitesFromTheSocialRequestListener) {
  Manager().Init();
  ASSERT_TRUE(data.listener) << "Init registers the listener";
  // The listener is told just success or failure and takes the rest from the request, so the
  // request must be in place before the call. The recipients yield one event each.
  data.request = {true, 45, 4, {"u1", "u2"}, false};
  data.listener(false);
  EXPECT_TRUE(sink.Of(kInvite).empty()) << "a failed request";
  data.listener(true);
  const auto invites = sink.Of(kInvite);
  ASSERT_EQ(invites.size(), 2u);
  EXPECT_EQ(invites[1].values, (std::vector<std::string>{"s:u2", "i:0", "i:52009"}));
  EXPECT_EQ(data.invited, (std::vector<std::string>{"u1", "u2"}));
}

// A sign-in is not sent from the hook. Update waits for the framework's user, asks for it to be
// loaded, and sends once it is there; the third Update shows that the wait is then over. A
// sign-out is sent straight from the hook, with "0" as the user id.
TEST_F(TrackingSocial, SignInHooks) {
  data.player.loaded = true;
  data.frameworkReady = true;
  data.users[4] = {true, true, false, false, "F1", "Fay"};
  Manager().OnFacebookLoginChanged(true);
  Manager().Update();
  EXPECT_TRUE(sink.Of(kSocialConnect).empty()) << "waits for the user to load";
  EXPECT_TRUE(data.users[4].loadRequested);
  data.users[4].loaded = true;
  Manager().Update();
  Manager().Update();
  ASSERT_EQ(sink.Of(kSocialConnect).size(), 1u);
  EXPECT_EQ(sink.Of(kSocialConnect)[0].values,
            (std::vector<std::string>{"i:52014", "s:", "i:0", "i:52009", "s:F1", "s:Fay"}));
  data.request = {true, 3, 4, {}, false};
  Manager().OnFacebookLoginChanged(false);
  ASSERT_EQ(sink.Of(kSocialConnect).size(), 2u);
  EXPECT_EQ(sink.Of(kSocialConnect)[1].at(4), "s:0");
  // The request is otherwise the same as for the reported sign-out, so the flag alone makes the
  // difference.
  data.request.flag = true;
  Manager().OnFacebookLoginChanged(false);
  EXPECT_EQ(sink.Of(kSocialConnect).size(), 2u) << "a flagged request reports no sign-out";
}

// Before the main player has loaded, a Game Center sign-in is reported only for a user id other
// than the last one; once it has loaded, every sign-in is. The id is kept in "tracking.json".
TEST_F(TrackingSocial, AGameCenterSignInBeforeThePlayerLoadsIsReportedForANewUserOnly) {
  constexpr const char* kLastUser = "CONNECT_TO_SOCIAL_NETWORK__LAST_GC_USERID";
  data.frameworkReady = true;
  data.users[5] = {true, true, true, false, "G1", "Gus"};
  // Returns the running total of connect events, not the number sent by this sign-in: 1, 1, 2
  // means sent, held back, sent.
  const auto signIn = [&] {
    Manager().OnGameCenterLoginChanged(true);
    Manager().Update();
    return sink.Of(kSocialConnect).size();
  };
  EXPECT_EQ(signIn(), 1u) << "a new user";
  EXPECT_EQ(Manager().GetState()[kLastUser].asString(), "G1");
  EXPECT_NE(ReadDocument("tracking.json").find("\"G1\""), std::string::npos);
  EXPECT_EQ(signIn(), 1u) << "the same user again, the player not loaded";
  data.player.loaded = true;
  EXPECT_EQ(signIn(), 2u) << "the same user, the player loaded";
  EXPECT_EQ(sink.Of(kSocialConnect)[1].at(3), "i:52010");
  data.request = {true, 3, 5, {}, false};
  Manager().OnGameCenterLoginChanged(false);
  EXPECT_EQ(sink.Of(kSocialConnect).size(), 3u) << "the sign-out";
  EXPECT_EQ(Manager().GetState()[kLastUser].asString(), "");
}

// Every builder, one row each: the values it sends match its event's parameter count.
TEST_F(TrackingSocial, EveryBuilderSendsOneValuePerParameter) {
  // One manager and one fixture serve all the rows, so state set by an earlier row is still there
  // for the later ones. Keep this in mind when adding or moving a row.
  GameTrackingManager& m = Manager();
  // Preconditions of some builders: without a loaded level the mission report is dropped, and
  // without a notification the launch event is not sent.
  data.mission.levelLoaded = true;
  data.mission.state = MissionState::kCompleted;
  data.onlineReady = true;
  data.startedRemote = true;
  StoreItemInfo item;
  item.name = "coinPack_1";
  item.category = "coinPack";
  item.quantity = 1;
  const TimeLimitedEventInfo event{"e", "league"};
  const struct {
    int32_t id;
    // The lambdas capture by reference and run in the loop below, not while the table is built.
    // The item and the event must therefore outlive the table, and the nickname row changes the
    // player's data when its turn comes.
    std::function<void()> build;
  } rows[] = {
      {51917, [&] { m.TrackLaunch(true); }},
      {51909, [&] { m.OnVisitScreen(121721); }},
      {51903, [&] { m.TrackLoadingTime(108588, false, 3); }},
      {51913, [&] { m.TrackPeripheral(true, "screen", 1); }},
      {51906, [&] { m.TrackMissionPlayed(111516); }},
      {51833, [&] { m.TrackTutorial(52245); }},
      {51835, [&] { m.TrackProgression(); }},
      {51848, [&] { m.TrackAchievement(4); }},
      {165321, [&] { m.TrackLeagueChange(1); }},
      {51908, [&] { m.TrackStoreItemSpent(item); }},
      {51810, [&] { m.TrackIAPClick("x", 121025, 0); }},
      {51806,
       [&] {
         m.TrackIAPPurchased(item, {"t", ""});
       }},
      {51817, [&] { m.TrackMessageReward(0, 0, 0, 121281, "", "", false, "", 0, true); }},
      {51904, [&] { m.TrackInventoryStatus(); }},
      {51827, [&] { m.TrackDefaultResources(); }},
      {51902, [&] { m.TrackGetFreeCash(5, GameTrackingManager::GetAdNetworkCode("tapjoy")); }},
      {123180, [&] { m.TrackOutOfResources(); }},
      {51820, [&] { m.TrackSocialConnect(false, 52009); }},
      {106282, [&] { m.TrackFederationConnect(true); }},
      {51814, [&] { m.TrackInvites({"u"}, 52009); }},
      {51816, [&] { m.TrackShare(116140, 104712, 52010); }},
      {51811, [&] { m.TrackFriendInteraction(164520); }},
      {51812, [&] { m.TrackFriendListChange(); }},
      {159921,
       [&] {
         m.TrackGangInteraction(159927, {"g", "Gang", 3}, 0, 0);
       }},
      {51930, [&] { m.TrackGroupActivity(159927, "g"); }},
      {51916, [&] { m.TrackBan(123831, 123835); }},
      {51937, [&] { data.player.loaded = true, data.socialCredential = "n", m.TrackNicknameChange(); }},
      {51915, [&] { m.TrackSaveRestore(false, ""); }},
      {35076, [&] { m.TrackProgressionChanged("facebook:1"); }},
      {51911, [&] { m.TrackRateGame(1); }},
      {51887, [&] { m.TrackVexmoorConnect(2); }},
      {51928, [&] { m.TrackTimeLimitedEventAction(159753, &event, nullptr, 0, false); }},
      {51828, [&] { m.TrackContentDownloaded(0, 100, 52199, 4, true); }},
      {51918, [&] { m.TrackDownloadDetail(0, "pack", 100, 52199, 4); }},
  };
  for (const auto& row : rows) {
    // Some builders send events of other ids as well; clearing here and filtering by the row's id
    // keeps the rows apart.
    sink.events.clear();
    row.build();
    const auto sent = sink.Of(row.id);
    // Stops before sent[0] is read. It also catches a builder whose arguments make it send
    // nothing, such as lifting a ban that was never recorded.
    ASSERT_FALSE(sent.empty()) << row.id;
    EXPECT_EQ(static_cast<int32_t>(sent[0].values.size()), GetSchemaParameterCount(row.id)) << row.id;
  }
}

}  // namespace
}  // namespace kovo::tracking::test
