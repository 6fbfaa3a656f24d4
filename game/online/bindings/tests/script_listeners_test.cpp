// Script listeners over the real dispatchers: one-shot unless the handler returns false, JSON
// listeners kept, registrations ended by UnregisterListener with any function of the owner, by
// the owner's death and disarmed by the death of a wrapper that owns its dispatcher; ended
// handlers freed by the release list only after the dispatch. And "Online.Ostrum" over them.

#include "game/online/bindings/script_listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/ostrum_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "game/online/release_list.h"
#include "libs/flinta/as_function.h"
#include "libs/ostrum/source/tests/crm_fixture.h"

namespace {

using namespace online_bindings_test;

// A script function standing for a handler: it writes what it heard and answers its value.
struct Heard {
  std::string name;
  flinta::ASValue answer;  // undefined: returns nothing
  std::vector<std::string>* log;
};

void HeardCallback(const flinta::FunctionCall& call) {
  auto* heard = static_cast<Heard*>(call.userData);
  std::string line = heard->name + "(" + Describe(call.arg(0));
  if (call.argCount > 1 && call.arg(1).toObject() != nullptr && call.arg(1).toObject()->is(JsonValueObject::kClassId)) {
    line += ", " + static_cast<JsonValueObject*>(call.arg(1).toObject())->value().toStyledString();
    while (!line.empty() && line.back() == '\n') line.pop_back();
  }
  heard->log->push_back(line + ")");
  *call.result = heard->answer;
}

class ScriptListenersTest : public OnlineBindingsTest {
 protected:
  // A method closure of the owner over a new handler function.
  flinta::ASValue Method(flinta::ASObject* owner, const char* name, flinta::ASValue answer = flinta::ASValue()) {
    heards_.push_back(std::make_unique<Heard>(Heard{name, answer, &log}));
    flinta::smart_ptr<flinta::ASObject> function =
        new flinta::ASCppFunction(player.get(), HeardCallback, heards_.back().get());
    functions_.push_back(function);
    flinta::ASValue value;
    value.setBoundMethod(function.get(), owner);
    return value;
  }
  void Collect() {
    player->startCollection();
    player->markRoots();
    player->advanceCollection(flinta::Player::kNoDeadline);
  }
  flinta::smart_ptr<flinta::ASObject> Plain() { return new flinta::ASObject(player.get()); }
  // An object the collector keeps: reachable from the global object.
  flinta::smart_ptr<flinta::ASObject> Rooted(const char* name) {
    flinta::smart_ptr<flinta::ASObject> object = Plain();
    player->getGlobal()->setMember(flinta::StringI(flinta::String(name)), O(object.get()));
    return object;
  }
  void Unroot(const char* name) { player->getGlobal()->deleteMember(flinta::StringI(flinta::String(name))); }

  std::vector<std::string> log;

 private:
  std::vector<std::unique_ptr<Heard>> heards_;
  std::vector<flinta::smart_ptr<flinta::ASObject>> functions_;
};

TEST_F(ScriptListenersTest, OnlineHandlersAreOneShotUnlessTheyReturnFalse) {
  OnlineDispatcher dispatcher;
  flinta::smart_ptr<flinta::ASObject> owner = Plain();
  flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
  RegisterOnlineListener(&dispatcher, 3, Method(owner.get(), "once"), wrapper.get(), false);
  RegisterOnlineListener(&dispatcher, 3, Method(owner.get(), "kept", B(false)), wrapper.get(), false);
  RegisterOnlineListener(&dispatcher, 3, Method(owner.get(), "true", B(true)), wrapper.get(), false);
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 3);
  EXPECT_EQ(CountDestroyCallbacks(wrapper.get()), 0) << "a wrapper that does not own its dispatcher has no partner";
  dispatcher.DispatchEvent(4, 1, nullptr);
  dispatcher.DispatchEvent(3, 1, nullptr);
  dispatcher.DispatchEvent(3, 0, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"once(true)", "kept(true)", "true(true)", "kept(false)"}));
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 1);
  // The ended handlers wait for the release list.
  EXPECT_EQ(kovo::online::ReleaseList::Get().GetCount(), 2u);
  kovo::online::ReleaseList::Get().Flush();
  EXPECT_EQ(kovo::online::ReleaseList::Get().GetCount(), 0u);
  // Registering with something that is not a method closure registers nothing.
  flinta::ASValue plainFunction;
  plainFunction.setObject(new flinta::ASCppFunction(player.get(), HeardCallback, nullptr));
  RegisterOnlineListener(&dispatcher, 3, plainFunction, wrapper.get(), false);
  RegisterOnlineListener(&dispatcher, 3, S("f"), wrapper.get(), false);
  RegisterOnlineListener(nullptr, 3, Method(owner.get(), "no dispatcher"), wrapper.get(), false);
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 1);
  EXPECT_EQ(dispatcher.GetListenerCount(3), 1u);
}

TEST_F(ScriptListenersTest, UnregisterEndsEveryRegistrationOfTheOwnerOnThatDispatcher) {
  OnlineDispatcher dispatcher;
  OnlineDispatcher other;
  flinta::smart_ptr<flinta::ASObject> owner = Plain();
  flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
  RegisterOnlineListener(&dispatcher, 1, Method(owner.get(), "a", B(false)), wrapper.get(), false);
  flinta::ASValue twice = Method(owner.get(), "b", B(false));
  RegisterOnlineListener(&dispatcher, 2, twice, wrapper.get(), false);
  RegisterOnlineListener(&dispatcher, 2, twice, wrapper.get(), false);
  RegisterOnlineListener(&other, 1, Method(owner.get(), "other", B(false)), wrapper.get(), false);
  dispatcher.DispatchEvent(2, 1, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"b(true)", "b(true)"})) << "two registrations of one function";
  // Another function of the same owner ends all three registrations on this dispatcher.
  UnregisterScriptListeners(&dispatcher, Method(owner.get(), "unrelated"));
  log.clear();
  dispatcher.DispatchEvent(1, 1, nullptr);
  dispatcher.DispatchEvent(2, 1, nullptr);
  other.DispatchEvent(1, 1, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"other(true)"}));
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 1);
}

TEST_F(ScriptListenersTest, TheOwnersDeathEndsItsRegistrations) {
  OnlineDispatcher dispatcher;
  flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
  {
    flinta::smart_ptr<flinta::ASObject> owner = Plain();
    RegisterOnlineListener(&dispatcher, 1, Method(owner.get(), "gone", B(false)), wrapper.get(), false);
  }
  Collect();
  dispatcher.DispatchEvent(1, 1, nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(dispatcher.GetListenerCount(1), 0u) << "dropped at the dispatch after it was unregistered";
}

TEST_F(ScriptListenersTest, AWrapperOwningItsDispatcherDisarmsTheOwnersCallbacks) {
  // The wrapper's death goes with its dispatcher's: the owner's callback no longer touches it
  // (ASan) and its handler goes to the release list.
  auto* dispatcher = new OnlineDispatcher();
  flinta::smart_ptr<flinta::ASObject> owner = Rooted("owner");
  {
    flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
    RegisterOnlineListener(dispatcher, 1, Method(owner.get(), "h", B(false)), wrapper.get(), true);
    EXPECT_EQ(CountDestroyCallbacks(wrapper.get()), 1);
  }
  Collect();
  delete dispatcher;
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 1) << "disarmed, still in its array";
  EXPECT_EQ(kovo::online::ReleaseList::Get().GetCount(), 1u);
  Unroot("owner");
  owner = nullptr;
  Collect();
  kovo::online::ReleaseList::Get().Flush();
  // A wrapper that does not own its dispatcher leaves the registration in force.
  OnlineDispatcher borrowed;
  flinta::smart_ptr<flinta::ASObject> listener = Rooted("listener");
  {
    flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
    RegisterOnlineListener(&borrowed, 1, Method(listener.get(), "kept", B(false)), wrapper.get(), false);
  }
  Collect();
  borrowed.DispatchEvent(1, 1, nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"kept(true)"});
  Unroot("listener");
}

TEST_F(ScriptListenersTest, AHandlerFreedDuringItsOwnDispatchWaitsForTheReleaseList) {
  OnlineDispatcher dispatcher;
  flinta::smart_ptr<flinta::ASObject> owner = Plain();
  flinta::smart_ptr<flinta::ASObject> wrapper = Plain();
  RegisterOnlineListener(&dispatcher, 1, Method(owner.get(), "first"), wrapper.get(), false);
  RegisterOnlineListener(&dispatcher, 1, Method(owner.get(), "second"), wrapper.get(), false);
  dispatcher.DispatchEvent(1, 1, nullptr);
  // Both ran although the first one's end queued it while the dispatch went on (ASan: no use after free).
  EXPECT_EQ(log, (std::vector<std::string>{"first(true)", "second(true)"}));
  EXPECT_EQ(kovo::online::ReleaseList::Get().GetCount(), 2u);
}

TEST_F(ScriptListenersTest, OstrumClassesAndTheCrmManagersListeners) {
  flinta::ASClass* action = Class("Online.Ostrum", "CrmAction");
  ASSERT_NE(action, nullptr);
  ASSERT_NE(Class("Online.Ostrum", "OstrumConst"), nullptr);
  const std::pair<const char*, const char*> constants[] = {{"CRM_ACTION_POPUP", "6"},
                                                           {"CRM_ACTION_GIFT", "9"},
                                                           {"CRM_ACTION_LAUNCH_URL", "10"},
                                                           {"CRM_ACTION_LAUNCH_STORE_ITEM", "11"},
                                                           {"CRM_ACTION_LOG_EVENT", "12"}};
  for (const auto& [name, value] : constants) EXPECT_EQ(Member(action, name), value) << name;
  flinta::smart_ptr<flinta::ASObject> newAction = New("Online.Ostrum", "CrmAction");
  EXPECT_EQ(Member(newAction.get(), "CRM_ACTION_LAUNCH_URL"), "missing");
  EXPECT_EQ(Call(newAction.get(), "IsValid"), "false");
  flinta::smart_ptr<flinta::ASObject> owner = Plain();
  EXPECT_EQ(Call(newAction.get(), "RegisterEventListener", {N(6), Method(owner.get(), "nothing")}), "undefined");
  EXPECT_EQ(CountDestroyCallbacks(owner.get()), 0);

  // Two managers over the one CRM manager; the handler hears every event whatever it returns.
  flinta::smart_ptr<flinta::ASObject> first = New("Online.Ostrum", "CrmManager");
  flinta::smart_ptr<flinta::ASObject> second = New("Online.Ostrum", "CrmManager");
  EXPECT_EQ(Call(first.get(), "IsValid"), "true");
  Call(first.get(), "RegisterEventListener", {N(6), Method(owner.get(), "popup")});
  CrmBindingManager& manager = GetCrmBindingManager();
  Json::Value data(Json::objectValue);
  data["id"] = 5;
  manager.DispatchEvent(6, 1, data);
  manager.DispatchEvent(9, 1, data);
  manager.DispatchEvent(6, 0, Json::Value());
  EXPECT_EQ(log, (std::vector<std::string>{"popup(true, {\n\t\"id\" : 5\n})", "popup(false, null)"}));
  // Ended through the other manager object with another function of the owner.
  Call(second.get(), "UnregisterListener", {Method(owner.get(), "another")});
  log.clear();
  manager.DispatchEvent(6, 1, data);
  EXPECT_TRUE(log.empty());
  first = nullptr;
  second = nullptr;
  Collect();
  EXPECT_EQ(&GetCrmBindingManager(), &manager) << "the manager outlives its wrappers";
}

TEST_F(ScriptListenersTest, TriggerPointCutPassesItsArguments) {
  auto& manager = static_cast<CrmBindingOfManager&>(GetCrmBindingManager());
  flinta::smart_ptr<flinta::ASObject> crm = New("Online.Ostrum", "CrmManager");
  flinta::smart_ptr<flinta::ASObject> parameters = New("Online.Json", "Value");
  Call(parameters.get(), "setByStringKey", {S("k"), S("v")});
  struct Row {
    std::vector<flinta::ASValue> arguments;
    const char* name;
    int time;
    const char* json;
  };
  const Row rows[] = {
      {{S("shop"), N(1700000000.9), O(parameters.get())}, "shop", 1700000000, "{\"k\":\"v\"}"},
      {{N(12), N(5), O(parameters.get())}, "", 5, "{\"k\":\"v\"}"},
      {{S("no value"), N(0), N(3)}, "no value", 0, "null"},
      {{S("nothing more")}, "nothing more", 0, "null"},
  };
  for (const Row& row : rows) {
    const int before = manager.GetLastPointCut().count;
    Call(crm.get(), "TriggerPointCut", row.arguments);
    ASSERT_EQ(manager.GetLastPointCut().count, before + 1) << row.name;
    EXPECT_EQ(manager.GetLastPointCut().name, row.name);
    EXPECT_EQ(manager.GetLastPointCut().time, row.time) << row.name;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    EXPECT_EQ(Json::writeString(builder, manager.GetLastPointCut().parameters), row.json) << row.name;
  }
  // On a class object or another class: nothing.
  const int before = manager.GetLastPointCut().count;
  Call(Class("Online.Ostrum", "CrmManager"), "TriggerPointCut", {S("x")});
  EXPECT_EQ(manager.GetLastPointCut().count, before);
}

// The scripts' CrmManager is the online client's campaign manager: a point cut fired by a script
// chooses its campaign there, and the action the manager executes reaches the script's listener.
TEST_F(ScriptListenersTest, ThePointCutReachesTheCampaignManagerAndItsActionTheScript) {
  ostrum::testing::CrmFolder folder;
  ostrum::CrmManager& campaigns = *ostrum::CrmManager::GetInstance();
  campaigns.SetFileAccess(&folder);
  ASSERT_EQ(campaigns.Initialize(ostrum::testing::CrmConfig(
                {ostrum::testing::CrmCampaign("g", "give_object", "\"item\":\"cash\",\"quantity\":250")})),
            0);
  flinta::smart_ptr<flinta::ASObject> crm = New("Online.Ostrum", "CrmManager");
  flinta::smart_ptr<flinta::ASObject> owner = Plain();
  Call(crm.get(), "RegisterEventListener", {N(9), Method(owner.get(), "gift")});
  Call(crm.get(), "TriggerPointCut", {S("elsewhere"), N(0)});
  campaigns.ExecutePendingActions();
  EXPECT_TRUE(log.empty()) << "no campaign at that point cut";
  Call(crm.get(), "TriggerPointCut", {S("finish_mission"), N(0)});
  campaigns.ExecutePendingActions();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("gift(true, {", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("\"campaign_id\" : \"g\""), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("\"quantity\" : 250"), std::string::npos) << log[0];
  campaigns.Shutdown();
  campaigns.SetFileAccess(nullptr);
}

}  // namespace
