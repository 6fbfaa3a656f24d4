/*
 * Registers listeners on a SimpleEventDispatcher, dispatches to them on the same thread and
 * compares what each one heard. A Probe travels as the listener's user data; Listen writes the
 * event into it, runs its callback and hands back its answer, which decides whether the
 * registration stays. The callbacks let later tests change registrations, free a listener's owner
 * or delete the dispatcher while a dispatch is still running. The last test repeats the basics
 * with a plain integer as the event's data.
 */
#include "social_framework/event_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace socialframework {
namespace {

using Dispatcher = SimpleEventDispatcher<OnlineEventData>;

// A listener's user data: what it heard, what it answers, and what it does when called.
struct Probe {
  std::vector<std::string> heard;
  // 0 keeps the registration for later dispatches; the tests use 1 to end it after one call.
  int32_t answer = 0;
  std::function<void()> onCall;
};

int32_t Listen(void* userData, int32_t success, const OnlineEventData* data) {
  Probe* probe = static_cast<Probe*>(userData);
  // Recorded before onCall runs, so a callback can tell from heard.size() which call it is in.
  // Message "first" with success 1 becomes "first+", with success 0 "first-".
  probe->heard.push_back((data != nullptr ? data->message : std::string("null")) + (success ? "+" : "-"));
  if (probe->onCall) probe->onCall();
  // Read after the callback, so the probe has to outlive whatever onCall deletes.
  return probe->answer;
}

OnlineEventData Named(const std::string& message) {
  OnlineEventData data;
  data.message = message;
  return data;
}

TEST(EventDispatcher, KeptAndOneShotListeners) {
  Dispatcher dispatcher;
  Probe kept, once;
  once.answer = 1;
  dispatcher.RegisterEventListener(0, &Listen, &kept);
  dispatcher.RegisterEventListener(0, &Listen, &once);
  const OnlineEventData first = Named("first");
  const OnlineEventData second = Named("second");
  dispatcher.DispatchEvent(0, 1, &first);
  dispatcher.DispatchEvent(0, 0, &second);
  EXPECT_EQ(kept.heard, (std::vector<std::string>{"first+", "second-"}));
  EXPECT_EQ(once.heard, (std::vector<std::string>{"first+"}));
  dispatcher.DispatchEvent(5, 1, &first);  // nobody listens: no entry made
  EXPECT_FALSE(dispatcher.HasEventEntry(5));
}

TEST(EventDispatcher, EachListenerGetsItsOwnCopy) {
  Dispatcher dispatcher;
  Probe a, b;
  std::string seenByB;
  dispatcher.RegisterEventListener(0, [](void* user, int32_t, const OnlineEventData* data) -> int32_t {
    // Writes through the const pointer on purpose: neither the next listener nor the caller's
    // record may see "changed".
    const_cast<OnlineEventData*>(data)->message = "changed";
    static_cast<Probe*>(user)->heard.push_back("a");
    return 0;
  }, &a);
  dispatcher.RegisterEventListener(0, &Listen, &b);
  OnlineEventData data = Named("original");
  data.fields["k"] = "v";
  data.errorCode = 401;
  dispatcher.DispatchEvent(0, 1, &data);
  EXPECT_EQ(b.heard, (std::vector<std::string>{"original+"}));
  EXPECT_EQ(data.message, "original");
  // Copies the record directly, because Listen looks only at the message and would not notice a
  // lost field or error code.
  const OnlineEventData copy(data);
  EXPECT_EQ(copy.fields, data.fields);
  EXPECT_EQ(copy.errorCode, 401);
}

TEST(EventDispatcher, ListenerRegisteredDuringADispatchWaitsForTheNext) {
  Dispatcher dispatcher;
  Probe outer, late;
  outer.onCall = [&] {
    // The size check limits this to the first call. In the second dispatch outer runs before late
    // has heard anything, so the emptiness check alone would register late twice.
    if (late.heard.empty() && outer.heard.size() == 1) dispatcher.RegisterEventListener(0, &Listen, &late);
  };
  dispatcher.RegisterEventListener(0, &Listen, &outer);
  const OnlineEventData data = Named("e");
  dispatcher.DispatchEvent(0, 1, &data);
  EXPECT_TRUE(late.heard.empty());
  dispatcher.DispatchEvent(0, 1, &data);
  EXPECT_EQ(late.heard.size(), 1u);
  EXPECT_EQ(outer.heard.size(), 2u);
}

TEST(EventDispatcher, UnregisteringCoversEveryEventAndTwinsAreBothCalled) {
  Dispatcher dispatcher;
  Probe shared, other;
  dispatcher.RegisterEventListener(0, &Listen, &shared);
  dispatcher.RegisterEventListener(0, &Listen, &shared);  // no merging
  dispatcher.RegisterEventListener(1, &Listen, &shared);
  dispatcher.RegisterEventListener(100, &Listen, &shared);
  dispatcher.RegisterEventListener(1, &Listen, &other);
  const OnlineEventData data = Named("e");
  dispatcher.DispatchEvent(0, 1, &data);
  EXPECT_EQ(shared.heard.size(), 2u);
  // The user data alone selects what goes: all four registrations of shared, on events 0, 1 and
  // 100, while other stays on event 1.
  dispatcher.UnregisterListener(&shared);
  for (const int32_t event : {0, 1, 100}) dispatcher.DispatchEvent(event, 1, &data);
  EXPECT_EQ(shared.heard.size(), 2u);
  EXPECT_EQ(other.heard.size(), 1u);
  EXPECT_EQ(dispatcher.GetListenerCount(0), 0u);  // dropped by the dispatch
  EXPECT_EQ(dispatcher.GetListenerCount(1), 1u);
}

TEST(EventDispatcher, AListenerUnregisteredByAnEarlierOneIsNotCalled) {
  Dispatcher dispatcher;
  struct Owner {
    Probe probe;
  };
  Probe first;
  auto* later = new Owner;
  first.onCall = [&] {
    // Must come before the delete, since the dispatcher holds only the raw address of the probe
    // inside the owner.
    dispatcher.UnregisterListener(&later->probe);
    delete later;  // its owner is gone before the snapshot reaches it
    later = nullptr;
  };
  dispatcher.RegisterEventListener(0, &Listen, &first);
  dispatcher.RegisterEventListener(0, &Listen, &later->probe);
  const OnlineEventData data = Named("e");
  dispatcher.DispatchEvent(0, 1, &data);
  EXPECT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(later, nullptr);
}

TEST(EventDispatcher, AListenerThatDestroysTheDispatcherEndsTheDispatch) {
  auto* dispatcher = new Dispatcher;
  Probe killer, after;
  // Listen still reads killer.answer after this, which works because the probe is on the test's
  // stack. The running dispatch has to stop without calling after.
  killer.onCall = [&] { delete dispatcher; };
  dispatcher->RegisterEventListener(0, &Listen, &killer);
  dispatcher->RegisterEventListener(0, &Listen, &after);
  const OnlineEventData data = Named("e");
  dispatcher->DispatchEvent(0, 1, &data);
  EXPECT_EQ(killer.heard.size(), 1u);
  EXPECT_TRUE(after.heard.empty());
}

int32_t ListenNetwork(void* userData, int32_t success, int32_t network) {
  // Packs both arguments into one number: network 4 with success 1 gives 41, network 12 with
  // success 0 gives 120.
  static_cast<std::vector<int32_t>*>(userData)->push_back(network * 10 + success);
  return 0;
}

TEST(EventDispatcher, NetworkIdsPassUnchanged) {
  SimpleEventDispatcher<int32_t> dispatcher;
  std::vector<int32_t> heard;
  dispatcher.RegisterEventListener(3, &ListenNetwork, &heard);
  dispatcher.DispatchEvent(3, 1, 4);
  dispatcher.DispatchEvent(3, 0, 12);
  EXPECT_EQ(heard, (std::vector<int32_t>{41, 120}));
}

}  // namespace
}  // namespace socialframework
