/*
 * Exercises the lookup tables that the runtime fills in initialize and empties in shutdown:
 * standard member names with their ids, native functions found by name on objects, and event
 * names. Natives are called through a FunctionCall that carries a result slot, a this object and a
 * window on the environment's stack, and a recording callback leaves what it saw in lastCall() for
 * the test to compare. The tables are reached without a player, so a test that shuts the runtime
 * down initializes it again before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

using testing::lastCall;
using testing::makeNative;
using testing::recordingNative;
using testing::RuntimeTest;

// The table of names and ids, kept here as data of its own.
struct NameId {
  const char* name;
  int id;
};
// Several spellings may share one id: _rotation, _zrotation, rotation and rotationZ each give 10.
// Matching is case-sensitive, so an entry must be spelt exactly as scripts write it.
const NameId kStandardNames[] = {
      {"_x", 0},
      {"x", 0},
      {"_y", 1},
      {"y", 1},
      {"_xscale", 2},
      {"scaleX", 2},
      {"_yscale", 3},
      {"scaleY", 3},
      {"_currentframe", 4},
      {"currentFrame", 4},
      {"_totalframes", 5},
      {"totalFrames", 5},
      {"_alpha", 6},
      {"alpha", 6},
      {"_visible", 7},
      {"visible", 7},
      {"_width", 8},
      {"width", 8},
      {"_height", 9},
      {"height", 9},
      {"_rotation", 10},
      {"_zrotation", 10},
      {"rotation", 10},
      {"rotationZ", 10},
      {"_target", 11},
      {"_framesloaded", 12},
      {"_name", 13},
      {"name", 13},
      {"_droptarget", 14},
      {"_url", 15},
      {"url", 15},
      {"_highquality", 16},
      {"_focusrect", 17},
      {"_soundbuftime", 18},
      {"_xmouse", 19},
      {"mouseX", 19},
      {"_ymouse", 20},
      {"mouseY", 20},
      {"_parent", 21},
      {"parent", 21},
      {"text", 22},
      {"htmlText", 23},
      {"textWidth", 24},
      {"textHeight", 25},
      {"textColor", 26},
      {"border", 27},
      {"multiline", 28},
      {"wordWrap", 29},
      {"leading", 30},
      {"type", 31},
      {"backgroundColor", 32},
      {"_this", 33},
      {"this", 34},
      {"_root", 35},
      {"root", 35},
      {".", 36},
      {"..", 37},
      {"_level0", 38},
      {"_global", 39},
      {"stage", 40},
      {"enabled", 41},
      {"transform", 42},
      {"matrix", 43},
      {"concatenatedMatrix", 44},
      {"colorTransform", 45},
      {"concatenatedColorTransform", 46},
      {"length", 47},
      {"prototype", 48},
      {"graphics", 49},
      {"filters", 50},
      {"blurX", 51},
      {"blurY", 52},
      {"currentLabel", 53},
      {"currentLabels", 54},
      {"currentFrameLabel", 55},
      {"styleSheet", 56},
      {"maxChars", 57},
      {"displayAsPassword", 58},
      {"restrict", 59},
      {"numLines", 60},
      {"numChildren", 61},
      {"mouseEnabled", 62},
      {"mouseChildren", 63},
      {"stageWidth", 64},
      {"stageHeight", 65},
      {"scaleMode", 66},
      {"align", 67},
      {"left", 68},
      {"right", 69},
      {"top", 70},
      {"bottom", 71},
      {"target", 72},
      {"currentTarget", 73},
      {"eventPhase", 74},
      {"buttonDown", 75},
      {"localX", 76},
      {"localY", 77},
      {"stageX", 78},
      {"stageY", 79},
      {"componentX", 80},
      {"componentY", 81},
      {"mapBitmap", 82},
      {"mapPoint", 83},
      {"bitmapData", 84},
      {"contentLoaderInfo", 85},
      {"content", 86},
      {"parameters", 87},
      {"loaderInfo", 88},
      {"loader", 89},
      {"frame", 90},
      {"message", 91},
      {"charCode", 92},
      {"keyCode", 93},
      {"altKey", 94},
      {"ctrlKey", 95},
      {"shiftKey", 96},
      {"mask", 97},
      {"cacheAsBitmap", 98},
      {"relatedObject", 99},
      {"focus", 100},
      {"matrix3D", 101},
      {"angle", 102},
      {"distance", 103},
      {"inner", 104},
      {"strength", 105},
      {"_z", 106},
      {"z", 106},
      {"scaleZ", 107},
      {"_xrotation", 108},
      {"rotationX", 108},
      {"_yrotation", 109},
      {"rotationY", 109},
      {"_fov", 110},
      {"_cameraDistanceSort", 111},
      {"_reflectionDistance", 112},
      {"_reflectionAlpha", 113},
      {"mapScaleX", 114},
      {"mapScaleY", 115},
      {"controllerID", 116}
};

class StandardMembers : public RuntimeTest {};

TEST_F(StandardMembers, EveryNameMapsToItsIdAndOtherSpellingsToNone) {
  EXPECT_EQ(sizeof(kStandardNames) / sizeof(kStandardNames[0]), 139u);
  // The loop below visits just the names listed here, so it cannot notice a name added to the
  // runtime's table alone. The equal counts catch that.
  EXPECT_EQ(standardMemberCount(), 139);
  for (const NameId& entry : kStandardNames) {
    EXPECT_EQ(getStandardMember(String(entry.name)), entry.id) << entry.name;
    std::string upper = entry.name;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Names without letters, "." and "..", equal their upper-case form and are left out of this
    // check.
    if (upper != entry.name && getStandardMember(String(upper.c_str())) != -1) {
      // Only a name whose upper-case form is itself a standard member may answer.
      bool listed = false;
      for (const NameId& other : kStandardNames) listed = listed || upper == other.name;
      EXPECT_TRUE(listed) << upper;
    }
    // One trailing space must turn a hit into a miss: "_x" gives 0 but "_x " gives -1, so the
    // lookup neither trims nor accepts a matching prefix.
    EXPECT_EQ(getStandardMember(String((std::string(entry.name) + " ").c_str())), -1) << entry.name;
  }
  EXPECT_EQ(getStandardMember(String("_X")), -1);
  EXPECT_EQ(getStandardMember(String("")), -1);
}

TEST_F(StandardMembers, ScaleFactorAndShutdownClear) {
  EXPECT_EQ(standardScaleFactor(false), 100.0);
  EXPECT_EQ(standardScaleFactor(true), 1.0);
  shutdown();
  // The lookup may still be called after shutdown and answers -1, which cannot be confused with
  // the valid id 0.
  EXPECT_EQ(getStandardMember(String("_x")), -1);
  EXPECT_EQ(standardMemberCount(), 0);
  // A second initialize with the same host must fill the table again, as the lookup of _x shows.
  ASSERT_TRUE(initialize(&host));
  EXPECT_EQ(getStandardMember(String("_x")), 0);
}

class BuiltinTables : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The player is created after the base set-up and released before the base teardown. Objects
    // that a test holds in local variables are gone by then, since the test body ends before
    // TearDown runs.
    player = new Player(playerContext());
  }
  void TearDown() override {
    player = nullptr;
    RuntimeTest::TearDown();
  }
  smart_ptr<Player> player;
};

// Leaves a marker string in the result, so the caller can tell which of two natives registered
// under one name has run.
void secondNative(const FunctionCall& call) { call.result->setString("second"); }

TEST_F(BuiltinTables, RegisteredNativeIsFoundFromAnyObjectAndReplaced) {
  ASSERT_TRUE(registerNativeFunction("getString", recordingNative));
  smart_ptr<ASObject> a = new ASObject(player.get());
  // This object has no player, which shows that the lookup of a registered native does not depend
  // on one.
  smart_ptr<ASObject> b = new ASObject(nullptr);
  ASValue found;
  EXPECT_TRUE(a->getMember(StringI("GETSTRING"), &found));
  ASSERT_TRUE(found.isFunction());
  EXPECT_TRUE(b->getMember(StringI("getString"), &found));
  EXPECT_TRUE(player->getGlobal()->getMember(StringI("getString"), &found));
  ASSERT_TRUE(registerNativeFunction("getString", secondNative));
  // The member is fetched again because the value in found was read before the second
  // registration.
  EXPECT_TRUE(a->getMember(StringI("getString"), &found));
  ASValue result;
  ASEnvironment env(player.get());
  found.toFunction()->call(FunctionCall(&result, a.get(), &env, 0, env.topIndex()));
  EXPECT_STREQ(result.toCStr(), "second") << "the last registration wins";
  // A null name is refused with false instead of being registered.
  EXPECT_FALSE(registerNativeFunction(nullptr, secondNative));
}

TEST_F(BuiltinTables, StringLengthIsFoundIgnoringCase) {
  // The two escaped bytes are the UTF-8 form of one accented letter, so the text has 6 bytes but 5
  // characters. The second escape ends by itself, as l is not a hexadecimal digit.
  ASValue text("h\xc3\xa9llo");
  ASValue length;
  ASSERT_TRUE(text.getMember(StringI("LENGTH"), &length));
  EXPECT_EQ(length.toNumber(), 5) << "characters, not bytes";
  EXPECT_FALSE(ASValue(1.0).getMember(StringI("length"), &length));
  EXPECT_FALSE(ASValue().getMember(StringI("length"), &length));
}

TEST_F(BuiltinTables, CallOfNativeFunctions) {
  // The address of the record is passed as the user value, so the callback can be checked to
  // receive exactly this pointer.
  smart_ptr<ASObject> native = makeNative(player.get(), recordingNative, &lastCall());
  smart_ptr<ASObject> self = new ASObject(player.get());
  ASValue call;
  ASSERT_TRUE(native->getMember(StringI("call"), &call));
  ASSERT_TRUE(call.isFunction());

  struct Case {
    const char* why;
    std::vector<ASValue> args;
    int calls;
    ASObject* expectedThis;
    // -1 is the argument count of a fresh record and so stands for a callback that never ran,
    // while 0 means it ran without arguments.
    int expectedArgs;
  } cases[] = {
      {"one argument: it is this, no arguments", {ASValue(self.get())}, 1, self.get(), 0},
      {"a non-object first argument gives no this", {ASValue(3.0), ASValue("x")}, 1, nullptr, 1},
      {"no arguments: nothing happens", {}, 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    // Resetting the record keeps one case from seeing the calls of the case before it. Its address
    // stays the same, so the user value held by the native remains valid.
    lastCall() = {};
    ASEnvironment env(player.get());
    // Arguments are pushed last first, which leaves the first one on top, where topIndex() points.
    // For {3.0, "x"} the "x" goes in first and 3.0 ends on top. The cast to int comes before the
    // subtraction, so an empty list starts at -1 and the loop is skipped.
    for (int i = static_cast<int>(c.args.size()) - 1; i >= 0; --i) env.push(c.args[i]);
    ASValue result;
    // The native itself is the this object of call, and the first stack argument becomes this for
    // the native. With two arguments the callback therefore sees one.
    call.toFunction()->call(
        FunctionCall(&result, native.get(), &env, static_cast<int>(c.args.size()), env.topIndex(), "call"));
    EXPECT_EQ(lastCall().calls, c.calls) << c.why;
    EXPECT_EQ(lastCall().thisObject, c.expectedThis) << c.why;
    EXPECT_EQ(lastCall().argCount, c.expectedArgs) << c.why;
    if (c.calls) {
      EXPECT_EQ(lastCall().userData, &lastCall()) << "the user value reaches the callback";
      EXPECT_EQ(result.toNumber(), c.expectedArgs) << "the result slot is the caller's";
    }
  }
  // The second case expects one argument to arrive, which proves that the first was taken off only
  // if two were passed.
  ASSERT_EQ(cases[1].args.size(), 2u);
}

TEST_F(BuiltinTables, ScriptFunctionsKeepTheirBufferAndDoNothing) {
  smart_ptr_counted_buffer buffer = smart_ptr_counted_buffer::create();
  array<WithStackEntry> with;
  smart_ptr<ASObject> target = new ASObject(player.get());
  // The entry pairs an object with the number 12; the function must take over the whole list, not
  // just the buffer.
  with.push_back(WithStackEntry{target, 12});
  smart_ptr<ASScriptFunction> script = new ASScriptFunction(player.get(), buffer, 4, with);
  EXPECT_EQ(script->actions().get(), buffer.get());
  EXPECT_EQ(script->withStack().size(), 1);
  EXPECT_EQ(script->startOffset(), 4);
  EXPECT_EQ(script->length(), 0);
  EXPECT_EQ(script->registerPreload, 255);
  ASValue result;
  ASEnvironment env(player.get());
  // A direct call with no this object and no arguments must leave the result undefined.
  script->call(FunctionCall(&result, nullptr, &env, 0, env.topIndex()));
  EXPECT_TRUE(result.isUndefined());
  ASValue call;
  ASSERT_TRUE(script->getMember(StringI("call"), &call));
  env.push(ASValue(target.get()));
  call.toFunction()->call(FunctionCall(&result, script.get(), &env, 1, env.topIndex(), "call"));
  EXPECT_TRUE(result.isUndefined()) << "call of script functions does nothing";
}

TEST_F(BuiltinTables, EventNames) {
  EXPECT_STREQ(eventFunctionName(3).c_str(), "onRelease_Outside");
  EXPECT_STREQ(eventFunctionName(21).c_str(), "onKillFocus");
  EXPECT_STREQ(eventFunctionName(26).c_str(), "onLoadStart");
  // 26 is the highest id checked that has a name. The ids just past it and below zero must give an
  // empty string, not read outside the table.
  EXPECT_STREQ(eventFunctionName(27).c_str(), "");
  EXPECT_STREQ(eventFunctionName(-1).c_str(), "");
}

TEST_F(BuiltinTables, ShutdownClearsEveryTableAndTheGlobalStrings) {
  registerNativeFunction("hostFunction", recordingNative);
  // Without a player, the member name set below is counted in the global string cache, which is
  // why its size becomes 1.
  smart_ptr<ASObject> orphan = new ASObject(nullptr);
  orphan->setMember(StringI("name"), ASValue(1.0));
  EXPECT_EQ(globalStringCache().size(), 1);
  // The object and the player are released before shutdown, so neither outlives the tables and the
  // string cache.
  orphan = nullptr;
  player = nullptr;
  shutdown();
  for (int table = 0; table < kBuiltinTableCount; ++table) EXPECT_EQ(builtinTableSize(table), 0) << table;
  EXPECT_STREQ(eventFunctionName(3).c_str(), "");
  EXPECT_EQ(globalStringCache().size(), 0) << "a fresh cache";
  ASSERT_TRUE(initialize(&host));
  ASValue found;
  // Initializing again restores the runtime's own entries, such as call, but not what a host had
  // registered. A host must register its functions anew after each shutdown.
  EXPECT_FALSE(getBuiltinMember(kBuiltinObject, StringI("hostFunction"), &found));
  EXPECT_TRUE(getBuiltinMember(kBuiltinCppFunction, StringI("call"), &found));
}

}  // namespace
}  // namespace flinta
