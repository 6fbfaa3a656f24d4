// Leaderboards against the loopback leaderboard and social services: range requests, reuse,
// release and order, the shared-leaderboard manager, score posts, and events with their search
// and tournaments.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "social_framework/download_service.h"
#include "social_framework/event.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/tests/leaderboard_answer_writer.h"
#include "social_framework/tests/online/main_player_fixture.h"
#include "social_framework/tournament.h"

namespace socialframework {
namespace {

using testing::RangeAnswerText;
using testing::RangeElementText;

// The from-top read of a descending board named "weekly". It serves both to script answers and to
// pick requests out of the log, so a test on another name or sort order has to spell its own path,
// as the ascending ones do.
constexpr char kTop[] = "/dunmere/leaderboards/desc/weekly";

// Fixture of all tests here. Its helpers script the service's next answers, read back what was
// requested, and move frames and the clock on, so that a test can compare what a board reports
// with what really went over the wire.
class LeaderboardOnline : public MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    // Sends leaderboard traffic to the loopback service under the /dunmere prefix, which is why
    // each leaderboard path in the tests starts with it. The base fixture is set up first.
    OnlineService::Get().SetLocate("leaderboard", OnlineService::Get().Base() + "/dunmere");
  }
  // One scripted answer as JSON text. The delay is written only when above 0, so an answer without
  // one carries no such field. The writer ends its text with a newline, which ScriptService
  // flattens.
  static std::string Answer(const std::string& path, int status, const std::string& body, double delay = 0) {
    Json::Value answer;
    answer["path"] = path;
    answer["status"] = status;
    answer["body"] = body;
    if (delay > 0) answer["delay"] = delay;
    return Json::FastWriter().write(answer);
  }
  // Joins the answers into one JSON array and hands it over in a single call: two answers become
  // "[{...} ,{...} ]". An answer serves one request for its path; later requests get the service's
  // own reply.
  static void ScriptService(const std::vector<std::string>& answers) {
    std::string list = "[";
    for (size_t i = 0; i < answers.size(); ++i) list += (i ? "," : "") + answers[i];
    // Only the newlines the writer puts after each object are hit, since newlines inside a JSON
    // string are written as an escape and stay intact.
    for (char& c : list) c = c == '\n' ? ' ' : c;
    OnlineService::Get().SetServiceAnswers(list + "]");
  }
  // The service requests of exactly that path: method and query without the access token.
  static std::vector<std::string> RequestsTo(const std::string& path) {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["path"].asString() != path) continue;
      // A POST carries its parameters in the body, other methods in the query string, so both end
      // up in the same "METHOD a=1&b=2" form.
      std::string query = record["method"].asString() == "POST" ? record["body"].asString() : record["query"].asString();
      std::string kept;
      size_t start = 0;
      // The bound is inclusive so that an empty query still makes one harmless pass: the pair is
      // empty, nothing is kept, and start becomes 1. "access_token=t&limit=10" gives "limit=10",
      // and a request without parameters gives "GET " with its trailing blank.
      while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        // Searching backwards from position 0 is a prefix test: only a pair that begins with the
        // token's name is dropped, while one that merely contains it is kept.
        if (!pair.empty() && pair.rfind("access_token=", 0) != 0) kept += (kept.empty() ? "" : "&") + pair;
        start = end + 1;
      }
      out.push_back(record["method"].asString() + " " + kept);
    }
    return out;
  }
  // Runs frames until the range stops loading, whether it loaded or failed, so callers still have
  // to check the outcome.
  static void WaitLoaded(const LeaderboardRangeHandle& range) {
    RunUntil([&] {
      // Resolved anew on every check, because a released range can be deleted by a frame in
      // between. A handle that no longer resolves ends the wait instead of hanging it.
      const LeaderboardRange* held = range.ResolveAny();
      return held == nullptr || held->GetLoadState() != Loadable::LOADING;
    });
  }
  // Moves the server clock forward by syncing it to a later time, so lifetimes run out without any
  // real waiting.
  static void Age(uint32_t seconds) {
    ServerClock& clock = Framework::GetServerClock();
    clock.SyncTo(clock.Now() + seconds);
  }
  // Five consecutive elements. FiveFrom(37) has indexes 37 to 41, ranks 38 to 42, credentials p37
  // to p41 and scores 100 down to 96; index is zero-based and rank is one higher.
  static std::string FiveFrom(int first) {
    std::vector<std::string> elements;
    for (int i = 0; i < 5; ++i) elements.push_back(RangeElementText(first + i, first + i + 1, "p" + std::to_string(first + i), 100 - i));
    return RangeAnswerText(elements);
  }
};

TEST_F(LeaderboardOnline, RangesFromTheTopAreReusedForTheirLifetime) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  // Three entries, but a board total of 57: the total describes the whole leaderboard, not the
  // number of entries in the range. The score 30.5 is there to show that GetScore cuts it to 30.
  ScriptService({Answer(kTop, 200, RangeAnswerText({RangeElementText(0, 1, "facebook:a", 30.5, "Ann"),
                                                    RangeElementText(1, 2, "facebook:b", 20, "", R"("car":"red")"),
                                                    RangeElementText(2, 3, "facebook:c", 10)},
                                                   57, "lb-w"))});
  LeaderboardRangeHandle first = board.LoadRangeFromTop(0, 10);
  // Asked while the first load is still under way. Both handles must share one slot, which is also
  // why a single request is logged below.
  const LeaderboardRangeHandle second = board.LoadRangeFromTop(0, 10);
  EXPECT_EQ(first.GetSlot(), second.GetSlot());
  EXPECT_TRUE(board.IsBusy());
  WaitLoaded(first);
  EXPECT_FALSE(board.IsBusy());
  EXPECT_EQ(RequestsTo(kTop), (std::vector<std::string>{"GET limit=10"})) << "offset 0 is not sent";
  ASSERT_TRUE(first.IsLoaded());
  EXPECT_EQ(first.GetEntryCount(), 3);
  EXPECT_EQ(board.GetId(), "lb-w");
  EXPECT_EQ(board.GetTotalEntries(), 57);
  EXPECT_EQ(first.GetEntryAtPos(2).GetCredential(), "facebook:c");
  // Positions count from 0, so three entries fill 0 to 2. A position on either side gives a handle
  // with slot -1, and so does a credential that is not in the range.
  EXPECT_EQ(first.GetEntryAtPos(3).GetSlot(), -1);
  EXPECT_EQ(first.GetEntryAtPos(-1).GetSlot(), -1);
  EXPECT_EQ(first.GetFirstEntry().GetDisplayName(), "Ann");
  EXPECT_EQ(first.GetFirstEntry().GetScore(), 30);
  EXPECT_EQ(first.GetEntryForUser("facebook:b").GetCustomAttribute("car"), "red");
  EXPECT_EQ(first.GetEntryForUser("facebook:z").GetSlot(), -1);

  // Within the lifetime: the same range, no request; a wider one is another range.
  EXPECT_EQ(board.LoadRangeFromTop(0, 10).GetSlot(), first.GetSlot());
  const LeaderboardRangeHandle wider = board.LoadRangeFromTop(0, 20);
  EXPECT_NE(wider.GetSlot(), first.GetSlot());
  WaitLoaded(wider);
  EXPECT_EQ(RequestsTo(kTop), (std::vector<std::string>{"GET limit=10", "GET limit=20"}));

  // Past it: reloaded, and entry handles taken before answer the defaults.
  const LeaderboardEntryHandle entry = first.GetFirstEntry();
  // 301 seconds take the range past its lifetime. The next request keeps the slot but loads again,
  // so handles to the range stay good while handles to its old entries do not.
  Age(301);
  EXPECT_EQ(board.LoadRangeFromTop(0, 10).GetSlot(), first.GetSlot());
  EXPECT_EQ(entry.GetRank(), 16777215);
  EXPECT_EQ(entry.GetCredential(), "");
  WaitLoaded(first);
  // The requests are limit 10, limit 20 and the reload of limit 10.
  EXPECT_EQ(RequestsTo(kTop).size(), 3u);

  // Released: the handle no longer resolves.
  EXPECT_EQ(board.ReleaseRange(&first), 1);
  EXPECT_EQ(first.GetLoadStatus().status, Loadable::LOAD_ERROR);
  EXPECT_EQ(first.GetLimit(), -1);
  EXPECT_EQ(board.ReleaseRange(nullptr), 0);
  // Release only marks the range, and Update removes it. The one range left alive is the wider
  // one, which was not released.
  board.Update();
  EXPECT_EQ(board.GetReleasedCount(), 0u);
  EXPECT_EQ(board.GetObjects().GetLiveRangeCount(), 1);
}

TEST_F(LeaderboardOnline, EachKindAsksItsReadAndFriendsAlwaysTheFriendsRead) {
  LogInWithFacebook();
  Leaderboard global("weekly", Leaderboard::SORT_TYPE_ASC);
  Leaderboard friends("weekly", Leaderboard::SORT_TYPE_DESC, Leaderboard::DOMAIN_FRIENDS);
  // The order of this list matters: the two friends reads go to the same path, and the expected
  // log below lists them in the order they were asked.
  const LeaderboardRangeHandle handles[] = {
      global.LoadRangeAroundPlayer(5),
      global.LoadRangeAroundArbitraryEntry("facebook:x", 7),
      friends.LoadRangeFromTop(3, 5),
      friends.LoadRangeAroundPlayer(4),
  };
  for (const LeaderboardRangeHandle& handle : handles) WaitLoaded(handle);
  EXPECT_EQ(RequestsTo("/dunmere/leaderboards/asc/weekly/me"), (std::vector<std::string>{"GET limit=5"}));
  // The colon in the credential is escaped, because the credential is a segment of the path.
  EXPECT_EQ(RequestsTo("/dunmere/leaderboards/asc/weekly/facebook%3Ax"), (std::vector<std::string>{"GET limit=7"}));
  // On a friends board the around-player request becomes a plain read from offset 0. That offset
  // is written out here, whereas a global from-top read leaves it off.
  EXPECT_EQ(RequestsTo("/dunmere/leaderboards/desc/weekly/me/friends"),
            (std::vector<std::string>{"GET offset=3&limit=5", "GET offset=0&limit=4"}));
}

TEST_F(LeaderboardOnline, NextRangesFollowTheEntriesReceived) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  ScriptService({Answer("/dunmere/leaderboards/desc/weekly/me", 200, FiveFrom(37))});
  // Nine entries are asked for and five come back, so that the ranges derived below show whether
  // they are based on the limit requested or on the entries received.
  const LeaderboardRangeHandle around = board.LoadRangeAroundPlayer(9);
  WaitLoaded(around);
  EXPECT_EQ(around.GetOffset(), 37);
  EXPECT_EQ(around.GetEntryCount(), 5);
  EXPECT_EQ(around.GetEntryAtGlobalIndex(39).GetCredential(), "p39");
  // The entries cover indexes 37 to 41, so 42 is the first one outside.
  EXPECT_EQ(around.GetEntryAtGlobalIndex(42).GetSlot(), -1);
  const LeaderboardRangeHandle next = board.LoadNextRange(&around);
  EXPECT_EQ(next.GetType(), LeaderboardRange::kFromTop);
  // The first index received plus the number received: 37 + 5 = 42. The limit is likewise the 5
  // received, not the 9 requested, and the type changes to a from-top range.
  EXPECT_EQ(next.GetOffset(), 42);
  EXPECT_EQ(next.GetLimit(), 5);
  const LeaderboardRangeHandle more = board.LoadRangeMore(&around, 12);
  // LoadRangeMore starts at the same 42 but takes the caller's limit, and the result is the very
  // range that a direct from-top request for (42, 12) finds.
  EXPECT_EQ(more.GetSlot(), board.LoadRangeFromTop(42, 12).GetSlot());
  WaitLoaded(next);
  WaitLoaded(more);
  EXPECT_EQ(RequestsTo(kTop), (std::vector<std::string>{"GET offset=42&limit=5", "GET offset=42&limit=12"}));

  // The global index of a from-top range (10, 5): 12 is its third entry, 15 outside.
  ScriptService({Answer(kTop, 200, FiveFrom(10))});
  const LeaderboardRangeHandle fromTen = board.LoadRangeFromTop(10, 5);
  WaitLoaded(fromTen);
  EXPECT_EQ(fromTen.GetEntryAtGlobalIndex(12).GetCredential(), "p12");
  EXPECT_EQ(fromTen.GetEntryAtGlobalIndex(15).GetSlot(), -1);
  EXPECT_EQ(fromTen.GetEntryAtGlobalIndex(9).GetSlot(), -1);

  // Past 32 bits, a missing or invalid handle: an invalid handle, nothing asked.
  const size_t asked = OnlineService::Get().ServiceLog().size();
  // The offset is 2147483644. With the limit of 10 the following range would start at 2147483654,
  // above the 32-bit maximum of 2147483647, so it cannot be expressed.
  const LeaderboardRangeHandle high = board.LoadRangeFromTop(std::numeric_limits<int32_t>::max() - 3, 10);
  const LeaderboardRangeHandle beyond = board.LoadNextRange(&high);
  EXPECT_EQ(beyond.GetSlot(), -1);
  EXPECT_FALSE(beyond.HasTable());
  EXPECT_EQ(board.LoadRangeMore(&high, 4).GetSlot(), -1);
  EXPECT_EQ(board.LoadNextRange(nullptr).GetSlot(), -1);
  const LeaderboardRangeHandle invalid;
  EXPECT_EQ(board.LoadRangeMore(&invalid, 3).GetSlot(), -1);
  board.RefreshRange(nullptr);
  WaitLoaded(high);
  // Counted over the entire service log and not just one path, so a stray request to any address
  // would show up here.
  EXPECT_EQ(OnlineService::Get().ServiceLog().size(), asked + 1) << "only the high range itself";
}

TEST_F(LeaderboardOnline, ARefusedCallEndsTheRangeFailed) {
  // The client no longer counts the player's account as logged in: it refuses the read at once.
  LogInWithFacebook();
  Framework::GetOstrum()->RemoveCredential(player->GetAccountType());
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  // No frame is run between this call and the checks: the failure is already recorded when the
  // call returns, and the range must not stay counted as loading, or the board would remain busy.
  const LeaderboardRangeHandle range = board.LoadRangeFromTop(0, 10);
  EXPECT_EQ(range.GetLoadStatus().status, Loadable::LOAD_ERROR);
  EXPECT_EQ(range.GetLoadStatus().errorText, "error");
  EXPECT_EQ(range.GetLoadStatus().errorCode, -19);
  EXPECT_FALSE(board.IsBusy());
  EXPECT_EQ(board.GetLoadingCount(), 0u);
  EXPECT_TRUE(RequestsTo(kTop).empty());
}

TEST_F(LeaderboardOnline, AnErrorAnswerIsALoadErrorWithItsCode) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  // Only one answer is scripted. The request made after the refresh therefore gets the service's
  // own reply, and the same range ends up loaded.
  ScriptService({Answer(kTop, 500, "{}")});
  const LeaderboardRangeHandle range = board.LoadRangeFromTop(0, 10);
  WaitLoaded(range);
  EXPECT_EQ(range.GetLoadStatus().status, Loadable::LOAD_ERROR);
  EXPECT_EQ(range.GetLoadStatus().errorText, "error");
  EXPECT_EQ(range.GetLoadStatus().errorCode, 500);
  // Failed and not stale: returned unchanged, not asked again until refreshed.
  board.LoadRangeFromTop(0, 10);
  EXPECT_EQ(RequestsTo(kTop).size(), 1u);
  // Refreshing is the way to retry a failed range. An ordinary request for it hands back the
  // failure unchanged, as the count of 1 above shows.
  board.RefreshRange(&range);
  WaitLoaded(range);
  EXPECT_EQ(RequestsTo(kTop).size(), 2u);
  EXPECT_TRUE(range.IsLoaded());
}

TEST_F(LeaderboardOnline, AReleasedLoadingRangeGoesAtTheFirstUpdateAfterItsLoad) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  LeaderboardRangeHandle range = board.LoadRangeFromTop(0, 5);
  // A second handle to the same range, used to watch it after its release. It keeps nothing alive:
  // at the end it resolves to null.
  LeaderboardRangeHandle keep = range;
  EXPECT_EQ(board.ReleaseRange(&range), 1);
  EXPECT_EQ(board.ReleaseRange(&range), 1) << "released before";
  // An Update during the load must leave the range in place, since its answer is still to come.
  // The next Update after the load deletes it.
  board.Update();
  EXPECT_EQ(board.GetReleasedCount(), 1u) << "still loading";
  WaitLoaded(keep);
  board.Update();
  EXPECT_EQ(board.GetReleasedCount(), 0u);
  EXPECT_EQ(board.GetObjects().GetLiveRangeCount(), 0);
  EXPECT_EQ(keep.ResolveAny(), nullptr);
}

TEST_F(LeaderboardOnline, LoadedRangesAreRingedByTheirFirstIndex) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  // The first request's answer comes last.
  ScriptService({Answer(kTop, 200, FiveFrom(20), 0.4), Answer(kTop, 200, FiveFrom(0), 0.2),
                 Answer(kTop, 200, FiveFrom(10))});
  const LeaderboardRangeHandle handles[] = {board.LoadRangeFromTop(20, 5), board.LoadRangeFromTop(0, 5),
                                            board.LoadRangeFromTop(10, 5)};
  for (const LeaderboardRangeHandle& handle : handles) WaitLoaded(handle);
  std::vector<int32_t> order;
  for (const LeaderboardRange* range : board.GetOrderedRanges()) order.push_back(range->GetFirstEntry()->index);
  std::vector<int32_t> expected;
  // The expected order is taken from what each handle received, not from fixed numbers, so the
  // test holds whichever request got which scripted answer.
  for (const LeaderboardRangeHandle& handle : handles) expected.push_back(handle.GetFirstEntry().GetIndex());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(order, expected);
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(LeaderboardOnline, TheManagerSharesCountsAndDeletesIdleBoards) {
  LogInWithFacebook();
  LeaderboardManager* manager = LeaderboardManager::GetInstance();
  ASSERT_NE(manager, nullptr) << "made by the framework's start-up";
  const auto slotOf = [&](const std::string& name, int32_t sort) {
    // Returns a copy of the slot, so a count read here is a snapshot. The inner key is the sort
    // order: 2 for descending and 1 for ascending. A missing name or order throws.
    return manager->GetFriendsBoards().at(name).at(sort);
  };
  Leaderboard* first = manager->GetFriendsLeaderboard("weekly", Leaderboard::SORT_TYPE_DESC);
  Leaderboard* second = manager->GetFriendsLeaderboard("weekly", Leaderboard::SORT_TYPE_DESC);
  EXPECT_EQ(first, second);
  EXPECT_FALSE(first->IsGlobal());
  EXPECT_EQ(slotOf("weekly", 2).refCount, 2);
  Leaderboard* ascending = manager->GetFriendsLeaderboard("weekly", Leaderboard::SORT_TYPE_ASC);
  EXPECT_NE(ascending, first);
  manager->ReleaseFriendsLeaderboard(ascending);
  // Two takes and three releases: the count goes 2, 1, 0 and then stays at 0. The board itself
  // lives on until the manager's next update, so the pointer may still be used below as long as no
  // frame has run.
  manager->ReleaseFriendsLeaderboard(first);
  manager->ReleaseFriendsLeaderboard(first);
  manager->ReleaseFriendsLeaderboard(first);
  EXPECT_EQ(slotOf("weekly", 2).refCount, 0) << "never below 0";

  // Taken again in the frame of the last release: the same instance with its ranges.
  const LeaderboardRangeHandle range = first->LoadRangeFromTop(0, 3);
  EXPECT_EQ(manager->GetFriendsLeaderboard("weekly", Leaderboard::SORT_TYPE_DESC), first);
  manager->ReleaseFriendsLeaderboard(first);
  // One update with two unused boards: the ascending one is idle and goes, while the descending
  // one has a load under way and must stay until that ends.
  manager->Update();
  EXPECT_EQ(slotOf("weekly", 2).leaderboard, first) << "a range is loading";
  EXPECT_EQ(slotOf("weekly", 1).leaderboard, nullptr) << "idle and unused";
  WaitLoaded(range);  // frames run the manager's update
  // The board went together with its ranges, so the pointer taken earlier must not be used from
  // here on and the range handle answers with its default limit.
  EXPECT_EQ(slotOf("weekly", 2).leaderboard, nullptr);
  EXPECT_EQ(range.GetLimit(), -1);

  // Global boards are never released.
  LeaderboardParams params;
  params.name = "world";
  Leaderboard* world = manager->GetGlobalLeaderboard(params);
  EXPECT_TRUE(world->IsGlobal());
  EXPECT_EQ(manager->GetGlobalLeaderboard(params), world);
  // Frames run the manager's update, which would remove an idle friends board; the global one has
  // to survive it. With default parameters it sits under sort key 2.
  Frames(3);
  EXPECT_EQ(manager->GetGlobalBoards().at("world").at(2).leaderboard, world);
  manager->Clear();
  EXPECT_TRUE(manager->GetGlobalBoards().empty());
  EXPECT_TRUE(manager->GetFriendsBoards().empty());
}

// Writes down each notice as "name:kind:status", such as "a:0:0", so one comparison checks who was
// told, in what order and with which outcome. It can also remove another observer in the middle of
// the notification.
class RecordingObserver : public LeaderboardPostObserver {
 public:
  // Keeps a reference to the caller's list, which therefore has to be declared before the observer
  // and outlive it.
  RecordingObserver(std::vector<std::string>& told, const char* name) : m_told(told), m_name(name) {}
  void OnPostFinished(std::vector<LeaderboardPostObserver*>& observers, const LeaderboardPostEvent& event) override {
    m_told.push_back(std::string(m_name) + ":" + std::to_string(event.kind) + ":" +
                     std::to_string(event.post->GetSaveStatus().status));
    if (removeWhenTold != nullptr) {
      // Changes the very list the queue is notifying from. Removing a pointer that is already gone
      // does nothing, so repeated notices do no harm.
      observers.erase(std::remove(observers.begin(), observers.end(), removeWhenTold), observers.end());
    }
  }
  LeaderboardPostObserver* removeWhenTold = nullptr;

 private:
  std::vector<std::string>& m_told;
  const char* m_name;
};

TEST_F(LeaderboardOnline, ScoresArePostedWithTheirParameters) {
  LogInWithFacebook();
  Leaderboard descending("weekly", Leaderboard::SORT_TYPE_DESC);
  Leaderboard ascending("weekly", Leaderboard::SORT_TYPE_ASC);
  EXPECT_EQ(descending.GetSaveStatus().status, Storable::UPDATED);
  EXPECT_EQ(descending.GetSaveStatus().errorText, "");
  std::vector<std::string> told;
  RecordingObserver a(told, "a");
  RecordingObserver b(told, "b");
  RecordingObserver c(told, "c");
  // While being told, a takes b out. The queue must then skip b without also skipping c, which
  // moves up into b's place.
  a.removeWhenTold = &b;
  descending.GetPostQueue().AddObserver(&a);
  descending.GetPostQueue().AddObserver(&b);
  descending.GetPostQueue().AddObserver(&c);

  Leaderboard_SendScoreParams params(1500);
  params.AddCustomAttribute("car", "red");
  // The same key again replaces the earlier value, so car=blue is sent.
  params.AddCustomAttribute("car", "blue");
  params.expirationDuration = "3600";
  Leaderboard::SendResult sent = descending.SendScore(&params);
  ASSERT_EQ(sent.resultCode, 0);
  // A successful send hands the caller a reference to the post, which the caller has to release.
  // The queue goes on with the post regardless, as the SAVING status shows.
  sent.post->Release();
  EXPECT_EQ(descending.GetSaveStatus().status, Storable::SAVING);
  // The same parameters while their post is still queued are refused. The other board's post is
  // accepted meanwhile, because each board has its own queue.
  EXPECT_EQ(descending.SendScore(&params).resultCode, LeaderboardPostQueue::kAlreadyQueued);
  EXPECT_TRUE(descending.IsBusy());
  Leaderboard_SendScoreParams low(20);
  Leaderboard::SendResult lowSent = ascending.SendScore(&low);
  lowSent.post->Release();
  EXPECT_EQ(ascending.SendScore(nullptr).resultCode, -1);
  RunUntil([&] { return !descending.IsBusy() && !ascending.IsBusy(); });
  // Only the descending board's queue has observers, so the ascending post leaves no trace here.
  EXPECT_EQ(told, (std::vector<std::string>{"a:0:0", "c:0:0"})) << "b was removed while told";
  const std::vector<std::string> posts = RequestsTo("/dunmere/leaderboards/desc/weekly/me");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].find("score=1500"), std::string::npos) << posts[0];
  // Without an explicit rule the condition follows the sort order: a descending board keeps the
  // higher score, an ascending one the lower.
  EXPECT_NE(posts[0].find("replace_score_if=higher"), std::string::npos) << posts[0];
  EXPECT_NE(posts[0].find("car=blue"), std::string::npos) << posts[0];
  EXPECT_NE(posts[0].find("expiration_duration=3600"), std::string::npos) << posts[0];
  const std::vector<std::string> lower = RequestsTo("/dunmere/leaderboards/asc/weekly/me");
  ASSERT_EQ(lower.size(), 1u);
  EXPECT_NE(lower[0].find("replace_score_if=lower"), std::string::npos) << lower[0];
  EXPECT_EQ(descending.GetSaveStatus().status, Storable::UPDATED);
  EXPECT_EQ(descending.GetPostQueue().GetFinishedCount(), 1u);
  // A finished post stays in the queue's finished list until Update drops it.
  descending.Update();
  EXPECT_EQ(descending.GetPostQueue().GetFinishedCount(), 0u);

  // A service error: SAVE_ERROR with its text and code, kept as the last status.
  ScriptService({Answer("/dunmere/leaderboards/desc/weekly/me", 400, "score too low")});
  Leaderboard_SendScoreParams bad(7);
  // An explicit rule takes the place of the one derived from the sort order.
  bad.SetReplaceIf("always");
  descending.SendScore(&bad).post->Release();
  RunUntil([&] { return !descending.IsBusy(); });
  EXPECT_EQ(descending.GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(descending.GetSaveStatus().errorCode, 400);
  // The client hands no answer text: the post's own text carries the code.
  EXPECT_EQ(descending.GetSaveStatus().errorText, LeaderboardPoster::kPostRefused);
  EXPECT_EQ(descending.GetPostQueue().GetLastStatus().errorCode, 400);
  EXPECT_NE(RequestsTo("/dunmere/leaderboards/desc/weekly/me").back().find("replace_score_if=always"),
            std::string::npos);
}

TEST_F(LeaderboardOnline, ARequestPostSendsTheScoreOnTheCommonChannel) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  Leaderboard_SendScoreParams raw(5);
  raw.request.url = OnlineService::Get().TlsUrl("/svc/status/200");
  raw.request.data = "x=1";
  // The score travels as a form parameter of the request, so a request that already has a raw body
  // is refused before anything is queued, and the board does not become busy.
  EXPECT_EQ(board.SendScore(&raw).resultCode, LeaderboardPostQueue::kRequestWithRawData);
  EXPECT_FALSE(board.IsBusy());

  Leaderboard_SendScoreParams params(1234);
  // The address tells the loopback service what to answer: status 404 with the text "no such
  // board". On this route the answer's text does reach the save status, unlike a post through the
  // client.
  params.request.url = OnlineService::Get().TlsUrl("/svc/status/404?body=no+such+board");
  params.request.method = RequestDescription::kPost;
  params.request.parameters->Get("board") = "weekly";
  Leaderboard::SendResult sent = board.SendScore(&params);
  ASSERT_EQ(sent.resultCode, 0);
  sent.post->Release();
  RunUntil([&] { return !board.IsBusy(); });
  EXPECT_EQ(board.GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(board.GetSaveStatus().errorCode, 404);
  EXPECT_EQ(board.GetSaveStatus().errorText, "no such board");
  const std::string body = OnlineService::Get().Last()["body"].ToString();
  // The score is added next to the caller's own parameters; both must be in the one body.
  EXPECT_NE(body.find("_sf_score=1234"), std::string::npos) << body;
  EXPECT_NE(body.find("board=weekly"), std::string::npos) << body;
}

TEST_F(LeaderboardOnline, APostThatInvalidatesRangesMakesTheNextRequestReload) {
  LogInWithFacebook();
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  const LeaderboardRangeHandle range = board.LoadRangeFromTop(0, 10);
  WaitLoaded(range);
  Leaderboard_SendScoreParams kept(11);
  board.SendScore(&kept).post->Release();
  board.LoadRangeFromTop(0, 10);
  EXPECT_EQ(RequestsTo(kTop).size(), 1u) << "a post alone leaves the ranges fresh";
  RunUntil([&] { return !board.IsBusy(); });
  Leaderboard_SendScoreParams invalidating(12);
  // The second argument makes the post invalidate the board's ranges. It takes effect on sending:
  // the request right after it already reloads, in the same slot, without waiting for the post to
  // finish.
  board.SendScore(&invalidating, 1).post->Release();
  EXPECT_EQ(board.LoadRangeFromTop(0, 10).GetSlot(), range.GetSlot());
  WaitLoaded(range);
  EXPECT_EQ(RequestsTo(kTop).size(), 2u);
  RunUntil([&] { return !board.IsBusy(); });
}

TEST_F(LeaderboardOnline, ARequestPostWithoutACommonChannelEndsAtOnce) {
  LogInWithFacebook();
  // A download service without the default channels in place of the framework's.
  delete DownloadService::GetInstance();
  // The new object is not stored because it registers itself: GetInstance returns it on the next
  // line.
  new DownloadService();
  ASSERT_EQ(DownloadService::GetInstance()->HasChannel("common"), 0);
  Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
  std::vector<std::string> told;
  RecordingObserver observer(told, "o");
  board.GetPostQueue().AddObserver(&observer);
  Leaderboard_SendScoreParams params(3);
  params.request.url = OnlineService::Get().TlsUrl("/svc/status/200");
  Leaderboard::SendResult sent = board.SendScore(&params);
  // Accepted although the post cannot be carried out. The failure shows only in the notice to the
  // observer and in the save status, not in the result code.
  ASSERT_EQ(sent.resultCode, 0);
  sent.post->Release();
  // No frame has run since the send, so the observer was told from within SendScore. The notice
  // has kind 1, where posts through the client have kind 0.
  EXPECT_EQ(told, (std::vector<std::string>{"o:1:2"}));
  EXPECT_FALSE(board.IsBusy());
  EXPECT_EQ(board.GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(board.GetSaveStatus().errorText, "");
  EXPECT_EQ(board.GetPostQueue().GetFinishedCount(), 1u);
  board.Update();
  EXPECT_EQ(board.GetPostQueue().GetFinishedCount(), 0u);
}

TEST_F(LeaderboardOnline, EventsAreCreatedReadSearchedAndDeleted) {
  LogInWithFacebook();
  Event created;
  created.name = "Cup";
  created.category = "race";
  created.customFields["prize"] = "car";
  created.SetStartDate("2026-01-02 03:04:05Z");
  Json::Value tournamentJson;
  tournamentJson["type"] = "weekly";
  // A quote inside the name and a length of over 300 characters: text that would break if it were
  // pasted into JSON unescaped or cut to a short buffer.
  tournamentJson["leaderboard"]["name"] = std::string("we\"ekly") + std::string(300, 'w');
  tournamentJson["leaderboard"]["order"] = "desc";
  created.SetTournament(new Tournament(nullptr, tournamentJson));
  EventLog saves;
  // Listening starts before the save, so the event cannot be missed.
  saves.Listen<Storable::EVENT_SAVED>(created);
  created.Save();
  RunUntil([&] { return !saves.events.empty(); });
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 1);
  ASSERT_FALSE(created.GetId().empty());
  const std::vector<std::string> creates = RequestsTo("/maravel/events");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_NE(creates[0].find("prize=car"), std::string::npos) << creates[0];

  // The tournament saved on its own: its leaderboard text is JSON for any name.
  EventLog tournamentSaves;
  tournamentSaves.Listen<Storable::EVENT_SAVED>(*created.GetTournament());
  created.GetTournament()->MarkUnsaved();
  // Needs the event to have been created first, because the tournament's path contains the event's
  // id.
  created.GetTournament()->Save();
  RunUntil([&] { return !tournamentSaves.events.empty(); });
  ASSERT_EQ(tournamentSaves.events.size(), 1u);
  EXPECT_EQ(tournamentSaves.events[0].success, 1);
  const Json::Value log = OnlineService::Get().ServiceLog();
  std::string form;
  for (const Json::Value& record : log) {
    if (record["path"].asString() == "/maravel/events/" + created.GetId() + "/tournament") form = record["body"].asString();
  }
  ASSERT_FALSE(form.empty());

  // Read back by id: the group id is emptied by the load.
  Event read(created.GetId());
  // Set to a value beforehand, so that the empty string found after the load proves the load
  // cleared it.
  read.groupId = "g1";
  EventLog loads;
  loads.Listen<Loadable::EVENT_LOADED>(read);
  read.Load();
  RunUntil([&] { return !loads.events.empty(); });
  ASSERT_EQ(loads.events.size(), 1u);
  EXPECT_EQ(loads.events[0].success, 1);
  EXPECT_EQ(read.name, "Cup");
  EXPECT_EQ(read.groupId, "");
  EXPECT_NE(read.GetTournament(), nullptr);

  // A search, answered from its list for 10 seconds.
  EventSearch search;
  EventLog found;
  found.Listen<Loadable::EVENT_LOADED>(search);
  search.Search("race", "", 10, 0);
  RunUntil([&] { return !found.events.empty(); });
  ASSERT_EQ(found.events.size(), 1u);
  EXPECT_EQ(found.events[0].success, 1);
  ASSERT_EQ(search.GetResults().size(), 1u);
  EXPECT_EQ(search.GetResults()[0]->GetId(), created.GetId());
  // Creating and searching use the same path, so the count already includes the creation. The
  // checks below compare against this number instead of a fixed one.
  const size_t searches = RequestsTo("/maravel/events").size();
  // Still within the 10 seconds: the event comes at once, without a frame, and the result is the
  // earlier "race" list although "other" was asked for.
  search.Search("other", "", 10, 0);
  EXPECT_EQ(found.events.size(), 2u);
  EXPECT_EQ(search.GetResults().size(), 1u) << "the earlier list, whatever the values";
  EXPECT_EQ(RequestsTo("/maravel/events").size(), searches);
  // 11 seconds exceed the 10, so the next search really asks. No event has the category "other",
  // hence the empty result.
  Age(11);
  search.Search("other", "", 10, 0);
  RunUntil([&] { return found.events.size() >= 3; });
  EXPECT_EQ(RequestsTo("/maravel/events").size(), searches + 1);
  EXPECT_TRUE(search.GetResults().empty());

  // Deleted, then gone: the failure texts.
  created.deleteFlag = true;
  created.MarkUnsaved();
  created.Save();
  RunUntil([&] { return saves.events.size() >= 2; });
  ASSERT_EQ(saves.events.size(), 2u);
  EXPECT_EQ(saves.events[1].success, 1);
  // Drops the loaded state, so that the next Load asks the service again and finds the event gone.
  read.Unload();
  loads.events.clear();
  read.Load();
  RunUntil([&] { return !loads.events.empty(); });
  ASSERT_EQ(loads.events.size(), 1u);
  EXPECT_EQ(loads.events[0].success, 0);
  EXPECT_EQ(read.GetLoadStatus().errorText, Event::kLoadFailed);
  created.MarkUnsaved();
  created.Save();
  RunUntil([&] { return saves.events.size() >= 3; });
  EXPECT_EQ(created.GetSaveStatus().errorText, Event::kDeleteFailed);
  // The failing event has no id, so its save is a creation and goes to the scripted path. That
  // gives the third of the distinct failure texts.
  ScriptService({Answer("/maravel/events", 500, "{}")});
  Event failing;
  failing.name = "x";
  failing.MarkUnsaved();
  EventLog failed;
  failed.Listen<Storable::EVENT_SAVED>(failing);
  failing.Save();
  RunUntil([&] { return !failed.events.empty(); });
  EXPECT_EQ(failing.GetSaveStatus().errorText, Event::kCreateFailed);

  // A tournament cannot be loaded by itself.
  Tournament alone(nullptr, Json::Value());
  // Refused on the spot: the error state is there without running a frame.
  alone.Load();
  EXPECT_EQ(alone.GetLoadState(), Loadable::LOAD_ERROR);
  EXPECT_EQ(alone.GetLoadStatus().errorText, Tournament::kLoadRefused);
}

TEST_F(LeaderboardOnline, ACancelledSearchFailsWithoutAnEvent) {
  LogInWithFacebook();
  EventSearch search;
  EventLog found;
  found.Listen<Loadable::EVENT_LOADED>(search);
  search.Search("race", "open", 5, 0);
  EXPECT_EQ(search.GetLoadState(), Loadable::LOADING);
  // Cancelling sets the error state immediately. The frames and the wait after it give a late
  // answer its chance to arrive, and it must neither raise an event nor change the state.
  search.CancelLoad();
  EXPECT_EQ(search.GetLoadState(), Loadable::LOAD_ERROR);
  Frames(5);
  RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
  EXPECT_TRUE(found.events.empty());
  EXPECT_EQ(search.GetLoadState(), Loadable::LOAD_ERROR);
}

TEST_F(LeaderboardOnline, ObjectsDestroyedWithAnswersOutstandingAreNotCalled) {
  LogInWithFacebook();
  {
    Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
    // All five objects go out of scope with their requests still open: two ranges, a post, an
    // event and a search, each on its own path to a callback.
    board.LoadRangeFromTop(0, 10);
    board.LoadRangeAroundPlayer(3);
    Leaderboard_SendScoreParams params(9);
    board.SendScore(&params).post->Release();
    Event event("e-none");
    event.Load();
    EventSearch search;
    search.Search("race", "", 5, 0);
  }
  // Runs until no callback is pending. A callback that still reached one of the destroyed objects
  // would do so here, and one that was never settled would keep the count above 0.
  RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
}

}  // namespace
}  // namespace socialframework
