/*
 * Checks when loadables and storables start, wait, fail and report, using doubles whose answers
 * the test gives at once or holds back. Load and Save in the base classes go through status,
 * readiness, connection, dependencies and batcher before they reach the doubles' own methods,
 * which count the calls; the results come back as status records and as events kept in an
 * EventLog. The framework's error, connection and clock are shared by all objects, so the table
 * tests put them back after each case.
 */
#include "social_framework/loadable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "social_framework/server_clock.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/utilities.h"

namespace socialframework {
namespace {

using testing::EventLog;
using testing::Received;

// A loadable whose own load answers as the test says: at once with success or failure, or held
// until Finish.
class ScriptedLoadable : public Loadable {
 public:
  enum Answer { kSucceed, kFail, kHold };
  ScriptedLoadable(const std::string& name, Answer answer, ExpiryPolicy* expiry = nullptr)
      : Loadable(nullptr, name, expiry), answer(answer) {}
  RequestBatcher* GetCache() override { return batcher; }
  // The status is set before the event goes out, because listeners such as a group or a dependent
  // may read it while they handle the event.
  void Finish(bool success) {
    SetLoadStatus(success ? LOADED : LOAD_ERROR, success ? "" : "scripted failure");
    SendEvent(EVENT_LOADED, success);
  }

  Answer answer;
  int loads = 0;
  int unloads = 0;
  RequestBatcher* batcher = nullptr;

 protected:
  // Counts the loads that got this far. A load that was refused, batched or is still waiting for a
  // dependency leaves the count alone.
  void DoLoad() override {
    ++loads;
    if (answer != kHold) Finish(answer == kSucceed);
  }
  void DoUnload() override {
    ++unloads;
    SetLoadStatus(UNLOADED, "");
    // This event lets the load of an expired object go on. An unload that sends none leaves that
    // load waiting, as the server clock's does further down.
    SendEvent(EVENT_UNLOADED, true);
  }
  void DoCancelLoad() override {}
};

class ScriptedStorable : public Storable {
 public:
  explicit ScriptedStorable(const std::string& name) : Storable(nullptr, name) {}
  RequestBatcher* GetCache() override { return batcher; }
  void FinishLoad(bool success) {
    SetLoadStatus(success ? LOADED : LOAD_ERROR, success ? "" : "scripted failure");
    SendEvent(EVENT_LOADED, success);
  }
  bool holdLoad = false;
  bool holdSave = false;
  int loads = 0;
  int saves = 0;
  RequestBatcher* batcher = nullptr;

 protected:
  void DoSave() override {
    ++saves;
    // No event is sent here, unlike in FinishLoad: the tests expect EVENT_SAVED all the same, so
    // the base class has to send it.
    if (!holdSave) SetSaveResult(true, "");
  }
  void DoLoadStorable() override {
    ++loads;
    if (!holdLoad) FinishLoad(true);
  }
  void DoUnloadStorable() override { SetLoadStatus(UNLOADED, ""); }
  void DoCancelLoadStorable() override {}
};

// Notes what it is given and never carries it out, so an object it takes stays LOADING or SAVING.
// With wants at 0 the object does its own load or save.
class TestBatcher : public RequestBatcher {
 public:
  int32_t WantsLoad(Loadable*) override { return wants; }
  void EnqueueLoad(Loadable* object) override { loads.push_back(object); }
  int32_t WantsSave(Storable*) override { return wants; }
  void EnqueueSave(Storable* object) override { saves.push_back(object); }
  int32_t wants = 1;
  std::vector<Loadable*> loads;
  std::vector<Storable*> saves;
};

// Uptime in microseconds. It is a global because the uptime source is a plain function, which
// cannot carry a fixture with it.
uint64_t g_uptime = 0;
uint64_t TestUptime() { return g_uptime; }

// The framework ready with no network at all, on a server clock in the test's hand.
class ServiceObjects : public testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    g_uptime = 1000000;
    SetUptimeSource(&TestUptime);
    MakeNetworks({});
    Framework::Initialize(Identity(), false, "");
    Framework::OnClientInitialized(true);
    ASSERT_EQ(Framework::GetState(), Framework::kStateReady);
    // Sets the server time to 1000 at an uptime of one second; after this, time moves when a test
    // calls Advance or syncs again.
    Framework::GetServerClock().SyncTo(1000);
  }
  // The uptime source is taken away last, so the framework runs on the test's clock until it has
  // shut down.
  void TearDown() override {
    Framework::Shutdown();
    FrameworkHost::TearDown();
    SetUptimeSource(nullptr);
  }
  // Widened before multiplying: from 4295 seconds on, the product no longer fits 32 bits.
  static void Advance(uint32_t seconds) { g_uptime += static_cast<uint64_t>(seconds) * 1000000u; }
  static Received Loaded(int32_t success, const std::string& name, std::vector<std::string> values = {}) {
    return {Loadable::EVENT_LOADED, success, name, 0, 0, false, std::move(values)};
  }
  static Received Unloaded(int32_t success, const std::string& name) {
    return {Loadable::EVENT_UNLOADED, success, name, 0, 0, false, {}};
  }
  static Received Saved(int32_t success, const std::string& name) {
    return {Storable::EVENT_SAVED, success, name, 0, 0, false, {}};
  }
};

TEST_F(ServiceObjects, LoadsByStatusReadinessConnectionDependenciesExpiryAndBatcher) {
  struct Case {
    const char* why;
    // Runs before the log listens, so events from a load made in here are not recorded, but that
    // load does count in loads. The fresh case therefore expects one event and one load, and the
    // expired case two loads.
    std::function<void(ScriptedLoadable&, std::vector<std::unique_ptr<ScriptedLoadable>>&, TestBatcher&)> arrange;
    std::vector<Received> events;
    int32_t status;
    const char* text;
    int loads;
  };
  const Case cases[] = {
      {"unloaded: loads", [](auto&, auto&, auto&) {}, {Loaded(1, "obj")}, Loadable::LOADED, "", 1},
      {"loaded and fresh: answers at once without a load",
       [](ScriptedLoadable& o, auto&, auto&) {
         o.Load();
         // After exactly 3600 seconds the object still counts as fresh; the next case takes one
         // second more and finds it expired.
         Advance(3600);
       },
       {Loaded(1, "obj")}, Loadable::LOADED, "", 1},
      {"loaded and expired: unloaded first, then a new load",
       [](ScriptedLoadable& o, auto&, auto&) {
         o.Load();
         Advance(3601);
       },
       {Unloaded(1, "obj"), Loaded(1, "obj")}, Loadable::LOADED, "", 2},
      {"not service-ready", [](auto&, auto&, auto&) { Framework::SetError(Framework::kErrorSnsNotInit); },
       {Loaded(0, "obj")}, Loadable::LOAD_ERROR, Loadable::kNotReady, 0},
      {"not connected", [](auto&, auto&, auto&) { Framework::SetConnected(false); }, {Loaded(0, "obj")},
       Loadable::LOAD_ERROR, Loadable::kNoConnection, 0},
      {"own load fails", [](ScriptedLoadable& o, auto&, auto&) { o.answer = ScriptedLoadable::kFail; },
       {Loaded(0, "obj")}, Loadable::LOAD_ERROR, "scripted failure", 1},
      {"a failing then a succeeding dependency: the error, then the own load still starts",
       [](ScriptedLoadable& o, auto& deps, auto&) {
         deps.push_back(std::make_unique<ScriptedLoadable>("bad", ScriptedLoadable::kFail));
         deps.push_back(std::make_unique<ScriptedLoadable>("good", ScriptedLoadable::kSucceed));
         o.AddDependency(deps[0].get());
         o.AddDependency(deps[1].get());
         // Added twice on purpose: there must still be one own load. The end status is LOADED with
         // the dependency's error text, because a success carries an empty message and that does
         // not clear the text.
         o.AddDependency(deps[1].get());
       },
       {Loaded(0, "obj"), Loaded(1, "obj")}, Loadable::LOADED, Loadable::kDependencyFailed, 1},
      {"a held dependency: nothing until it answers",
       [](ScriptedLoadable& o, auto& deps, auto&) {
         // The object is LOADING while its own load count stays 0, since its own load starts after
         // the dependencies have answered.
         deps.push_back(std::make_unique<ScriptedLoadable>("held", ScriptedLoadable::kHold));
         o.AddDependency(deps[0].get());
       },
       {}, Loadable::LOADING, "", 0},
      {"a batcher that takes the object", [](ScriptedLoadable& o, auto&, TestBatcher& b) { o.batcher = &b; }, {},
       Loadable::LOADING, "", 0},
      {"a batcher that does not", [](ScriptedLoadable& o, auto&, TestBatcher& b) {
         b.wants = 0;
         o.batcher = &b;
       },
       {Loaded(1, "obj")}, Loadable::LOADED, "", 1},
  };
  for (const Case& c : cases) {
    // Earlier cases moved the uptime by an hour or more, so the server time is set back before new
    // objects are made.
    Framework::GetServerClock().SyncTo(1000);
    // Dependencies are not owned: they outlive the object.
    std::vector<std::unique_ptr<ScriptedLoadable>> dependencies;
    ScriptedLoadable object("obj", ScriptedLoadable::kSucceed);
    TestBatcher batcher;
    c.arrange(object, dependencies, batcher);
    EventLog log;
    log.Listen<Loadable::EVENT_LOADED, Loadable::EVENT_UNLOADED>(object);
    object.Load();
    EXPECT_EQ(log.events, c.events) << c.why;
    EXPECT_EQ(object.GetLoadState(), c.status) << c.why;
    EXPECT_EQ(object.GetLoadStatus().errorText, c.text) << c.why;
    // Failures here are told apart by their text; the code stays 0 in the failing cases too.
    EXPECT_EQ(object.GetLoadStatus().errorCode, 0) << c.why;
    EXPECT_EQ(object.loads, c.loads) << c.why;
    EXPECT_EQ(batcher.loads.size(), batcher.wants == 1 && object.batcher != nullptr ? 1u : 0u) << c.why;
    // The connection and the error belong to the framework and not to the object, so a case that
    // changed them would make the following ones fail.
    Framework::SetConnected(true);
    Framework::SetError("");
    Framework::GetServerClock().SyncTo(1000);
  }
}

TEST_F(ServiceObjects, StatusRecordsCountOnlyMessages) {
  ScriptedLoadable object("obj", ScriptedLoadable::kFail);
  object.Load();
  object.Load();
  EXPECT_EQ(object.GetLoadStatus().errorCount, 2);
  object.answer = ScriptedLoadable::kSucceed;
  object.Load();
  EXPECT_EQ(object.GetLoadState(), Loadable::LOADED);
  // Two failures give a count of 2, and the later success changes neither count nor text. Whether
  // an object is loaded must be read from its state, not from an empty error text.
  EXPECT_EQ(object.GetLoadStatus().errorCount, 2) << "an empty message keeps the last error";
  EXPECT_EQ(object.GetLoadStatus().errorText, "scripted failure");
}

TEST_F(ServiceObjects, RepeatedLoadsOfAnExpiredObjectWaitWithOneListener) {
  // Expired objects whose unload sends no event, as the server clock's.
  ServerClock& clock = Framework::GetServerClock();
  ASSERT_EQ(clock.GetLoadState(), Loadable::LOADED);
  // Taken as a baseline, as others may already listen to the clock.
  const size_t before = clock.GetListenerCount(Loadable::EVENT_UNLOADED);
  for (int i = 0; i < 5; ++i) {
    clock.SyncTo(1000);
    clock.Load();
  }
  // Five loads add one listener, not five. The clock's unload sends no event, so a listener per
  // load would pile up and later start the same load several times.
  EXPECT_EQ(clock.GetListenerCount(Loadable::EVENT_UNLOADED), before + 1);
  EXPECT_EQ(clock.GetLoadState(), Loadable::UNLOADED);
}

TEST_F(ServiceObjects, SavesByStatus) {
  struct Case {
    const char* why;
    std::function<void(ScriptedStorable&, TestBatcher&)> arrange;
    std::vector<Received> events;
    int32_t saveStatus;
    const char* text;
    int saves;
  };
  const Case cases[] = {
      {"updated: nothing to save", [](auto&, auto&) {}, {Saved(1, "st")}, Storable::UPDATED, "", 0},
      {"unsaved: saved", [](ScriptedStorable& s, auto&) { s.MarkUnsaved(); }, {Saved(1, "st")}, Storable::UPDATED,
       "", 1},
      {"not ready: one failure, no save",
       [](ScriptedStorable& s, auto&) {
         s.MarkUnsaved();
         Framework::SetError(Framework::kErrorSnsNotInit);
       },
       {Saved(0, "st")}, Storable::SAVE_ERROR, Loadable::kNotReady, 0},
      {"not connected",
       [](ScriptedStorable& s, auto&) {
         s.MarkUnsaved();
         Framework::SetConnected(false);
       },
       {Saved(0, "st")}, Storable::SAVE_ERROR, Loadable::kNoConnection, 0},
      {"after a load error",
       [](ScriptedStorable& s, auto&) {
         s.MarkUnsaved();
         // Puts the object into a load error without a Load call; the save is then refused before
         // DoSave.
         s.FinishLoad(false);
       },
       {Saved(0, "st")}, Storable::SAVE_ERROR, Storable::kSaveOnLoadError, 0},
      {"through the batcher",
       [](ScriptedStorable& s, TestBatcher& b) {
         s.MarkUnsaved();
         s.batcher = &b;
       },
       {}, Storable::SAVING, "", 0},
  };
  for (const Case& c : cases) {
    ScriptedStorable object("st");
    TestBatcher batcher;
    c.arrange(object, batcher);
    EventLog log;
    log.Listen<Storable::EVENT_SAVED>(object);
    object.Save();
    EXPECT_EQ(log.events, c.events) << c.why;
    EXPECT_EQ(object.GetSaveStatus().status, c.saveStatus) << c.why;
    EXPECT_EQ(object.GetSaveStatus().errorText, c.text) << c.why;
    EXPECT_EQ(object.saves, c.saves) << c.why;
    // Undoes what arrange did to the framework, for the next case.
    Framework::SetConnected(true);
    Framework::SetError("");
  }
}

TEST_F(ServiceObjects, AChangeDuringASaveLeavesItUnsavedForTheNextSave) {
  ScriptedStorable object("st");
  object.holdSave = true;
  EXPECT_EQ(object.MarkUnsaved(), Storable::UNSAVED);
  object.Save();
  EXPECT_EQ(object.GetSaveStatus().status, Storable::SAVING);
  // The object is SAVING at this point. The mark has to survive the end of the running save, or a
  // change made in the meantime would be taken for saved and never sent.
  EXPECT_EQ(object.MarkUnsaved(), Storable::UNSAVED);
  object.SetSaveResult(true, "");
  EXPECT_EQ(object.GetSaveStatus().status, Storable::UNSAVED);
  object.holdSave = false;
  object.Save();
  EXPECT_EQ(object.saves, 2);
  EXPECT_TRUE(object.IsUpdated());
}

TEST_F(ServiceObjects, ASaveWaitsForARunningLoadAndALoadForARunningSave) {
  ScriptedStorable object("st");
  object.holdLoad = true;
  object.Load();
  object.MarkUnsaved();
  object.Save();
  EXPECT_EQ(object.saves, 0) << "waits for the load";
  // The waiting save starts inside this call, when the load's event arrives, so the count is 1
  // right after it.
  object.FinishLoad(true);
  EXPECT_EQ(object.saves, 1);

  ScriptedStorable second("st2");
  second.holdSave = true;
  second.MarkUnsaved();
  second.Save();
  second.Load();
  EXPECT_EQ(second.loads, 0) << "waits for the save";
  // Ending the save sets off both the further save and the waiting load within this call.
  second.SetSaveResult(true, "");
  EXPECT_EQ(second.saves, 2) << "saved once more before the load";
  EXPECT_EQ(second.loads, 1);
}

TEST_F(ServiceObjects, GroupsReportCompleteRequests) {
  ScriptedLoadable a("a", ScriptedLoadable::kSucceed);
  ScriptedLoadable b("b", ScriptedLoadable::kHold);
  ScriptedLoadable c("c", ScriptedLoadable::kSucceed);
  LoadableGroup group(nullptr, "group");
  group.AddElement(&a);
  group.AddElement(&b);
  group.AddElement(&c);
  EventLog log;
  log.Listen<Loadable::EVENT_LOADED>(group);

  group.LoadElements({"a", "c"});
  EXPECT_EQ(log.events, (std::vector<Received>{Loaded(1, "group", {"a", "c"})})) << "answered during the call";
  group.LoadElements({"a", "b"});
  EXPECT_EQ(log.events.size(), 1u) << "b is still loading";
  // An unknown name fails its request at once. The request for a and b is older but still open, so
  // answers can come in another order than the requests, and the names in the event tell which one
  // is meant.
  group.LoadElements({"a", "unknown"});
  EXPECT_EQ(log.events.back(), Loaded(0, "group", {"a", "unknown"}));
  // Ends the open request: one failed element fails the whole of it, even though a had loaded.
  b.Finish(false);
  EXPECT_EQ(log.events.back(), Loaded(0, "group", {"a", "b"}));
  EXPECT_EQ(group.GetLoadState(), Loadable::LOAD_ERROR);
  EXPECT_EQ(group.GetLoadStatus().errorText, LoadableGroup::kElementsFailed);
  EXPECT_EQ(group.GetPendingRequestCount(), 0u);

  b.answer = ScriptedLoadable::kSucceed;
  // Cleared so that the comparison below sees the answer to the full load alone.
  log.events.clear();
  group.Load();
  // Load asks for every element and reports them in the order they were added.
  EXPECT_EQ(log.events, (std::vector<Received>{Loaded(1, "group", {"a", "b", "c"})}));
  EXPECT_EQ(group.GetLoadState(), Loadable::LOADED);
}

TEST_F(ServiceObjects, ADestroyedDependentHearsNothing) {
  ScriptedLoadable dependency("dep", ScriptedLoadable::kHold);
  {
    ScriptedLoadable dependent("obj", ScriptedLoadable::kSucceed);
    dependent.AddDependency(&dependency);
    // The dependent now waits for an event from the dependency. When the block ends it is
    // destroyed and must stop listening, or Finish below would call into a dead object.
    dependent.Load();
  }
  dependency.Finish(true);  // ASan: the dependent is gone and not called
  EXPECT_TRUE(dependency.IsLoaded());
}

}  // namespace
}  // namespace socialframework
