// The wrapper mechanism: argument conversions, derived objects answering their base's methods,
// wrappers made for results with and without ownership, arrays, the liveness registry behind
// borrowed wrappers, and the Dialog of "Online.Utils" answered once.

#include "game/online/bindings/native_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/app/alert_functor.h"
#include "game/online/bindings/ostrum_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "game/online/online_dialog.h"
#include "libs/flinta/as_function.h"

namespace {

using namespace online_bindings_test;

// Checks how script objects stand for native ones, from the script's side through Call and from
// the native side through NativeObject. Two globals carry results out of plain callbacks:
// Conversions leaves its reading of an argument here, and CountRelease counts in g_released. Both
// are reset before each case, or an earlier result could pass for a new one. Wrappers are garbage
// collected, so tests about ownership first let their references go, then run a whole collection,
// and only then read the counters.
std::string g_converted;

// It has no release function in third place, as this kind is used below only for borrowed objects.
const NativeKind kTestKind = {"Test", nullptr, nullptr, true};
// Owned, yet another holder may free it: checked while owned, released only while it lives.
int g_released = 0;
// It only counts, because the objects handed to it are local ints that must not be deleted.
void CountRelease(void* object) {
  (void)object;
  ++g_released;
}
const NativeKind kSharedKind = {"Shared", nullptr, CountRelease, true, nullptr, true};
// Differs from kSharedKind only in leaving out the last two entries. Without the final true, the
// wrapper counts as the sole owner.
const NativeKind kOwnedKind = {"Owned", nullptr, CountRelease, true};

void Conversions(const flinta::FunctionCall& call) {
  char text[160];
  // One argument is read in five ways. %g keeps six digits, so 4294967297 shows as 4.29497e+09.
  // The temporary behind c_str lives until the end of this call, and snprintf cuts the text at the
  // buffer's size.
  std::snprintf(text, sizeof(text), "%d|%g|%d|\"%s\"|%s", ArgInt(call, 0), ArgNumber(call, 0), ArgBool(call, 0),
                ArgString(call, 0).c_str(), ArgObject(call, 0, &kJsonDispatcherKind) != nullptr ? "object" : "null");
  g_converted = text;
}

class NativeMechanismTest : public OnlineBindingsTest {};

TEST_F(NativeMechanismTest, ArgumentsConvertByTheirExpectedKind) {
  flinta::smart_ptr<flinta::ASObject> holder = new flinta::ASObject(player.get());
  flinta::ASValue method;
  method.setCppFunction(Conversions);
  holder->setMember(flinta::StringI(flinta::String("convert")), method);
  flinta::smart_ptr<flinta::ASObject> manager = New("Online.Ostrum", "CrmManager");
  flinta::smart_ptr<flinta::ASObject> action = New("Online.Ostrum", "CrmAction");
  flinta::smart_ptr<flinta::ASObject> value = New("Online.Json", "Value");
  struct Row {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    const char* converted;  // int | Number | Boolean | String | object of the dispatcher class
  };
  // Worked through: 4294967297 is 2^32 + 1, so its low 32 bits read as 1, and -3.9 loses its
  // fraction to give -3. Of these rows only a real String fills the String column. An object has
  // no number (0 and nan) but is true as a Boolean, and it passes as the dispatcher only if its
  // class derives from it and it wraps something.
  const Row rows[] = {
      {"a number for a String reads the empty text", {N(12.75)}, "12|12.75|1|\"\"|null"},
      {"a negative number truncates toward zero", {N(-3.9)}, "-3|-3.9|1|\"\"|null"},
      {"beyond 32 bits wraps", {N(4294967297.0)}, "1|4.29497e+09|1|\"\"|null"},
      {"missing: undefined", {}, "0|nan|0|\"\"|null"},
      {"undefined", {flinta::ASValue()}, "0|nan|0|\"\"|null"},
      {"NaN", {N(std::nan(""))}, "0|nan|0|\"\"|null"},
      {"a text", {S("42")}, "42|42|1|\"42\"|null"},
      {"the empty text (the player's number conversion gives NaN)", {S("")}, "0|nan|0|\"\"|null"},
      {"a Boolean", {B(true)}, "1|1|1|\"\"|null"},
      {"an object of a class derived from the expected one", {O(manager.get())}, "0|nan|1|\"\"|object"},
      {"an object of the class wrapping nothing", {O(action.get())}, "0|nan|1|\"\"|null"},
      {"an object of another class", {O(value.get())}, "0|nan|1|\"\"|null"},
  };
  for (const Row& row : rows) {
    // If convert were never called, the text of the previous row would still be here and might
    // match.
    g_converted.clear();
    Call(holder.get(), "convert", row.arguments);
    EXPECT_EQ(g_converted, row.converted) << row.why;
  }
}

// The classes' String arguments read any other value as the empty text, never as its conversion
// ("undefined", "5"): an unset script variable names nothing.
TEST_F(NativeMechanismTest, TheClassesStringArgumentsReadOnlyStrings) {
  flinta::smart_ptr<flinta::ASObject> filter = New("Online.GameSpecific", "WordsFilter");
  flinta::smart_ptr<flinta::ASObject> dlc = New("Online.GameSpecific", "DLCManager");
  flinta::smart_ptr<flinta::ASObject> message = Construct("Online.GameSpecific", "GameMessage", {});
  struct Row {
    const char* why;
    flinta::ASObject* object;
    const char* method;
    std::vector<flinta::ASValue> arguments;
    const char* getter;  // read back after the call, or null: the call's own result
    const char* result;
  };
  // The message rows share one object and depend on their order: "Gift" is stored first, so the
  // empty type afterwards proves that undefined overwrote it and was not ignored. For the pack
  // name "Gt" is lowered and prefixed to car_gt; an empty name leaves only the prefix.
  const Row rows[] = {
      {"a text is the text", filter.get(), "ReplaceWords", {S("road"), S("*")}, nullptr, "\"road\""},
      {"a number for the text", filter.get(), "ReplaceWords", {N(5), S("*")}, nullptr, "\"\""},
      {"a pack from a car name", dlc.get(), "GetCarPackName", {S("Gt")}, nullptr, "\"car_gt\""},
      {"undefined for the car", dlc.get(), "GetCarPackName", {flinta::ASValue()}, nullptr, "\"car_\""},
      {"a Boolean for the car", dlc.get(), "GetCarPackName", {B(true)}, nullptr, "\"car_\""},
      {"a message type", message.get(), "SetType", {S("Gift")}, "GetType", "\"Gift\""},
      {"undefined for the type", message.get(), "SetType", {flinta::ASValue()}, "GetType", "\"\""},
      {"a number for the message", message.get(), "SetMessage", {N(12)}, "GetMessage", "\"\""},
  };
  for (const Row& row : rows) {
    // The method runs in each row before the getter is asked, so a setter's row is judged by what
    // it stored and not by its own return value.
    const std::string result = Call(row.object, row.method, row.arguments);
    EXPECT_EQ(row.getter != nullptr ? Call(row.object, row.getter) : result, row.result) << row.why;
  }
}

// A dispatcher that tells its deletion.
class CountedDispatcher : public JsonDispatcher {
 public:
  explicit CountedDispatcher(int* deleted) : deleted_(deleted) {}
  // It counts the end of a local as well as a delete, so a test must read the counter before its
  // own dispatchers leave scope. The counter has to be declared before them to outlive them.
  ~CountedDispatcher() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST_F(NativeMechanismTest, WrappersReleaseOnlyWhatTheyOwn) {
  int deleted = 0;
  CountedDispatcher borrowed(&deleted);
  {
    flinta::ASValue owned;
    // The pointer is cast to JsonDispatcher first because it is later read back as that type; a
    // pointer to the derived class need not have the same address in general. The final true hands
    // the object to the wrapper.
    CreateNativeObject(&owned, player.get(), "Online.Ostrum", "OstrumSimpleEventDispatcher_JsonValue",
                       static_cast<JsonDispatcher*>(new CountedDispatcher(&deleted)), true);
    ASSERT_NE(owned.toObject(), nullptr);
    EXPECT_TRUE(static_cast<NativeObject*>(owned.toObject())->OwnsObject());
    EXPECT_EQ(Call(owned.toObject(), "IsValid"), "true");
    flinta::ASValue lent;
    CreateNativeObject(&lent, player.get(), "Online.Ostrum", "OstrumSimpleEventDispatcher_JsonValue",
                       static_cast<JsonDispatcher*>(&borrowed), false);
    EXPECT_FALSE(static_cast<NativeObject*>(lent.toObject())->OwnsObject());
    flinta::ASValue nothing;
    // Null pointers marked as owned are accepted: the wrapper is made, says it is not valid, and
    // its methods answer undefined.
    CreateNativeObject(&nothing, player.get(), "Online.Ostrum", "CrmAction", std::vector<void*>{nullptr, nullptr},
                       true);
    EXPECT_EQ(Call(nothing.toObject(), "IsValid"), "false");
    EXPECT_EQ(Call(nothing.toObject(), "RegisterEventListener", {N(6), S("f")}), "undefined");
    flinta::ASValue missing;
    CreateNativeObject(&missing, player.get(), "Online.Ostrum", "NoSuchClass", nullptr, false);
    // An unknown class name gives null, where the case above still gave an object.
    EXPECT_TRUE(missing.isNull());
  }
  // The values above have left their scope, so nothing here holds the wrappers any more. Start,
  // mark and advance must run in this order, and having no deadline lets the collection finish in
  // one call.
  player->startCollection();
  player->markRoots();
  player->advanceCollection(flinta::Player::kNoDeadline);
  // The count is 1 because the wrapper deleted its own dispatcher. The borrowed one is still a
  // live local here and adds its own count only when the test ends.
  EXPECT_EQ(deleted, 1) << "only the owned dispatcher";
  // Two CrmManagers over the one manager: their end leaves it.
  CrmBindingManager* manager = &GetCrmBindingManager();
  {
    flinta::smart_ptr<flinta::ASObject> first = New("Online.Ostrum", "CrmManager");
    flinta::smart_ptr<flinta::ASObject> second = New("Online.Ostrum", "CrmManager");
    // Made by script with new, yet not owning: both objects share the one manager, so neither may
    // free it.
    EXPECT_FALSE(static_cast<NativeObject*>(first.get())->OwnsObject());
    EXPECT_EQ(static_cast<NativeObject*>(first.get())->Get(&kCrmManagerKind),
              static_cast<NativeObject*>(second.get())->Get(&kCrmManagerKind));
  }
  player->startCollection();
  player->markRoots();
  player->advanceCollection(flinta::Player::kNoDeadline);
  EXPECT_EQ(&GetCrmBindingManager(), manager);
}

TEST_F(NativeMechanismTest, ArraysOfWrappersAreNeverNull) {
  flinta::ASValue empty;
  CreateNativeArray(&empty, player.get(), "Online.Ostrum", "CrmAction", {});
  // No elements gives an empty array, so a script can loop over the result without testing for
  // null first.
  EXPECT_EQ(Describe(empty), "[]");
  int deleted = 0;
  CountedDispatcher a(&deleted), b(&deleted);
  flinta::ASValue two;
  // Each inner list holds the pointers for one element, and the elements keep the order of the
  // list.
  CreateNativeArray(&two, player.get(), "Online.Ostrum", "OstrumSimpleEventDispatcher_JsonValue",
                    {{static_cast<JsonDispatcher*>(&a)}, {static_cast<JsonDispatcher*>(&b)}});
  ASSERT_NE(two.toObject(), nullptr);
  auto* array = static_cast<flinta::ASArray*>(two.toObject());
  ASSERT_EQ(array->size(), 2);
  flinta::ASValue second;
  array->getAt(1, &second);
  EXPECT_EQ(static_cast<NativeObject*>(second.toObject())->Get(&kJsonDispatcherKind), static_cast<JsonDispatcher*>(&b));
  EXPECT_FALSE(static_cast<NativeObject*>(second.toObject())->OwnsObject()) << "elements are borrowed";
  flinta::ASValue none;
  CreateNativeArray(&none, player.get(), "Online.Ostrum", "NoSuchClass", {});
  // The exception is an unknown class: there are no wrappers to make, and the result is null
  // instead of an empty array.
  EXPECT_TRUE(none.isNull());
}

TEST_F(NativeMechanismTest, BorrowedWrappersOfGoneObjectsWrapNothing) {
  int first = 0;
  // The serial tells this registration from a later one at the same address; an address alone
  // could not.
  const uint64_t serial = ObjectLiveness::Add(&first);
  flinta::smart_ptr<NativeObject> wrapper = new NativeObject(player.get(), &kTestKind);
  // Set without a third argument borrows. The object is registered beforehand, as an address the
  // registry does not know makes the wrapper invalid.
  wrapper->Set(&kTestKind, &first);
  EXPECT_TRUE(wrapper->IsValid());
  EXPECT_TRUE(ObjectLiveness::IsAlive(&first, serial));
  ObjectLiveness::Remove(&first);
  EXPECT_FALSE(wrapper->IsValid()) << "the object went";
  EXPECT_EQ(wrapper->Get(&kTestKind), nullptr);
  // A later object at the same address is not the one the wrapper borrowed.
  ObjectLiveness::Add(&first);
  // The address is registered again, but under a new serial, so the wrapper stays invalid.
  EXPECT_FALSE(wrapper->IsValid());
  // The registry outlives this test, so the address of a local must not stay in it.
  ObjectLiveness::Remove(&first);
  // An untracked address never counts as alive.
  int never = 0;
  wrapper->Set(&kTestKind, &never);
  EXPECT_FALSE(wrapper->IsValid());
}

TEST_F(NativeMechanismTest, OwnedObjectsThatAnotherHolderFreesWrapNothingAndAreNotReleased) {
  const struct {
    const NativeKind* kind;
    bool freedElsewhere;
    bool validAfter;
    // Expected calls to CountRelease: 1 while the wrapper still has something to release, 0 once
    // the other holder has freed the object, since a second release would free it twice.
    int released;
  } kCases[] = {
      {&kSharedKind, false, true, 1},
      {&kSharedKind, true, false, 0},
      // An owned object of an ordinary tracked kind is the wrapper's alone.
      {&kOwnedKind, false, true, 1},
  };
  for (const auto& c : kCases) {
    int object = 0;
    // Registered before Set, so that the wrapper starts out on a live object.
    ObjectLiveness::Add(&object);
    g_released = 0;
    {
      flinta::smart_ptr<NativeObject> wrapper = new NativeObject(player.get(), c.kind);
      wrapper->Set(c.kind, &object, true);
      // Plays the other holder: taking the address out of the registry is how the wrapper learns
      // that the object is gone.
      if (c.freedElsewhere) ObjectLiveness::Remove(&object);
      EXPECT_EQ(wrapper->IsValid(), c.validAfter) << c.kind->name << " " << c.freedElsewhere;
    }
    // The wrapper's last reference went with the inner block; the collection makes sure that its
    // end has been processed before the count is read.
    Collect();
    EXPECT_EQ(g_released, c.released) << c.kind->name << " " << c.freedElsewhere;
    ObjectLiveness::Remove(&object);
  }
}

// The classes that share one table of methods each have the members of their own: the clan
// records' picture getters (setters only on the records the menus fill in) and the two
// leaderboards' range methods (a friends leaderboard loads from the top only).
TEST_F(NativeMechanismTest, SharedMethodTablesGiveEachClassItsOwnMembers) {
  const struct {
    const char* package;
    const char* name;
    const char* member;
    bool present;
  } kCases[] = {
      {"Online.GameClanSpecific", "GameClanInitParams", "GetPaleteId2", true},
      {"Online.GameClanSpecific", "GameClanInitParams", "SetPaleteId2", true},
      {"Online.GameClanSpecific", "GameClanInitParams", "SetScore", true},
      {"Online.GameClanSpecific", "GameClanModifyParams", "SetPanelId", true},
      {"Online.GameClanSpecific", "GameClanModifyParams", "GetFrameId", true},
      {"Online.GameClanSpecific", "GameClan", "GetPaleteId", true},
      {"Online.GameClanSpecific", "GameClan", "SetPaleteId", false},
      {"Online.GameClanSpecific", "GameClanProfile", "GetPanelId", true},
      {"Online.GameClanSpecific", "GameClanProfile", "SetPanelId", false},
      {"Online.SocialFramework", "Leaderboard", "LoadRangeFromTop", true},
      {"Online.SocialFramework", "Leaderboard", "LoadRangeAroundPlayer", true},
      {"Online.SocialFramework", "Leaderboard", "GetSaveStatus", true},
      {"Online.SocialFramework", "FriendsLeaderboard", "LoadRangeFromTop", true},
      {"Online.SocialFramework", "FriendsLeaderboard", "ReleaseRange", true},
      {"Online.SocialFramework", "FriendsLeaderboard", "LoadRangeAroundPlayer", false},
      {"Online.SocialFramework", "FriendsLeaderboard", "LoadNextRange", false},
  };
  for (const auto& c : kCases) {
    flinta::smart_ptr<flinta::ASObject> object = New(c.package, c.name);
    ASSERT_NE(object, nullptr) << c.name;
    // A member counts as present only if its text is neither "missing" nor "undefined", so one
    // that exists without a value is treated as absent too.
    EXPECT_EQ(Member(object.get(), c.member) != "missing" && Member(object.get(), c.member) != "undefined", c.present)
        << c.name << "." << c.member;
  }
}

class CountingFunctor : public AlertFunctor {
 public:
  explicit CountingFunctor(int* count) : count_(count) {}
  void Invoke() override { ++*count_; }

 private:
  int* count_;
};

TEST_F(NativeMechanismTest, DialogsAnswerOnce) {
  // The caller gets a raw pointer and gives its reference back with dropRef when done. The smart
  // pointers used elsewhere in these tests do that by themselves.
  OnlineDialog* dialog = NewOnlineDialog(player.get());
  ASSERT_NE(dialog, nullptr);
  int ok = 0, cancel = 0;
  CountingFunctor onOk(&ok), onCancel(&cancel);
  dialog->SetMessage("Merge?");
  // Button 0 is what GetOk and OnOk refer to, button 1 is Cancel. The third button is never set
  // here, so GetOther answers the empty text. The functors are locals that outlive the dialog
  // calls.
  dialog->SetButton(0, "Yes", &onOk);
  dialog->SetButton(1, "No", &onCancel);
  const std::pair<const char*, const char*> texts[] = {
      {"GetMessage", "\"Merge?\""}, {"GetOk", "\"Yes\""}, {"GetCancel", "\"No\""}, {"GetOther", "\"\""}};
  for (const auto& [member, text] : texts) EXPECT_EQ(Call(dialog, member), text) << member;
  Call(dialog, "OnOk");
  Call(dialog, "OnOk");
  Call(dialog, "OnCancel");
  EXPECT_EQ(ok, 1) << "a double tap runs the action once";
  EXPECT_EQ(cancel, 0) << "the first answer wins";
  EXPECT_TRUE(dialog->IsAnswered());
  dialog->dropRef();
  // An alert: OnCancel and OnOther do nothing, and do not answer it.
  OnlineDialog* alert = NewOnlineDialog(player.get());
  // Reuses onOk, so the count carries on from the first dialog and goes from 1 to 2.
  alert->SetButton(0, "OK", &onOk);
  Call(alert, "OnCancel");
  Call(alert, "OnOther");
  Call(alert, "OnOk");
  // Had OnCancel or OnOther counted as the answer, the following OnOk would have done nothing and
  // the count would still be 1.
  EXPECT_EQ(ok, 2);
  alert->dropRef();
  // Made by new: empty texts, nothing runs; on the class object nothing at all.
  flinta::smart_ptr<flinta::ASObject> made = New("Online.Utils", "Dialog");
  EXPECT_EQ(Call(made.get(), "GetOk"), "\"\"");
  EXPECT_EQ(Call(made.get(), "OnOk"), "undefined");
  // The class object wraps no dialog, so even a getter answers undefined, while an instance made
  // by new has empty texts.
  EXPECT_EQ(Call(Class("Online.Utils", "Dialog"), "GetMessage"), "undefined");
}

}  // namespace
