/*
 * Tests that a result handed to a prepared call waits in CallbackQueue until Pump runs the
 * caller's own callback. Prepare swaps a callback and its caller for the queue's trampoline and a
 * slot; a test then plays the client by calling the trampoline with that slot. Record collects
 * what comes out in g_completed, which the tests compare with the expected deliveries. The queue
 * is reached through static functions, so its state outlives a single test, and the fixture checks
 * for leftovers before and pumps after each one.
 */
#include "social_framework/callback_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libs/ostrum/source/tests/watchdog.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

using testing::CapturedLines;

// One delivery as the caller's callback saw it. Equality includes the caller's address, so a
// result handed to the wrong caller fails the comparison even when its text and codes match.
struct Completed {
  int32_t operationCode;
  std::string response;
  int32_t resultCode;
  void* caller;
  bool operator==(const Completed& o) const {
    return operationCode == o.operationCode && response == o.response && resultCode == o.resultCode &&
           caller == o.caller;
  }
};

// Filled by Record, which is a plain function and has no fixture to write to; SetUp empties it for
// the next test.
std::vector<Completed> g_completed;
void Record(int32_t operationCode, const std::string& response, int32_t resultCode, void* caller) {
  g_completed.push_back({operationCode, response, resultCode, caller});
}

// A prepared call: the values handed to the client.
struct Prepared {
  CallbackQueue::Callback callback;
  void* slot;
};
// QueueCallback rewrites its first two arguments in place, so both are local copies here. On
// return they hold the trampoline and the slot, no longer the recorder and the caller.
Prepared Prepare(void* caller, int32_t accountType = 19, CallbackQueue::Callback callback = &Record) {
  void* userData = caller;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  return {callback, userData};
}

class Queue : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    g_completed.clear();
    // A call left outstanding would keep the array from being emptied, and the slot numbers the
    // tests expect (0, then 1) would be shifted.
    ASSERT_EQ(CallbackQueue::GetPendingCount(), 0) << "a test before left a call outstanding";
  }
  void TearDown() override {
    // Pumps before the host is torn down, so results still queued by the test are not left for the
    // next one.
    CallbackQueue::Pump();
    FrameworkHost::TearDown();
  }
  // Only the addresses of these two count, as distinct identities of callers; their values are
  // never read.
  int callerA = 0;
  int callerB = 0;
};

TEST_F(Queue, HandsResultsOverInOrderAndDropsWhatIsNotOutstanding) {
  CapturedLines lines;
  // Two calls, the first caller gone before its result.
  Prepared first = Prepare(&callerA);
  Prepared second = Prepare(&callerB);
  EXPECT_EQ(first.callback, &CallbackQueue::Trampoline);
  EXPECT_EQ(CallbackQueue::SlotNumber(first.slot), 0);
  EXPECT_EQ(CallbackQueue::SlotNumber(second.slot), 1);
  // Comes after both calls are prepared and before either result. Slot 0 still accepts its result,
  // as the log below shows, and the caller is skipped only when the pump reaches it.
  CallbackQueue::UnregisterCaller(&callerA);
  first.callback(11, "one", 0, first.slot);
  second.callback(12, "two", 200, second.slot);
  CallbackQueue::Pump();
  EXPECT_EQ(g_completed, (std::vector<Completed>{{12, "two", 200, &callerB}}));
  EXPECT_EQ(CallbackQueue::GetPendingArraySize(), 0) << "emptied when nothing is outstanding";
  char unregistered[64];
  std::snprintf(unregistered, sizeof unregistered, "Caller unregistered %p\n", static_cast<void*>(&callerA));
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{
                              "Callback prepared 0\n",
                              "Callback prepared 1\n",
                              unregistered,
                              "Ostrum Callback received 0 size: 2\n",
                              "App ready callback queued 0. Total Ostrum Pending: 2\n",
                              "Ostrum Callback received 1 size: 2\n",
                              "App ready callback queued 1. Total Ostrum Pending: 2\n",
                              "Callback with unregistered caller, skipped\n",
                              "Clearing Callbacks",
                          }));

  // A late result for slot 0 of the emptied array, then again once the index is reused.
  first.callback(13, "late", 0, first.slot);
  // Nothing is delivered: the array is empty, so the log reports size 0 and no "App ready" line
  // follows.
  CallbackQueue::Pump();
  Prepared reused = Prepare(&callerB);
  EXPECT_EQ(CallbackQueue::SlotNumber(reused.slot), 0) << "slots start again at 0";
  // The old slot and the reused one both have number 0, yet the old one must not complete the new
  // call. The number alone therefore cannot identify a call.
  first.callback(14, "late again", 0, first.slot);
  CallbackQueue::Pump();
  EXPECT_EQ(g_completed.size(), 1u) << "a late result never reaches the call that reuses the index";
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{"Ostrum Callback received 0 size: 0\n", "Callback prepared 0\n",
                                                    "Ostrum Callback received 0 size: 1\n"}));
  reused.callback(15, "own", 0, reused.slot);
  reused.callback(16, "twice", 0, reused.slot);
  CallbackQueue::Pump();
  EXPECT_EQ(g_completed.back(), (Completed{15, "own", 0, &callerB})) << "only the first result of a call counts";
  EXPECT_EQ(g_completed.size(), 2u);
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
}

// Withdraw ends a call that will get no result. The pending count goes from 2 to 1 at once and
// stays there on a second Withdraw or a result for that slot; pumping the kept call then empties
// the array.
TEST_F(Queue, AWithdrawnSlotCountsAsPumpedAndIgnoresResults) {
  Prepared refused = Prepare(&callerA);
  Prepared kept = Prepare(&callerB);
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 2);
  CallbackQueue::Withdraw(refused.slot);
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 1);
  refused.callback(1, "", 0, refused.slot);
  CallbackQueue::Withdraw(refused.slot);
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 1) << "withdrawing twice counts once";
  kept.callback(2, "", 0, kept.slot);
  CallbackQueue::Pump();
  EXPECT_EQ(g_completed, (std::vector<Completed>{{2, "", 0, &callerB}}));
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
  EXPECT_EQ(CallbackQueue::GetPendingArraySize(), 0);
}

// A callback that prepares the next call, whose result arrives while the pump runs.
Prepared g_chained;
int g_chainCaller = 0;
// Runs inside Pump. Only operation code 1 prepares a further call, and the chained result carries
// code 2, so the chain ends after one step.
void PrepareAnother(int32_t operationCode, const std::string& response, int32_t resultCode, void* caller) {
  Record(operationCode, response, resultCode, caller);
  if (operationCode != 1) return;
  g_chained = Prepare(&g_chainCaller);
  g_chained.callback(2, "chained", 0, g_chained.slot);
}

TEST_F(Queue, ACallbackMayPrepareACallPumpedInTheSamePass) {
  CapturedLines lines;
  Prepared first = Prepare(&callerA, 19, &PrepareAnother);
  first.callback(1, "first", 0, first.slot);
  CallbackQueue::Pump();
  EXPECT_EQ(CallbackQueue::SlotNumber(g_chained.slot), 1) << "the next slot, while the first is outstanding";
  EXPECT_EQ(g_completed, (std::vector<Completed>{{1, "first", 0, &callerA}, {2, "chained", 0, &g_chainCaller}}));
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
}

// The cases run in order on one logged-in player and build on each other: the hook's record and
// the login status carry over. So {403} is still expected in the rows after the one that adds it,
// and the last 401 leaves the expired count at 1.
TEST_F(Queue, RepliesOfUnauthorizedAndForbiddenReachTheOnlineLayer) {
  MakeNetworks({{"Facebook", sociallib::CLIENT_SNS_FACEBOOK}});
  sociallib::testing::ScriptedWrapper* facebook = wrappers[sociallib::CLIENT_SNS_FACEBOOK];
  facebook->m_loggedIn = true;
  facebook->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "fb-1";
  sns->setSnsInitialized(sociallib::CLIENT_SNS_FACEBOOK);
  Framework::Initialize(Identity(), false, "scope");
  UserSNS* player = UserManager::GetInstance()->GetPlayerSNS(sociallib::CLIENT_SNS_FACEBOOK);
  // Runs frames until the login has gone through; the 401 cases mean nothing unless the player
  // starts out logged in.
  Frames(5);
  ASSERT_EQ(player->GetLoginStatus(), User::LOGGED_IN);

  struct Case {
    const char* why;
    int32_t accountType;
    int32_t resultCode;
    std::vector<int32_t> forbidden;
    size_t expired;
    int32_t facebookAfter;
  };
  const Case cases[] = {
      {"401 on the anonymous account logs nobody out", 19, 401, {}, 0, User::LOGGED_IN},
      {"403 goes to the hook", 19, 403, {403}, 0, User::LOGGED_IN},
      {"401 on the Facebook account logs its player out", 0, 401, {403}, 1, User::LOGGING_OUT},
      {"401 again: the player is not logged in any more", 0, 401, {403}, 1, User::LOGGING_OUT},
  };
  for (const Case& c : cases) {
    Prepared call = Prepare(&callerA, c.accountType);
    call.callback(7, "", c.resultCode, call.slot);
    CallbackQueue::Pump();
    EXPECT_EQ(g_completed.back().resultCode, c.resultCode) << c.why << ": the caller's own callback runs first";
    EXPECT_EQ(hooks.forbidden, c.forbidden) << c.why;
    EXPECT_EQ(hooks.expired.size(), c.expired) << c.why;
    EXPECT_EQ(player->GetLoginStatus(), c.facebookAfter) << c.why;
  }
}

// Completes 4 × 500 = 2000 calls from worker threads while this thread pumps and another
// unregisters callers. Which callers go before their result is pumped depends on timing, so the
// test checks bounds and not an exact list.
TEST_F(Queue, WorkersCompleteWhileTheGameThreadPumpsAndCallersGo) {
  ostrum::testing::Watchdog watchdog("callback queue threads");
  // Captures the log of the 2000 calls without comparing it, since the order of its lines depends
  // on the scheduler.
  CapturedLines quiet;
  constexpr int kWorkers = 4;
  constexpr int kCallsPerWorker = 500;
  std::vector<int> callers(kWorkers * kCallsPerWorker);
  std::vector<Prepared> prepared;
  // Prepared before a thread starts, so the workers only read this vector. The callers' vector has
  // its full size already, which keeps the addresses taken here valid.
  for (int& caller : callers) prepared.push_back(Prepare(&caller));
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCallsPerWorker; ++i) {
        const Prepared& call = prepared[w * kCallsPerWorker + i];
        call.callback(i, "answer", 0, call.slot);
      }
      ++finished;
    });
  }
  std::thread unregistering([&] {
    // Takes indices 0, 3, 6 up to 1998, which makes 667 callers.
    for (size_t i = 0; i < callers.size(); i += 3) CallbackQueue::UnregisterCaller(&callers[i]);
  });
  while (finished.load() < kWorkers) CallbackQueue::Pump();
  for (std::thread& worker : workers) worker.join();
  unregistering.join();
  // Results may have been queued after the loop's last pump, so one more pass is needed once the
  // threads have joined.
  CallbackQueue::Pump();
  EXPECT_EQ(CallbackQueue::GetPendingCount(), 0);
  EXPECT_EQ(CallbackQueue::GetPendingArraySize(), 0);
  EXPECT_LE(g_completed.size(), callers.size());
  // At worst each unregistered caller loses its result: (2000 + 2) / 3 = 667, so at least 1333
  // deliveries remain.
  EXPECT_GE(g_completed.size(), callers.size() - (callers.size() + 2) / 3);
  for (const Completed& completed : g_completed) {
    // Turns the caller's address back into its index, to show that each delivery names one of the
    // prepared callers.
    const size_t index = static_cast<size_t>(static_cast<int*>(completed.caller) - callers.data());
    ASSERT_LT(index, callers.size());
  }
}

}  // namespace
}  // namespace socialframework
