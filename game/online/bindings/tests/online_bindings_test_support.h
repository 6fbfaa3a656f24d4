/*
 * Runs native classes of the menus inside a bare player, without a movie, and turns what they
 * answer into text a test can compare. The fixture starts the runtime, makes the player and
 * registers the packages; a test then makes objects with New or Construct and calls them by name,
 * and the results pass through Describe. Describe and DescribeObject call each other to walk
 * nested values. Objects hang on the player, so teardown has a fixed order: pending releases, the
 * player, the releases its end caused, then the runtime.
 */
#pragma once

// A player with the menus' packages registered by the game's own registration, calls of native
// members as a script makes them, and results written as text (objects and arrays in a JSON form
// with members in name order).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/release_list.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace online_bindings_test {

// Declared ahead because DescribeObject and Describe call each other. The default depth stands
// here alone, since C++ allows a default argument to be given once per scope.
inline std::string Describe(const flinta::ASValue& value, int depth = 0);

inline std::string DescribeObject(flinta::ASObject* object, int depth) {
  // Ends the walk for objects that contain themselves. The outermost object has depth 0, so one
  // nested nine levels down is written as "...".
  if (depth > 8) return "...";
  if (object->is(flinta::kClassArray)) {
    auto* array = static_cast<flinta::ASArray*>(object);
    std::string text = "[";
    for (int i = 0; i < array->size(); ++i) {
      flinta::ASValue element;
      array->getAt(i, &element);
      text += (i > 0 ? "," : "") + Describe(element, depth + 1);
    }
    return text + "]";
  }
  std::vector<std::pair<std::string, std::string>> members;
  flinta::array<flinta::ASValue> names;
  object->enumerateMembers(&names);
  for (int i = 0; i < names.size(); ++i) {
    // Copied into a string of its own because the converted name is a temporary, and its c_str()
    // would dangle after this statement.
    const std::string name = names[i].convertToString().c_str();
    flinta::ASValue member;
    object->getMember(flinta::StringI(flinta::String(name.c_str())), &member);
    members.emplace_back(name, Describe(member, depth + 1));
  }
  // Sorting makes the text independent of the order in which members are enumerated, so {b: 1, a:
  // 2} is written {"a":2,"b":1}. Array elements keep their index order.
  std::sort(members.begin(), members.end());
  std::string text = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    // The inner parentheses join the quote to the std::string first; without them two character
    // pointers would be added, which does not compile.
    text += (i > 0 ? "," : "") + ("\"" + members[i].first + "\":") + members[i].second;
  }
  return text + "}";
}

// Text in quotes, numbers with %.9g, booleans, "null", "undefined", objects in a JSON form.
inline std::string Describe(const flinta::ASValue& value, int depth) {
  if (value.isString()) return "\"" + std::string(value.convertToString().c_str()) + "\"";
  if (value.isBool()) return value.toBool() ? "true" : "false";
  if (value.isNumber()) {
    char text[64];
    // Nine significant digits: 0.1 stays 0.1, while 1234567890 becomes 1.23456789e+09.
    std::snprintf(text, sizeof(text), "%.9g", value.toNumber());
    return text;
  }
  // Tested before the object branch because DescribeObject reads its pointer without a check.
  if (value.isNull()) return "null";
  if (value.isObject()) return DescribeObject(value.toObject(), depth);
  return "undefined";
}

class OnlineBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembers whether this call started the runtime, so that TearDown shuts down just what was
    // started here.
    started_ = flinta::initialize(&host_);
    player = new flinta::Player(flinta::playerContext());
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
  }
  void TearDown() override {
    kovo::online::ReleaseList::Get().Flush();
    player = nullptr;
    // The player's end ends the registrations its objects still held.
    kovo::online::ReleaseList::Get().Flush();
    if (started_) flinta::shutdown();
  }
  flinta::ASClass* Class(const char* package, const char* name) { return FindNativeClass(player.get(), package, name); }
  // A new object of the class (bound), held here.
  flinta::smart_ptr<flinta::ASObject> New(const char* package, const char* name) {
    flinta::ASObject* object = NewInstanceOf(player.get(), package, name);
    flinta::smart_ptr<flinta::ASObject> held = object;
    // The new object arrives with a reference that is given back here. held has to take its own
    // first, or the count could reach zero and free the object.
    if (object != nullptr) object->dropRef();
    return held;
  }
  // new of the class with arguments, as a script's new runs it: the object, then its constructor.
  flinta::smart_ptr<flinta::ASObject> Construct(const char* package, const char* name,
                                                const std::vector<flinta::ASValue>& arguments) {
    flinta::smart_ptr<flinta::ASObject> object = New(package, name);
    flinta::ASClass* cls = Class(package, name);
    // A class without a constructor still gives its object, unconstructed, and a failed New gives
    // null, so a test checks the result itself.
    if (object == nullptr || cls == nullptr || cls->constructor() == nullptr) return object;
    flinta::ASEnvironment env(player.get());
    // Pushed from last to first, so the first argument ends on top, at the index passed to
    // call_method. For three arguments the order is 2, 1, 0. Testing before the decrement lets the
    // unsigned index stop at 0 without wrapping.
    for (size_t i = arguments.size(); i-- > 0;) env.push(arguments[i]);
    flinta::ASValue ignored;
    flinta::call_method(&ignored, flinta::ASValue(cls->constructor()), &env, object.get(),
                        static_cast<int>(arguments.size()), env.topIndex(), name);
    // The arguments stay on the stack after the call, so the same number is taken off again.
    env.drop(static_cast<int>(arguments.size()));
    return object;
  }
  // A whole collection: objects only the heap holds go.
  void Collect() {
    player->startCollection();
    player->markRoots();
    player->advanceCollection(flinta::Player::kNoDeadline);
  }
  flinta::ASValue CallValue(flinta::ASObject* object, const char* member, const std::vector<flinta::ASValue>& arguments) {
    flinta::ASEnvironment env(player.get());
    flinta::ASValue result;
    flinta::callMethodByName(&result, &env, object, member, arguments.data(), static_cast<int>(arguments.size()));
    return result;
  }
  // Text comes back in quotes, so the string "1" and the number 1 give different results.
  std::string Call(flinta::ASObject* object, const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    return Describe(CallValue(object, member, arguments));
  }
  std::string Member(flinta::ASObject* object, const char* name) {
    flinta::ASValue value;
    // Written without quotes, so it cannot be mistaken for a member that holds the text "missing",
    // nor for one that is undefined.
    if (!object->getMember(flinta::StringI(flinta::String(name)), &value)) return "missing";
    return Describe(value);
  }

  flinta::smart_ptr<flinta::Player> player;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

// Short makers of script values for argument lists, as in {N(2), S("coins")}.
inline flinta::ASValue S(const char* text) { return flinta::ASValue(text); }
inline flinta::ASValue N(double number) { return flinta::ASValue(number); }
inline flinta::ASValue B(bool value) {
  flinta::ASValue result;
  result.setBool(value);
  return result;
}
inline flinta::ASValue O(flinta::ASObject* object) {
  flinta::ASValue result;
  result.setObject(object);
  return result;
}

}  // namespace online_bindings_test
