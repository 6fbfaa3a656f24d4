// The menu host base: the natives a movie calls reach the host's operations (or answer their
// defaults for a player without a host), the cursor objects, and the cursor-state notification of
// the root clip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/touch_layout_movie.h"
#include "libs/flinta/vistelle_host.h"

namespace flinta {
namespace {

using testing::show;

// A null argument prints as "null", so a recorded line tells a missing argument from an empty
// string.
std::string Text(const char* text) { return text != nullptr ? text : "null"; }

// Records each host call as one line and answers with values that show what it was given.
class RecordingVistelleHost : public VistelleHost {
 public:
  bool playSound(const SoundParams& p) override {
    // std::to_string writes six decimals; the first three characters keep "0.5" of 0.500000, which
    // suits volumes below ten.
    record("playSound " + Text(p.name) + " " + std::to_string(p.volume).substr(0, 3) + " " + std::to_string(p.loop));
    return true;
  }
  bool stopSound(const SoundParams& p) override {
    record("stopSound " + Text(p.name) + " " + std::to_string(p.volume).substr(0, 3) + " " + std::to_string(p.loop));
    return true;
  }
  const char* getString(const char* table, const char* id) override {
    record("getString " + Text(table) + " " + Text(id));
    // The text is kept in a member because the returned pointer must outlive this call; it holds
    // until the next getString.
    answer = "text of " + Text(id);
    // A null id answers null, which the native turns into an empty string, as the row with three
    // arguments expects.
    return id != nullptr ? answer.c_str() : nullptr;
  }
  bool setLanguage(const char* code) override {
    record(std::string("setLanguage ") + code);
    // Accepting a single code gives the tests both outcomes: "de" is taken and announced to the
    // clips, "fr" is refused.
    return std::string(code) == "de";
  }
  int getKeyState(const KeyParams& p) override {
    record("getKeyState " + std::to_string(p.first) + " " + std::to_string(p.second));
    // The sum shows that both arguments arrived: 3 and 4 give 7, and two defaults of 0 give 0.
    return p.first + p.second;
  }
  bool getGameData(const char* name, ASValue* value) override {
    record(std::string("getGameData ") + name + " " + show(*value));
    // The opposite answers here and in setGameData would show one native calling the other's
    // operation.
    return true;
  }
  bool setGameData(const char* name, ASValue* value) override {
    record(std::string("setGameData ") + name + " " + show(*value));
    return false;
  }
  void record(const std::string& line) { calls.push_back(line); }
  std::vector<std::string> calls;
  std::string answer;
};

// RecordClipCall is a plain function without access to the test object, so its lines go to this
// one static list. All tests of the process share it, which is why SetUp empties it.
std::vector<std::string>& ClipCalls() {
  static std::vector<std::string> calls;
  return calls;
}
// Writes the clip's name, a dot, the called name and the shown arguments, such as
// "btn_ok.onChangeLanguage 'de'".
void RecordClipCall(const FunctionCall& call) {
  // The cast is unchecked, so this function may be installed on display characters only; handle
  // takes care of that with its parameter type.
  auto* clip = static_cast<Character*>(call.thisObject);
  std::string line = std::string(clip->getName().c_str()) + "." + call.name;
  for (int i = 0; i < call.argCount; ++i) line += " " + show(call.arg(i));
  ClipCalls().push_back(line);
}

class VistelleHostTest : public testing::MovieTest {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests may rely on a loaded menu
  // with the clips "btn_ok" and "panel".
  void SetUp() override {
    testing::MovieTest::SetUp();
    folder.write("menu.swf", testing::touchLayoutMovie({{"btn_ok", 1, 0, 0}, {"panel", 2, 40, 0}}));
    ASSERT_TRUE(menu.load((folder / "menu.swf").c_str()));
    menu.advance(1);
    // Whatever was recorded by an earlier test or during loading must not count in the coming one.
    ClipCalls().clear();
  }
  void TearDown() override {
    // The menu is a member and would otherwise live on past TearDown; it is unloaded while the
    // base fixture is still set up.
    menu.unload();
    testing::MovieTest::TearDown();
  }
  // Installs the recorder as a member of the clip itself, under the method name the host is
  // expected to call. The clip must exist, as it is not checked for null.
  void handle(Character* clip, const char* method) {
    ASValue function;
    function.setCppFunction(RecordClipCall);
    clip->setMember(StringI(method), function);
  }
  // Takes the native from the builtin object by name and calls it without a this object, so the
  // caller's player is what can lead it to a host. An unknown name fails the test with that name
  // in the message.
  ASValue callNative(Player* caller, const char* name, const std::vector<ASValue>& args) {
    ASValue native;
    EXPECT_TRUE(getBuiltinMember(kBuiltinObject, StringI(name), &native)) << name;
    return testing::callFunction(caller, native, nullptr, args);
  }

  testing::TempFolder folder;
  // Declared after the folder, so it is destroyed before the folder its movie was loaded from.
  RecordingVistelleHost menu;
};

// Runs every native twice: with the menu's player, comparing what the host recorded and what the
// script got back, and with a player that has no host, where the fixed defaults must come back.
TEST_F(VistelleHostTest, GlobalNativesReachTheHostOfTheCallingMovie) {
  using testing::num;
  using testing::str;
  // Both clips get the handler, so the broadcast after an accepted language is seen to reach each
  // of them, in this order.
  handle(menu.findCharacter("btn_ok", nullptr), "onChangeLanguage");
  handle(menu.findCharacter("panel", nullptr), "onChangeLanguage");
  struct Case {
    const char* native;
    std::vector<ASValue> args;
    std::vector<std::string> calls;
    std::string result;
  };
  // The rows fix the argument rules. A missing volume is 1.0 and a missing loop 0, and stopSound
  // ignores the volume it is given. One argument to getString is the id with a null table, two are
  // table and id, and three leave both null. setLanguage with a second argument never reaches the
  // host. getCursorState answers null for 4 and -1, which are outside cursors 0 to 3.
  const std::vector<Case> cases = {
      {"playSound", {str("beep")}, {"playSound beep 1.0 0"}, "true"},
      {"playSound", {str("beep"), num(0.5), ASValue(true)}, {"playSound beep 0.5 1"}, "true"},
      {"playSound", {}, {"playSound null 1.0 0"}, "true"},
      {"stopSound", {str("beep"), num(0.5)}, {"stopSound beep 1.0 0"}, "true"},
      {"getString", {str("menu_title")}, {"getString null menu_title"}, "'text of menu_title'"},
      {"getString", {str("menus"), str("menu_title")}, {"getString menus menu_title"}, "'text of menu_title'"},
      {"getString", {str("a"), str("b"), str("c")}, {"getString null null"}, "''"},
      {"setLanguage", {str("de"), str("x")}, {}, "false"},
      {"setLanguage", {str("fr")}, {"setLanguage fr"}, "false"},
      {"setLanguage", {str("de")}, {"setLanguage de"}, "true"},
      {"getKeyState", {num(3), num(4)}, {"getKeyState 3 4"}, "7"},
      {"getKeyState", {}, {"getKeyState 0 0"}, "0"},
      {"getGameData", {str("coins"), num(5)}, {"getGameData coins 5"}, "true"},
      {"setGameData", {str("coins")}, {"setGameData coins undefined"}, "false"},
      {"getCursorState", {num(4)}, {}, "null"},
      {"getCursorState", {num(-1)}, {}, "null"},
      {"hasMissingGlyphs", {str("not a field")}, {}, "false"},
      {"preloadGlyphs", {}, {}, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.native) + " with " + std::to_string(c.args.size()) + " arguments");
    // Both lists are emptied for each row, so a row is compared with its own calls alone.
    menu.calls.clear();
    ClipCalls().clear();
    EXPECT_EQ(show(callNative(menu.getPlayer(), c.native, c.args)), c.result);
    EXPECT_EQ(menu.calls, c.calls);
    // Clips hear of a language only after the host accepted it: "fr" reaches the host but no clip,
    // and "de" with a second argument reaches neither.
    const bool broadcast = std::string(c.native) == "setLanguage" && c.result == "true";
    EXPECT_EQ(ClipCalls(), broadcast ? (std::vector<std::string>{"btn_ok.onChangeLanguage 'de'",
                                                                 "panel.onChangeLanguage 'de'"})
                                     : std::vector<std::string>{});
  }
  // A player without a host: every native answers its default and reaches no host.
  smart_ptr<Player> orphan(new Player(playerContext()));
  // getCursorState differs here from the table above: undefined without a host, null with a host
  // but no such cursor.
  const std::pair<const char*, std::string> defaults[] = {
      {"playSound", "false"},   {"stopSound", "false"},   {"getString", "''"},        {"setLanguage", "false"},
      {"getKeyState", "0"},     {"getGameData", "false"}, {"setGameData", "false"},   {"getCursorState", "undefined"},
      {"preloadGlyphs", "false"}, {"hasMissingGlyphs", "false"},
  };
  menu.calls.clear();
  for (const auto& [native, result] : defaults) {
    SCOPED_TRACE(native);
    // Each native gets "de", a code the recording host would accept, so a false from setLanguage
    // can't come from a refusal.
    EXPECT_EQ(show(callNative(orphan.get(), native, {str("de")})), result);
  }
  // The menu is still loaded at this point; an empty list shows that the natives go by the calling
  // player and not by some loaded host.
  EXPECT_TRUE(menu.calls.empty());
}

TEST_F(VistelleHostTest, TheHostStartsPlainWithOneCursorAndIsItsOwnListener) {
  EXPECT_EQ(menu.inputFlags(), MovieController::kInputPlainFlash);
  EXPECT_TRUE(menu.getCursor(0)->enabled);
  // Cursors 1 to 3 have to be enabled by the program, as the Haxe menu test does for its second
  // cursor.
  for (int cursor = 1; cursor < 4; ++cursor) EXPECT_FALSE(menu.getCursor(cursor)->enabled) << cursor;
}

TEST_F(VistelleHostTest, CursorObjectsAndTheRootClipHearTheCursorsInStageCoordinates) {
  Root* root = menu.getRootInstance();
  // The host's viewport twice the movie's size: stage points are half the raw ones.
  root->setDisplayViewport(0, 0, root->getWidthPixels() * 2, root->getHeightPixels() * 2, Root::kStretch);
  Character* rootClip = menu.getRoot().getCharacter();
  // RecordClipCall prints this name before the dot, and the expected lines below rely on it.
  rootClip->setName(String("root"));
  handle(rootClip, "onReceiveCursorState");
  // The first call presses and is reported, the second only moves with the button still down and
  // is not, the third releases and is reported. The last two use cursors 4 and -1, which don't
  // exist, and must leave no trace.
  menu.setCursorState(CursorInput{20, 10, true}, 0);
  menu.setCursorState(CursorInput{30, 10, true}, 0);
  menu.setCursorState(CursorInput{30, 12, false}, 0);
  menu.setCursorState(CursorInput{30, 12, true}, 4);
  menu.setCursorState(CursorInput{30, 12, true}, -1);
  EXPECT_EQ(ClipCalls(), (std::vector<std::string>{"root.onReceiveCursorState 0 true",
                                                   "root.onReceiveCursorState 0 false"}))
      << "only changes of the pressed state, only cursors 0 to 3";

  ASObject* object = menu.getCursorObject(0);
  ASSERT_NE(object, nullptr);
  auto member = [&](const char* name) {
    ASValue value;
    object->getMember(StringI(name), &value);
    return show(value);
  };
  // The last valid state was 30, 12 in a viewport of twice the stage size, which gives 15 and 6.
  // The ignored cursors had the same point but were pressed, so "false" below also shows that they
  // changed nothing here.
  EXPECT_EQ(member("x"), "15");
  EXPECT_EQ(member("y"), "6");
  EXPECT_EQ(member("state"), "false");
  // The object fetched earlier is read again without a new lookup: its members must follow the
  // cursor, 40 becoming 20.
  menu.setCursorState(CursorInput{40, 20, true}, 0);
  // Without an argument the native means cursor 0.
  ASValue sameObject = callNative(menu.getPlayer(), "getCursorState", {});
  EXPECT_EQ(sameObject.toObject(), object) << "the same object every time";
  EXPECT_EQ(member("x"), "20");
  EXPECT_EQ(member("state"), "true");
  EXPECT_EQ(menu.getCursorObject(4), nullptr);
  EXPECT_EQ(menu.getCursorObject(-1), nullptr);
  // Cursors don't share an object; cursor 3 is the last valid one.
  EXPECT_NE(menu.getCursorObject(3), object);
}

TEST_F(VistelleHostTest, AnActionScript3MovieHasNoCursorObjectsNorCursorStateCalls) {
  folder.write("menu3.swf", testing::touchLayoutMovie({{"btn_ok", 1, 0, 0}}, true));
  RecordingVistelleHost as3Menu;
  ASSERT_TRUE(as3Menu.load((folder / "menu3.swf").c_str()));
  // The handler is installed although it must not be called: without it an empty list would prove
  // nothing.
  handle(as3Menu.getRoot().getCharacter(), "onReceiveCursorState");
  // The same press of cursor 0 is reported in the test above.
  as3Menu.setCursorState(CursorInput{5, 5, true}, 0);
  EXPECT_TRUE(ClipCalls().empty());
  EXPECT_EQ(as3Menu.getCursorObject(0), nullptr);
  // The player has a host, so the answer is null for a missing object and not the undefined of a
  // player without a host.
  EXPECT_EQ(show(callNative(as3Menu.getPlayer(), "getCursorState", {})), "null");
}

// Haxe classes of "zkuic.extensions" (and one of another package) whose static methods the host
// replaces with its natives when the movie's classes are complete.
constexpr const char* kNativeClasses[][2] = {
    {"zkuic/extensions/Device.hx",
     "package zkuic.extensions;\nclass Device {\n"
     "  public static function getViewportBounds(transformed:Bool = true):flash.geom.Rectangle { return null; }\n"
     "  public static function setGraphicsAntiAliasing(g:Dynamic, on:Bool):Void {}\n}\n"},
    {"zkuic/extensions/Debug.hx",
     "package zkuic.extensions;\nclass Debug {\n"
     "  public static function trace(a:Dynamic, b:Dynamic, c:Dynamic):Void {}\n}\n"},
    {"other/Device.hx",
     "package other;\nclass Device {\n"
     "  public static function getViewportBounds(transformed:Bool = true):flash.geom.Rectangle { return null; }\n}\n"},
    {"Main.hx",
     "import zkuic.extensions.Debug;\nimport zkuic.extensions.Device;\nclass Main {\n  static function main() {\n"
     "    Debug.trace(1, \"two\", 3.5);\n    var bounds = Device.getViewportBounds();\n"
     "    Debug.trace(bounds.width, bounds.height, bounds.x);\n"
     "    Debug.trace(other.Device.getViewportBounds() == null, \"other package\", 0);\n"
     "    for (name in [\"smooth\", \"plain\"]) {\n"
     "      var s = new flash.display.Sprite();\n      s.name = name;\n      flash.Lib.current.addChild(s);\n"
     "      s.graphics.lineStyle(2);\n      s.graphics.lineTo(10, 10);\n"
     "      Device.setGraphicsAntiAliasing(name == \"smooth\" ? s.graphics : s, true);\n    }\n"
     "    Device.setGraphicsAntiAliasing(null, true);\n  }\n}\n"},
};

// Compiles the classes above with haxe and plays the movie. Their own bodies do nothing or return
// null, so each traced line and each changed drawing can only come from the host's natives. The
// class of the same name in the package "other" must keep its own body.
TEST_F(VistelleHostTest, ClassesOfTheExtensionsPackageGetTheHostsNatives) {
  // The compiler is an outside tool; a machine without it skips the test instead of failing.
  if (std::system("command -v haxe >/dev/null 2>&1") != 0) GTEST_SKIP() << "haxe is not installed";
  for (const auto& [file, text] : kNativeClasses) {
    std::filesystem::create_directories(std::filesystem::path(folder / file).parent_path());
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // haxe reads it.
    std::ofstream(folder / file) << text;
  }
  // The folder is single-quoted for the shell, so its path must hold no single quote. The
  // compiler's output goes to haxe.log in that folder.
  const std::string command = "cd '" + folder.path() +
                              "' && haxe -main Main -swf natives.swf -swf-header 960:640:30:000000 > haxe.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "haxe failed";
  RecordingVistelleHost movieHost;
  // Emptied before loading, because the script's traces may come from the load or from an update,
  // and both count.
  host.lines.clear();
  ASSERT_TRUE(movieHost.load((folder / "natives.swf").c_str())) << log();
  // The viewport has the size given in the movie's header, 960 by 640, so the bounds traced by the
  // script come out as the same numbers with x at 0.
  movieHost.setViewport(0, 0, 960, 640, Root::kStretch);
  movieHost.update(34, false);
  movieHost.update(34, false);
  std::string logged;
  for (const auto& line : host.lines) {
    // Other log levels are left out, so warnings of the player can't spoil the comparison.
    if (line.level == HostInterface::kLogMessage) logged += line.text;
  }
  // Each trace joins its three arguments with ", " and ends the line. The "true" comes from the
  // comparison with null in the script: the class of the other package still returns null.
  EXPECT_EQ(logged, "1, two, 3.5\n960, 640, 0\ntrue, other package, 0\n");

  // setGraphicsAntiAliasing reaches the drawing of a Graphics object and ignores anything else.
  Sprite* main = movieHost.getRootInstance()->getRootMovie();
  ASSERT_NE(main, nullptr);
  // The script passes the Graphics object for "smooth" but the sprite itself for "plain", and
  // finally null; only the first may have an effect.
  for (const auto& [name, smooth] : {std::pair{"smooth", true}, std::pair{"plain", false}}) {
    SCOPED_TRACE(name);
    Character* sprite = nullptr;
    for (int i = 0; i < main->numChildren(); ++i) {
      // The sprites are found by the name the script gave them, not by their depth.
      if (std::string(main->getChildAt(i)->getName().c_str()) == name) sprite = main->getChildAt(i);
    }
    ASSERT_NE(sprite, nullptr);
    ASValue graphics;
    ASSERT_TRUE(sprite->getStandardMember(getStandardMember(String("graphics")), &graphics));
    // The class is checked before the static_cast below, which checks nothing itself.
    ASSERT_TRUE(graphics.toObject() && graphics.toObject()->is(kClassGraphics));
    EXPECT_EQ(static_cast<ASGraphics*>(graphics.toObject())->canvas()->drawsLinesAsPolygons(), smooth);
  }
}

// A Haxe menu: "btnPlay" and "btnQuit" listen for mouseDown, mouseUp and click, a container
// holds a "hitzone" over its button, and one has mouseChildren off. Each listener traces the type,
// the target's name, localX and controllerID.
constexpr char kHaxeMenu[] =
    "import flash.display.Sprite;\n"
    "class Main {\n"
    "  static function make(parent:Sprite, name:String, x:Float, y:Float):Sprite {\n"
    "    var s = new Sprite();\n"
    "    s.name = name;\n"
    "    s.x = x;\n"
    "    s.y = y;\n"
    "    s.graphics.beginFill(0xFF0000);\n"
    "    s.graphics.drawRect(0, 0, 100, 40);\n"
    "    s.graphics.endFill();\n"
    "    parent.addChild(s);\n"
    "    return s;\n"
    "  }\n"
    "  static function listen(s:Sprite) {\n"
    "    var show = function(e:Dynamic) {\n"
    "      var type:String = e.type;\n"
    "      var target:String = e.target.name;\n"
    "      var x:Float = e.localX;\n"
    "      var id:Float = e.controllerID;\n"
    "      untyped __global__[\"trace\"](type + \" \" + target + \" \" + x + \" \" + id);\n"
    "    };\n"
    "    s.addEventListener(\"mouseDown\", show);\n"
    "    s.addEventListener(\"mouseUp\", show);\n"
    "    s.addEventListener(\"click\", show);\n"
    "  }\n"
    "  static function main() {\n"
    "    var root = flash.Lib.current;\n"
    "    listen(make(root, \"btnPlay\", 10, 10));\n"
    "    listen(make(root, \"btnQuit\", 10, 100));\n"
    "    var box = make(root, \"box\", 200, 10);\n"
    "    make(box, \"btnInner\", 0, 0);\n"
    "    make(box, \"hitzone\", 0, 0);\n"
    "    listen(box);\n"
    "    var menu = make(root, \"menu\", 200, 100);\n"
    "    make(menu, \"btnChild\", 0, 0);\n"
    "    menu.mouseChildren = false;\n"
    "    listen(menu);\n"
    "    untyped __global__[\"trace\"](\"ready\");\n"
    "  }\n"
    "}\n";

// Taps, a drag across buttons, a release outside and two cursors at once, given in viewport
// coordinates (the 480 x 320 stage stretched over 960 x 640): a Sprite plays no labels, and drag
// and focus events are no MouseEvents, so flags 16 and flags 0 hear the same sequence.
TEST_F(VistelleHostTest, AHaxeMenuHearsTheCursorsMouseEvents) {
  if (std::system("command -v haxe >/dev/null 2>&1") != 0) GTEST_SKIP() << "haxe is not installed";
  std::ofstream(folder / "Main.hx") << kHaxeMenu;
  const std::string command = "cd '" + folder.path() +
                              "' && haxe -main Main -swf haxemenu.swf -swf-version 10 -swf-header 480:320:30:000000 > haxe.log 2>&1";
  // The shell returns haxe's own status, so a compile error stops the test here rather than at a
  // missing movie.
  ASSERT_EQ(std::system(command.c_str()), 0) << "haxe failed";
  // One report of a cursor. The point is in stage pixels, which keeps it comparable with the
  // positions in the script; it is doubled when sent.
  struct Step {
    int cursor;
    float stageX, stageY;
    bool pressed;
  };
  // The sprites are 100 by 40. btnPlay spans y 10 to 50 and btnQuit 100 to 140, so a cursor at 30,
  // 60 is over neither, and 30, 110 is over btnQuit.
  const std::vector<Step> steps = {
      // A tap on btnPlay.
      {0, 30, 20, true}, {0, 30, 20, false},
      // A drag from btnPlay to btnQuit: the release lands on btnQuit, which got no press.
      {0, 30, 20, true}, {0, 30, 60, true}, {0, 30, 110, true}, {0, 30, 110, false},
      // A release outside: only the press reaches btnPlay.
      {0, 30, 20, true}, {0, 400, 300, true}, {0, 400, 300, false},
      // The hitzone over the box's button, and the container with mouseChildren off.
      {0, 230, 20, true}, {0, 230, 20, false}, {0, 230, 110, true}, {0, 230, 110, false},
      // Two cursors at once.
      {0, 30, 20, true}, {1, 40, 110, true}, {1, 40, 110, false}, {0, 30, 20, false},
  };
  // The third field is localX, the stage x less the sprite's: 30 - 10 is 20 on btnPlay, 230 - 200
  // is 30 on box and menu. A click needs press and release by one cursor on one sprite, so the
  // drag ends with a mouseUp on btnQuit and no click, and cursor 1 clicks btnQuit while cursor 0
  // still holds btnPlay.
  const std::vector<std::string> expected = {
      "mouseDown btnPlay 20 0", "mouseUp btnPlay 20 0", "click btnPlay 20 0",
      "mouseDown btnPlay 20 0", "mouseUp btnQuit 20 0",
      "mouseDown btnPlay 20 0",
      "mouseDown box 30 0", "mouseUp box 30 0", "click box 30 0",
      "mouseDown menu 30 0", "mouseUp menu 30 0", "click menu 30 0",
      "mouseDown btnPlay 20 0", "mouseDown btnQuit 30 1", "mouseUp btnQuit 30 1", "click btnQuit 30 1",
      "mouseUp btnPlay 20 0", "click btnPlay 20 0",
  };
  for (const int flags : {16, 0}) {
    SCOPED_TRACE(flags);
    VistelleHost movieHost;
    host.lines.clear();
    ASSERT_TRUE(movieHost.load((folder / "haxemenu.swf").c_str())) << log();
    movieHost.setViewport(0, 0, 960, 640, Root::kStretch);
    movieHost.setInputFlags(flags);
    // Cursor 1 starts disabled, and the last steps need it.
    movieHost.setCursorEnabled(1, true);
    // The script traces "ready" as its last act, so all listeners are in place once it appears;
    // ten updates are the limit for a movie that never gets there.
    for (int frame = 0; frame < 10 && !logged("ready\n"); ++frame) movieHost.update(34, false);
    ASSERT_TRUE(logged("ready\n")) << log();
    // Drops "ready" and the loading messages, so the list holds only what the steps cause.
    host.lines.clear();
    for (const Step& step : steps) {
      // No update runs between the steps: the events have to be dispatched from within
      // setCursorState, in the order of the calls.
      movieHost.setCursorState(CursorInput{step.stageX * 2, step.stageY * 2, step.pressed}, step.cursor);
    }
    std::vector<std::string> heard;
    for (const auto& line : host.lines) {
      // Each trace ends in a line feed, which the expected lines don't have.
      if (line.level == HostInterface::kLogMessage) heard.push_back(line.text.substr(0, line.text.size() - 1));
    }
    EXPECT_EQ(heard, expected) << log();
    movieHost.unload();
  }
}

}  // namespace
}  // namespace flinta
