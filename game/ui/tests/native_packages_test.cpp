// The native packages every menu's player gets, the callback function objects through which the
// game hears element events, and element handles found by path.

#include "game/ui/native_packages.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game_state.h"
#include "game/ui/flash_callback.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/tests/quiet_ui_links.h"
#include "game/ui/tests/menu_test_support.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace {

using menu_test::EventRecorder;
using menu_test::MenuTest;

class NativePackagesTest : public MenuTest {};

TEST_F(NativePackagesTest, TheFifteenPackagesComeInTheirOrder) {
  // The player is built on the shared context, which exists because the fixture's movie opener
  // initialised the library in its constructor.
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  std::vector<std::string> names;
  // The sink only notes each name and adds nothing to an engine. Comparing the whole list then
  // checks order, count and duplicates at once.
  RegisterNativePackages(player.get(), [&](flinta::ASPackage* package) { names.push_back(package->name().c_str()); });
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kNativePackageOrder), std::end(kNativePackageOrder)));
}

// Has the signature that SetGamePackageFunction takes and builds a new package for whichever
// player is being registered, so two players never share the class object.
flinta::smart_ptr<flinta::ASPackage> CarsWithOneClass(flinta::Player* player) {
  return MakePackage(player, "QF.Cars", {[](flinta::Player* p) { return MakeServiceClass(p, "Garage"); }});
}

TEST_F(NativePackagesTest, TheLibrariesAboveInstallTheirPackagesOfTheGame) {
  EXPECT_FALSE(SetGamePackageFunction("QF.Utils", CarsWithOneClass)) << "only QF.Cars, QF.HUD and QF.Game";
  ASSERT_TRUE(SetGamePackageFunction("QF.Cars", CarsWithOneClass));
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  flinta::AS3Engine& engine = player->as3Engine();
  RegisterNativePackages(player.get(), [&](flinta::ASPackage* package) { engine.addPackage(package); });
  EXPECT_NE(engine.getClass(flinta::String("QF.Cars"), flinta::String("Garage"), false), nullptr);
  // The installed function is kept outside any player, so it is taken back here. Left in place, it
  // would give "Garage" to the players of later tests in the same process.
  ASSERT_TRUE(SetGamePackageFunction("QF.Cars", nullptr));
  flinta::smart_ptr<flinta::Player> later = new flinta::Player(flinta::playerContext());
  RegisterNativePackages(later.get(), [&](flinta::ASPackage* package) { later->as3Engine().addPackage(package); });
  EXPECT_NE(later->as3Engine().getPackage(flinta::String("QF.Cars"), false), nullptr) << "an empty package";
  EXPECT_EQ(later->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("Garage"), false), nullptr);
}

TEST_F(NativePackagesTest, EveryMenusPlayerHasItsOwnPackages) {
  // The file is written as "menu.fws" but asked for as "Menu.swf", so loading also depends on the
  // name being mapped when the movie is opened.
  WriteMovie("menu.fws", {{"btn_ok", 1, 0, 0}});
  FlashMenu first;
  FlashMenu second;
  ASSERT_TRUE(first.Load((folder / "Menu.swf").c_str()));
  ASSERT_TRUE(second.Load((folder / "Menu.swf").c_str()));
  const flinta::String package("QF.Utils");
  const flinta::String name("Settings");
  // Both menus load the same movie, so differing class pointers can only come from each player
  // registering its own natives.
  flinta::ASClass* a = first.GetController()->getPlayer()->as3Engine().getClass(package, name, false);
  flinta::ASClass* b = second.GetController()->getPlayer()->as3Engine().getClass(package, name, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  flinta::ASValue constant;
  ASSERT_TRUE(a->getMember(flinta::StringI(flinta::String("SPEED_COUNTER_MPH")), &constant));
  // The kind is tested apart from the value, because a conversion to a number could also give 1
  // for a boolean or a text.
  EXPECT_EQ(constant.kind(), flinta::ASValue::kNumber) << "enumeration constants are numbers";
  EXPECT_EQ(constant.toNumber(), 1.0);
}

// Counts its deletion.
class CountedCallback : public FlashCallback {
 public:
  // The counter belongs to the caller and is written in the destructor, so it must outlive the
  // callback.
  explicit CountedCallback(int* deleted) : deleted_(deleted) {}
  ~CountedCallback() override { ++*deleted_; }
  void Invoke(const flinta::FunctionCall& call) override { (void)call; }
  // Returning itself makes every instance a different listener object, so one counted callback
  // does not pass for another's replacement.
  const void* BoundObject() const override { return this; }

 private:
  int* deleted_;
};

TEST_F(NativePackagesTest, ACallbackFunctionIsAFunctionThatPrintsItsAddress) {
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  EventRecorder recorder;
  // Declared after the recorder on purpose: the callback keeps a plain pointer to the recorder,
  // and locals are destroyed in reverse order, so the function goes first.
  flinta::smart_ptr<FlashCallbackFunction> function = new FlashCallbackFunction(player.get(), recorder.Callback());
  char expected[64];
  // The address is lower-case hex without padding, so 0x7f10 prints as "<function 0x7f10>". With
  // 16 digits the text takes 29 characters and its terminator, well inside the 64.
  std::snprintf(expected, sizeof(expected), "<function 0x%" PRIxPTR ">", reinterpret_cast<uintptr_t>(function.get()));
  EXPECT_STREQ(function->toString().c_str(), expected);
  EXPECT_STREQ(function->typeOf(), "function");
  for (int id : {static_cast<int>(flinta::kClassHostCallback), static_cast<int>(flinta::kClassObject),
                 static_cast<int>(flinta::kClassFunction), static_cast<int>(flinta::kClassCppFunction)}) {
    EXPECT_TRUE(function->is(id)) << id;
  }
  EXPECT_FALSE(function->is(flinta::kClassCharacter));
  flinta::ASValue call;
  EXPECT_TRUE(function->getMember(flinta::StringI(flinta::String("call")), &call)) << "the function members";
}

// Builds one HUD movie whose clip tree holds a target for each kind of path, and links it as the
// game's HUD so that "HUD:" paths reach it.
class ElementHandleTest : public MenuTest {
 protected:
  class Links : public QuietUiLinks {
   public:
    FlashMenu* GetHudMenu() override { return hud; }
    FlashMenu* hud = nullptr;
  };
  // Offers its menu through FlashMenuState under the main menu's name. The menu pointer is
  // borrowed and stays null until a test sets it.
  class MainMenuState : public EmptyGameState, public FlashMenuState {
   public:
    const char* GetName() const override { return kStateMainMenu; }
    FlashMenu* GetFlashMenu() override { return menu; }
    bool ShouldOpenSplash() override { return false; }
    void SetGotoSectionOnNextEnter(const char*) override {}
    FlashMenu* menu = nullptr;
  };
  class PauseState : public EmptyGameState {
   public:
    const char* GetName() const override { return kStatePause; }
  };

  void SetUp() override {
    // The base goes first, so the fixed window is already the game's video when the HUD loads.
    MenuTest::SetUp();
    WriteMovie("hud.fws", {{"btn_ok", 1, 0, 0}});
    ASSERT_TRUE(hud.Load((folder / "Hud.swf").c_str()));
    links.hud = &hud;
    UiGameLinks::Set(&links);
    auto* root = static_cast<flinta::Sprite*>(hud.GetMovieController()->getRootInstance()->getRootMovie());
    // The clips added under the root take depths 10 to 13, since a clip created at an occupied
    // depth would replace the one there.
    flinta::Sprite* upperBar = root->createEmptyMovieClip(flinta::String("UpperBar.swf"), 10);
    // Despite its name, the field holds the innermost clip, "upper_bar", and not the clip called
    // "root" above it.
    upperBarRoot = upperBar->createEmptyMovieClip(flinta::String("root"), 1)->createEmptyMovieClip(flinta::String("upper_bar"), 1);
    flinta::Sprite* holder = root->createEmptyMovieClip(flinta::String("holder"), 11);
    // "Sub.swf" sits under "holder" and not directly under the root, which is what makes its path
    // need the deeper search.
    subTarget = holder->createEmptyMovieClip(flinta::String("Sub.swf"), 1)->createEmptyMovieClip(flinta::String("target"), 1);
    root->createEmptyMovieClip(flinta::String("Dup.swf"), 12)->createEmptyMovieClip(flinta::String("x"), 1);
    // Two siblings share the name "Dup.swf" and each has an "x". Only the one at depth 13 is kept,
    // as the expected match.
    secondX = root->createEmptyMovieClip(flinta::String("Dup.swf"), 13)->createEmptyMovieClip(flinta::String("x"), 1);
    button = hud.GetController()->findCharacter("btn_ok", nullptr);
  }
  void TearDown() override {
    UiGameLinks::Set(nullptr);
    // The state stack outlives the fixture, and a pushed main menu state points at the HUD member,
    // so the stack is emptied before that member is destroyed.
    GameStateStack::Get().Clear();
    MenuTest::TearDown();
  }

 public:
  // These are public because the test bodies are derived classes, and C++ does not let them form
  // &ElementHandleTest::button for a protected member.
  FlashMenu hud;
  Links links;
  flinta::Character* upperBarRoot = nullptr;
  flinta::Character* subTarget = nullptr;
  flinta::Character* secondX = nullptr;
  flinta::Character* button = nullptr;
};

TEST_F(ElementHandleTest, APathDesignatesTheElementItsPartsLeadTo) {
  struct Case {
    const char* why;
    const char* path;
    flinta::Character* ElementHandleTest::*expected;  // null member: an empty handle
  };
  const Case cases[] = {
      {"a loaded movie's part, then the controller's search", "HUD:Main/UpperBar.swf/root/upper_bar",
       &ElementHandleTest::upperBarRoot},
      {"a '.' part found one level deeper", "HUD:Main/Sub.swf/target", &ElementHandleTest::subTarget},
      {"the last match of a '.' part wins", "HUD:Main/Dup.swf/x", &ElementHandleTest::secondX},
      {"a missing part restarts at the root clip", "HUD:Main/missing/upper_bar", &ElementHandleTest::upperBarRoot},
      {"a plain part", "HUD:Main/btn_ok", &ElementHandleTest::button},
      {"no part after the root component", "HUD:Main", nullptr},
      {"no ':'", "HUD", nullptr},
      {"a '.' part that matches nothing stays empty", "HUD:Main/Nothing.swf", nullptr},
      {"an unknown menu", "Nobody:Main/btn_ok", nullptr},
      {"no tutorial menu yet", "Tutorial:Main/btn_ok", nullptr},
      {"no main menu state", "MainMenu:Main/btn_ok", nullptr},
  };
  for (const Case& c : cases) {
    FlashElementHandle handle(c.path);
    flinta::Character* expected = c.expected != nullptr ? this->*c.expected : nullptr;
    // Without this check, a clip that SetUp failed to find would be null, equal an empty handle's
    // character, and let the case pass untested.
    ASSERT_TRUE(c.expected == nullptr || expected != nullptr) << c.why;
    EXPECT_EQ(handle.Get().getCharacter(), expected) << c.why;
  }
  // The cast names the constructor meant, and a null path gives an empty handle.
  EXPECT_FALSE(FlashElementHandle(static_cast<const char*>(nullptr)).IsValid());
}

TEST_F(ElementHandleTest, TheMainMenuIsReachedOnlyWhileItsStateIsOnTop) {
  auto mainMenu = std::make_shared<MainMenuState>();
  // The HUD movie doubles as the main menu, so the same button is expected through either prefix.
  mainMenu->menu = &hud;
  GameStateStack::Get().Push(mainMenu);
  EXPECT_EQ(FlashElementHandle("MainMenu:Main/btn_ok").Get().getCharacter(), button);
  GameStateStack::Get().Push(std::make_shared<PauseState>());
  // A new handle is built after the push, so this checks the lookup and says nothing of handles
  // made earlier.
  EXPECT_FALSE(FlashElementHandle("MainMenu:Main/btn_ok").IsValid()) << "under the pause state";
}

TEST_F(ElementHandleTest, ListenersOfDifferentObjectsCoexistAndAnObjectReplacesItsOwn) {
  int deleted = 0;
  FlashElementHandle empty("HUD:Main/missing");
  // The callback is handed over even when the call fails: the handle deletes it and returns null,
  // so the caller must not delete it again.
  EXPECT_EQ(empty.AddEventListener(flinta::String("click"), new CountedCallback(&deleted)), nullptr);
  EXPECT_EQ(deleted, 1) << "an empty handle does not keep the callback";

  FlashElementHandle element("HUD:Main/btn_ok");
  ASSERT_TRUE(element.IsValid());
  EventRecorder first;
  EventRecorder second;
  const flinta::String click("click");
  element.AddEventListener(click, first.Callback());
  FlashCallbackFunction* secondFunction = element.AddEventListener(click, second.Callback());
  // Callback() makes a new object each time, yet both are bound to the same recorder. The match is
  // by bound object, so one dispatch gives one "click" and not two.
  element.AddEventListener(click, first.Callback());
  element.Get().dispatchEvent(click, nullptr, 0);
  EXPECT_EQ(first.heard, std::vector<std::string>{"click"}) << "its second listener replaced its first";
  EXPECT_EQ(second.heard, std::vector<std::string>{"click"}) << "another object's listener stays";
  // Removal goes by the function object that adding returned. After the second dispatch the first
  // recorder's count rises from 1 to 2, while the second's stays at 1.
  element.RemoveEventListener(click, secondFunction);
  element.Get().dispatchEvent(click, nullptr, 0);
  EXPECT_EQ(first.heard.size(), 2u);
  EXPECT_EQ(second.heard.size(), 1u);
}

}  // namespace
