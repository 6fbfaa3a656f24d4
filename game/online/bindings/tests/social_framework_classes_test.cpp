// "Online.SocialFramework": its 36 classes in their order and tree, the constants, and the
// dispatcher and Loadable classes over a real social-framework loadable.

#include "game/online/bindings/social_framework_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/script_listeners.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/flinta/as_function.h"
#include "social_framework/loadable.h"
#include "social_framework/sns_manager.h"

namespace {

using namespace online_bindings_test;

// Checks the package as a script sees it, first its class table and constants, then the behaviour
// of its base classes over live native objects. A recording loadable stands behind the wrappers,
// so a script call can be followed through the framework to the step it triggers or fails to
// trigger. Listeners are heard through a vector of event texts, which also shows that a handler is
// dropped after its first event. The manager tests depend on order: the script constructor wraps
// the one existing manager, so the native manager has to be made first.
constexpr const char* kPackage = "Online.SocialFramework";

// A loadable whose own steps are recorded; loads need the framework's service, which no test
// starts, so Load fails as it does offline.
class RecordingLoadable : public socialframework::Loadable {
 public:
  RecordingLoadable() : Loadable(nullptr, "recording") {}
  // The names of the steps the framework really reached, in order. The steps leave the load status
  // alone, so an empty list means that a call was stopped before it got to the object.
  std::vector<std::string> steps;

 protected:
  void DoLoad() override { steps.push_back("load"); }
  void DoUnload() override { steps.push_back("unload"); }
  void DoCancelLoad() override { steps.push_back("cancel"); }
};

class SocialFrameworkClassesTest : public OnlineBindingsTest {
 protected:
  // Gives pointers for the dispatcher and Loadable levels alone, because the object is no real
  // Profile; through this wrapper the tests may call only what those two levels answer. The casts
  // fix each base's address before the type is lost, and the final false leaves the loadable with
  // the test.
  flinta::ASValue Wrap(const char* className, RecordingLoadable* loadable) {
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kPackage, className,
                       {static_cast<OnlineDispatcher*>(loadable), static_cast<socialframework::Loadable*>(loadable)},
                       false);
    return value;
  }
};

// Compares the registered classes with the table entry by entry: each has to exist and to have
// exactly the direct base that the table names.
TEST_F(SocialFrameworkClassesTest, TheClassesComeInTheirOrderAndTree) {
  flinta::ASPackage* package = player->as3Engine().getPackage(flinta::String(kPackage), false);
  ASSERT_NE(package, nullptr);
  int count = 0;
  for (const SocialClassEntry& entry : kSocialFrameworkClasses) {
    flinta::ASClass* cls = Class(kPackage, entry.name);
    ASSERT_NE(cls, nullptr) << entry.name;
    ++count;
    if (entry.base == nullptr) {
      EXPECT_EQ(cls->base(), nullptr) << entry.name;
    } else {
      // Asserted and not just expected, because the next line follows the base pointer.
      ASSERT_NE(cls->base(), nullptr) << entry.name;
      EXPECT_STREQ(cls->base()->name().c_str(), entry.base) << entry.name;
    }
  }
  // The total and the two fixed positions catch a change that the loop cannot see, since the loop
  // takes its expectations from the same table. Index 35 is the last of the 36, so adding or
  // moving a class means updating these lines.
  EXPECT_EQ(count, 36);
  EXPECT_STREQ(kSocialFrameworkClasses[2].name, "User");
  EXPECT_STREQ(kSocialFrameworkClasses[35].name, "LeaderboardEntryHandle");
  // Goes through the whole chain of bases, whereas the loop above compares direct bases.
  EXPECT_TRUE(Class(kPackage, "WallMaravel")->derivesFrom(Class(kPackage, "SimpleEventDispatcher_OnlineEventData")));
}

TEST_F(SocialFrameworkClassesTest, ConstantsOfTheNetworksEventsAndLoads) {
  flinta::ASClass* constants = Class(kPackage, "SocialFrameworkConst");
  const std::pair<const char*, const char*> rows[] = {
      {"CLIENT_SNS_EMPTY", "0"},     {"CLIENT_SNS_FACEBOOK", "4"}, {"CLIENT_SNS_RENREN", "11"},
      {"CLIENT_SNS_TOTAL_SIZE", "16"}, {"PLAYER_LOADED", "1"},     {"SNS_INIT", "15"},
      {"SNS_LOGGED_OUT", "2"},       {"SNS_MESSAGE_SENT", "16"},   {"SNS_AVATAR_URL", "17"},
  };
  for (const auto& [name, value] : rows) EXPECT_EQ(Member(constants, name), value) << name;
  flinta::ASClass* loadable = Class(kPackage, "Loadable");
  const std::pair<const char*, const char*> loads[] = {{"EVENT_LOADED", "0"}, {"EVENT_UNLOADED", "1"},
                                                       {"UNLOADED", "0"},     {"LOADED", "1"},
                                                       {"LOADING", "2"},      {"LOAD_ERROR", "3"}};
  for (const auto& [name, value] : loads) EXPECT_EQ(Member(loadable, name), value) << name;
  EXPECT_EQ(Member(Class(kPackage, "Profile"), "LOADED"), "missing") << "constants stay on their class";
  // Instances do not show the constants either: a script has to read them from the class that
  // declares them.
  EXPECT_EQ(Member(New(kPackage, "Loadable").get(), "LOAD_ERROR"), "missing");
}

TEST_F(SocialFrameworkClassesTest, ObjectsMadeByNewWrapNothing) {
  for (const char* name : {"SimpleEventDispatcher_OnlineEventData", "Loadable", "Profile", "WallMaravel", "Gift"}) {
    flinta::smart_ptr<flinta::ASObject> object = New(kPackage, name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(Call(object.get(), "IsValid"), "false") << name;
  }
  flinta::smart_ptr<flinta::ASObject> profile = New(kPackage, "Profile");
  for (const char* member : {"IsLoaded", "Load", "GetLoadStatus", "CancelLoad"}) {
    // Undefined keeps a wrapper of nothing apart from a real object that has not loaded, whose
    // GetLoadStatus is 0 and whose IsLoaded is false.
    EXPECT_EQ(Call(profile.get(), member), "undefined") << member;
  }
  // Called on the class object itself, which is no wrapper at all; the method gives undefined
  // there too.
  EXPECT_EQ(Call(Class(kPackage, "Loadable"), "GetLoadStatus"), "undefined");
}

// Records the first argument of an event; the vector comes in as userData and has to outlive the
// registered handler.
void Heard(const flinta::FunctionCall& call) {
  static_cast<std::vector<std::string>*>(call.userData)->push_back(Describe(call.arg(0)));
}

TEST_F(SocialFrameworkClassesTest, LoadablesLoadAndTellTheirListeners) {
  RecordingLoadable loadable;
  flinta::ASValue profile = Wrap("Profile", &loadable);
  ASSERT_NE(profile.toObject(), nullptr);
  EXPECT_EQ(Call(profile.toObject(), "IsValid"), "true");
  EXPECT_EQ(Call(profile.toObject(), "GetLoadStatus"), "0");
  std::vector<std::string> heard;
  // Held here for the whole test, since the handler is a method bound to this object.
  flinta::smart_ptr<flinta::ASObject> owner = new flinta::ASObject(player.get());
  flinta::ASValue handler;
  handler.setBoundMethod(new flinta::ASCppFunction(player.get(), Heard, &heard), owner.get());
  Call(profile.toObject(), "RegisterEventListener", {N(0), handler});
  // Without the framework's service the load fails at once, reported as EVENT_LOADED false.
  Call(profile.toObject(), "Load");
  // Checked straight after Load: the failure is reported within the call, so there is no update to
  // wait for.
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  EXPECT_EQ(Call(profile.toObject(), "GetLoadStatus"), "3");
  EXPECT_EQ(Call(profile.toObject(), "IsLoaded"), "false");
  // Not loading: CancelLoad does nothing; loading: it cancels.
  Call(profile.toObject(), "CancelLoad");
  // Empty for two reasons at once: the failed Load never reached DoLoad, and CancelLoad found
  // status 3, which is not LOADING, and left DoCancelLoad alone.
  EXPECT_TRUE(loadable.steps.empty());
  loadable.SetLoadStatus(socialframework::Loadable::LOADING, "");
  Call(profile.toObject(), "CancelLoad");
  EXPECT_EQ(loadable.steps, std::vector<std::string>{"cancel"});
  // The handler was called once: a second failure is not heard.
  loadable.SetLoadStatus(socialframework::Loadable::UNLOADED, "");
  Call(profile.toObject(), "Load");
  EXPECT_EQ(heard.size(), 1u);
  // The base class's wrapper answers Loadable's methods too.
  EXPECT_EQ(Call(Wrap("Loadable", &loadable).toObject(), "GetLoadStatus"), "3");
}

// Two script objects wrap the one native manager, so a listener added through the first can be
// removed through the second.
TEST_F(SocialFrameworkClassesTest, SnsManagersShareTheOneManagersListeners) {
  EXPECT_EQ(Call(New(kPackage, "SNSManager").get(), "IsValid"), "false") << "before the manager is made";
  socialframework::SNSManager manager;
  flinta::smart_ptr<flinta::ASObject> first = New(kPackage, "SNSManager");
  flinta::smart_ptr<flinta::ASObject> second = New(kPackage, "SNSManager");
  EXPECT_EQ(Call(first.get(), "IsValid"), "true");
  std::vector<std::string> heard;
  flinta::smart_ptr<flinta::ASObject> owner = new flinta::ASObject(player.get());
  flinta::ASValue handler;
  handler.setBoundMethod(new flinta::ASCppFunction(player.get(), Heard, &heard), owner.get());
  // Event 5 of network 1 is id 37: a share on a network nobody knows fails there at once.
  Call(first.get(), "RegisterEventListener", {N(5), N(1), handler});
  // Network 99 lies beyond the 16 that CLIENT_SNS_TOTAL_SIZE counts, so the share fails within the
  // call and no real network is contacted.
  Call(first.get(), "Share", {N(99), S("a"), S("b"), S("c"), S("d"), S("e"), N(3), N(2)});
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  // One-shot: registered again, then ended through the other object with another function.
  Call(first.get(), "RegisterEventListener", {N(5), N(1), handler});
  flinta::ASValue other;
  // Another function object over the same Heard, vector and owner. Unregistering with it still
  // ends the first registration, so the match does not depend on the identity of the function
  // object.
  other.setBoundMethod(new flinta::ASCppFunction(player.get(), Heard, &heard), owner.get());
  Call(second.get(), "UnregisterListener", {other});
  Call(second.get(), "Share", {N(99), S("a"), S("b"), S("c"), S("d"), S("e"), N(3), N(2)});
  // Still 1 after the second failing share: the handler was registered again, and without the
  // removal this would be 2.
  EXPECT_EQ(heard.size(), 1u);
  // Destroying the wrappers leaves the manager.
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(socialframework::SNSManager::GetInstance(), &manager);
}

}  // namespace
