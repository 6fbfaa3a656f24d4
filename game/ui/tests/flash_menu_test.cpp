// The menu host: the movie's file name, the opening with its retries, the movie played through the
// player with the screen-size events, touches on the four cursors with the answer to the game, the
// input reset, language events and the live set.

#include "game/ui/flash_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game_hooks.h"
#include "game/app/input_map.h"
#include "game/app/standard_game_hooks.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/tests/menu_test_support.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/character.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

using menu_test::EventRecorder;
using menu_test::MenuTest;

TEST(FlashMenuNameTest, TheMovieFileIsTheFwsFileWithALowerCaseFilePart) {
  struct Case {
    const char* why;
    const char* name;
    const char* file;
  };
  // Lower-casing and the change of extension are separate rules. "A.swf" has five characters, so
  // its last four are replaced to give "A.fws". "Main" has four and is kept whole. "a/BC" also has
  // four and keeps its ending, but its part after the '/' still turns into "bc". Null gives an
  // empty name, as an empty string does.
  const Case cases[] = {
      {"only the part from the last '/' is lower-cased", "data/UI/Menus/Main.swf", "data/UI/Menus/main.fws"},
      {"a name without a folder keeps its case", "Main.swf", "Main.fws"},
      {"five characters take the extension", "A.swf", "A.fws"},
      {"four characters stay", "Main", "Main"},
      {"four characters stay, a folder lower-cased", "a/BC", "a/bc"},
      {"empty", "", ""},
      {"null", nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FlashMenu::MovieFileName(c.name), c.file) << c.why;

  // The menus are never handed this opener, yet its paths fill up: it has to exist before the
  // first Load and stay until the last one.
  flinta_test::RecordingMovieOpener opener;
  const char* requests[] = {"data/UI/Menus/Main.swf", "", nullptr};
  for (const char* request : requests) {
    FlashMenu menu;
    // Null is tested before the first character is read. Of the three requests just the first
    // should load, which is why the opener ends with a single path.
    EXPECT_EQ(menu.Load(request), request != nullptr && *request != '\0');
  }
  EXPECT_EQ(opener.paths, std::vector<std::string>{"data/UI/Menus/main.fws"}) << "an empty name opens nothing";
}

TEST(FlashMenuOpenTest, AMovieThatNeverOpensIsGivenUpAfterThreeTries) {
  flinta_test::RecordingMovieOpener opener;
  // Every opening fails from here on, so Load runs through its kOpenAttempts tries and then
  // returns false.
  opener.refuse = true;
  FlashMenu menu;
  EXPECT_FALSE(menu.Load("menus/Missing.swf"));
  EXPECT_EQ(opener.paths.size(), static_cast<size_t>(FlashMenu::kOpenAttempts));
  EXPECT_FALSE(menu.HasMovie());
  // A menu without a movie must still bear the calls its owner makes every frame. Each of them
  // runs here with no controller behind it, and Input answers 0, the same answer as for a touch
  // that nobody took.
  menu.Update(16);
  menu.Render();
  EXPECT_EQ(menu.Input(InputActionEvent()), 0);
  menu.ReleaseCursors();
}

TEST(FlashMenuOpenTest, ARecordingMovieIsAdvancedDrawnAndGivenTheActiveTouches) {
  flinta_test::RecordingMovieOpener opener;
  FlashMenu menu;
  ASSERT_TRUE(menu.Load("menus/Hud.swf"));
  // The menu keeps the very object the opener made, so the counters read through opener.last below
  // are those of the menu's movie.
  ASSERT_EQ(menu.GetController(), opener.last);
  menu.Update(16);
  menu.Render();
  EXPECT_EQ(opener.last->advanced, 1);
  EXPECT_EQ(opener.last->rendered, 1);
  // The slots are filled sparsely and out of order. Slots 1 and 3 have both an id and a phase;
  // slot 5 has the free id -1 and slot 6 has no phase. That leaves 2 touches for the movie,
  // whatever their position in the set.
  TouchSet touches;
  touches.slots[3] = TouchSlot{7, kTouchMoved};
  touches.slots[3].curX = 4.0f;
  touches.slots[1] = TouchSlot{2, kTouchBegan};
  touches.slots[5] = TouchSlot{-1, kTouchBegan};  // a free slot
  touches.slots[6] = TouchSlot{9, kTouchNone};    // no phase
  InputActionEvent event;
  // The event holds a pointer to the set, not a copy, so the set must live until the last Input
  // call.
  event.touches = &touches;
  EXPECT_EQ(menu.Input(event), 1);
  // The answer follows the movie's own. A movie that declines the input is still given it, so two
  // inputs are recorded although the second call answers 0.
  opener.last->takesInput = false;
  EXPECT_EQ(menu.Input(event), 0);
  ASSERT_EQ(opener.last->inputs.size(), 2u);
  const flinta::MovieInputEvent& input = opener.last->inputs[0];
  EXPECT_TRUE(input.touchSet);
  EXPECT_EQ(input.touchCount, 2) << "free slots and slots without a phase are not touches";
}

// Fixture for tests that need a real player behind the menu. The movie is written to the test's
// folder first and then loaded through the normal path, so that hit tests, cursors and script
// events are the player's own.
class FlashMenuPlayerTest : public MenuTest {
 protected:
  // The menu over a movie with a button, a "menu_" button and a plain clip.
  void LoadButtons(FlashMenu& menu) {
    // The file is written in lower case and asked for as "Buttons.swf", so loading it also passes
    // through the name rule. The buttons lie 40 apart in x: a touch at (5, 5) lands on btn_ok and
    // one at (45, 5) on menu_ok. The ASSERT macros below leave this function early, which is why
    // it returns void.
    WriteMovie("buttons.fws", {{"btn_ok", 1, 0, 0}, {"menu_ok", 2, 40, 0}, {"panel", 3, 80, 0}});
    ASSERT_TRUE(menu.Load((folder / "Buttons.swf").c_str()));
    ASSERT_NE(menu.GetMovieController(), nullptr);
  }
  // Builds an event with at most one touch, in slot 0. kTouchNone gives the slot the id -1, which
  // marks it free, so the event then carries no touch. The returned event points into the caller's
  // set, which is therefore passed by reference and must outlive the event.
  static InputActionEvent TouchEvent(TouchSet& touches, int phase, float x, float y) {
    touches.slots[0] = TouchSlot{phase == kTouchNone ? -1 : 1, phase};
    touches.slots[0].curX = x;
    touches.slots[0].curY = y;
    InputActionEvent event;
    event.touches = &touches;
    return event;
  }
};

TEST_F(FlashMenuPlayerTest, TheMovieIsOpenedAsAMenuMovieWithThePackages) {
  FlashMenu menu;
  LoadButtons(menu);
  EXPECT_EQ(opener.paths, std::vector<std::string>{folder / "buttons.fws"});
  // The cast proves the type: a plain movie of the player would give null here. The checks after
  // it follow the link both ways, from the movie to its menu and from the player back to the same
  // menu.
  auto* movie = dynamic_cast<FlashMenuMovie*>(menu.GetController());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetMenu(), &menu);
  flinta::Player* player = movie->getPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(FlashMenu::OfPlayer(player), &menu);
  // Both lookups go through the player's own script engine, so they show that the packages were
  // registered for this player by the time Load returned.
  EXPECT_NE(player->as3Engine().getClass(flinta::String("QF.Utils"), flinta::String("StringUtils"), false), nullptr);
  EXPECT_NE(player->as3Engine().getPackage(flinta::String("Online.GameStorageSpecific"), false), nullptr);
  ASSERT_NE(menu.GetMovieController()->getRootInstance(), nullptr);
  EXPECT_TRUE(menu.GetMovieController()->getRootInstance()->textBatching()) << "the root's text is batched apart";
}

TEST_F(FlashMenuPlayerTest, AResizeSendsTheOldAndNewSizeOnce) {
  FlashMenu menu;
  LoadButtons(menu);
  EventRecorder recorder;
  // The names of the event properties that the recorder writes after the event's type, in this
  // order. The expected string below depends on it.
  recorder.numbers = {"prev_width", "prev_height", "width", "height"};
  FlashElementHandle root(menu.GetController()->getRoot());
  ASSERT_NE(root.AddEventListener(flinta::String("screen_size_change"), recorder.Callback()), nullptr);
  // Load has already noted the size of 480 x 320, so the first update finds no difference and
  // sends nothing.
  menu.Update(16);
  EXPECT_TRUE(recorder.heard.empty()) << "the window kept the size of the first load";
  video.width = 320;
  video.height = 480;
  // The first of these updates sees 320 x 480 against the noted 480 x 320 and sends the event. It
  // also notes the new size, so the second one finds no change; without that, the event would be
  // heard twice.
  menu.Update(16);
  menu.Update(16);
  const std::vector<std::string> expected = {
      "screen_size_change prev_width=480 prev_height=320 width=320 height=480"};
  EXPECT_EQ(recorder.heard, expected);
}

// A movie whose script listens only after its first frames (the race HUD's document class) hears
// the size it missed at the load when its owner announces it: the size seen last, as old and new.
TEST_F(FlashMenuPlayerTest, AnAnnouncementSendsTheSizeSeenLast) {
  FlashMenu empty;
  empty.AnnounceScreenSize();  // no movie, no size seen: nothing to send
  FlashMenu menu;
  LoadButtons(menu);
  EventRecorder recorder;
  recorder.numbers = {"prev_width", "prev_height", "width", "height"};
  FlashElementHandle root(menu.GetController()->getRoot());
  ASSERT_NE(root.AddEventListener(flinta::String("screen_size_change"), recorder.Callback()), nullptr);
  // No resize has happened, so the noted 480 x 320 goes out as the previous and as the current
  // size. A listener added after the load learns the size this way.
  menu.AnnounceScreenSize();
  const std::vector<std::string> expected = {
      "screen_size_change prev_width=480 prev_height=320 width=480 height=320"};
  EXPECT_EQ(recorder.heard, expected);
  menu.Update(16);
  EXPECT_EQ(recorder.heard, expected) << "the size check itself sends nothing for the same size";
}

TEST_F(FlashMenuPlayerTest, TouchesDriveCursorZeroAndTheAnswerSaysWhetherTheMovieTookThem) {
  struct Step {
    const char* why;
    int phase;  // kTouchNone: no touch in the event
    float x, y;
    int answer;
    float cursorX, cursorY;
    bool pressed;
    bool enabled[4];
  };
  constexpr float kAway = FlashMenu::kCursorAway;
  // The steps run in order on one menu, and each starts from the cursor the one before it left.
  // With no touch, the fourth step keeps (6, 6) from the third and just lets go. The menu_ button
  // answers 0 and turns every cursor off, although cursor 0 stays pressed. The cancelled touch at
  // (5, 5) would hit btn_ok, but the cursor is sent to kAway instead, so the answer is 0.
  const Step steps[] = {
      {"a touch on btn_ok is the movie's", kTouchBegan, 5, 5, 1, 5, 5, true, {true, false, false, false}},
      {"a moved touch still presses", kTouchMoved, 6, 6, 1, 6, 6, true, {true, false, false, false}},
      {"an ended touch is still reported pressed", kTouchEnded, 6, 6, 1, 6, 6, true, {true, false, false, false}},
      {"no touch releases cursor 0 where it was; the button under it still answers", kTouchNone, 0, 0, 1, 6, 6, false,
       {false, false, false, false}},
      {"a menu_ button passes the touch on, every cursor off", kTouchBegan, 45, 5, 0, 45, 5, true,
       {false, false, false, false}},
      {"the root clip is not the movie's", kTouchBegan, 300, 300, 0, 300, 300, true, {true, false, false, false}},
      {"a cancelled touch moves the cursor off every character", kTouchCancelled, 5, 5, 0, kAway, kAway, false,
       {true, false, false, false}},
  };
  FlashMenu menu;
  LoadButtons(menu);
  flinta::MovieController* controller = menu.GetMovieController();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    // A fresh set for each step, so no touch of an earlier step remains in it.
    TouchSet touches;
    EXPECT_EQ(menu.Input(TouchEvent(touches, step.phase, step.x, step.y)), step.answer);
    const flinta::MovieController::Cursor* cursor = controller->getCursor(0);
    EXPECT_EQ(cursor->x, step.cursorX);
    EXPECT_EQ(cursor->y, step.cursorY);
    EXPECT_EQ(cursor->pressed, step.pressed);
    // One touch may drive cursor 0 alone; the other three have to stay off in every step.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(controller->getCursor(i)->enabled, step.enabled[i]) << "cursor " << i;
  }
}

TEST_F(FlashMenuPlayerTest, TheInputResetReleasesThePressedCursorsOfEveryMenu) {
  FlashMenu menu;
  LoadButtons(menu);
  flinta::MovieController* controller = menu.GetMovieController();
  TouchSet touches;
  // The press has to be real before the reset, or the checks after it would pass without anything
  // having been released.
  ASSERT_EQ(menu.Input(TouchEvent(touches, kTouchBegan, 5, 5)), 1);
  ASSERT_TRUE(controller->getCursor(0)->pressed);
  // The map is told of no menu, so its Reset must find the live ones by itself.
  InputMap input;
  input.Reset();
  const flinta::MovieController::Cursor* cursor = controller->getCursor(0);
  EXPECT_FALSE(cursor->pressed);
  EXPECT_EQ(cursor->x, FlashMenu::kCursorAway);
  EXPECT_EQ(cursor->y, FlashMenu::kCursorAway);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(controller->getCursor(i)->enabled) << "cursor " << i;
  // Moving the cursor away is not enough: what it hovers over must be worked out again too.
  // Otherwise btn_ok would stay the hovered character until the next touch.
  EXPECT_EQ(controller->getCursor(0)->hover.get(), controller->getRootInstance()->getRootMovie())
      << "the released cursor is over no button";
}

TEST_F(FlashMenuPlayerTest, DeletingAMenuTellsTheOthersOfTheLanguage) {
  FlashMenu stays;
  LoadButtons(stays);
  EventRecorder recorder;
  FlashElementHandle root(stays.GetController()->getRoot());
  root.AddEventListener(flinta::String("change_language"), recorder.Callback());
  EventRecorder refresh;
  root.AddEventListener(flinta::String("refresh_current_screen"), refresh.Callback());
  {
    // This menu never loads a movie. Its construction alone puts it in the live set, and its
    // destruction at the end of the block sends the two events to the menu that stays, once each.
    FlashMenu goes;
    EXPECT_TRUE(FlashMenu::IsLive(&goes));
  }
  EXPECT_EQ(recorder.heard, std::vector<std::string>{"change_language"});
  EXPECT_EQ(refresh.heard, std::vector<std::string>{"refresh_current_screen"});
}

// A recording movie whose advance runs the test's stand-in for a native of its script.
class ScriptedMovie : public flinta_test::RecordingMovie {
 public:
  // The base class counts the advance before the callback runs, so a callback that reads the
  // counter already sees the current step: 1 during the first update.
  void advance(int steps) override {
    RecordingMovie::advance(steps);
    if (onAdvance) onAdvance();
    // The movie is still in use after its script ran (ASan sees it if the script deleted it).
    ++scriptsRun;
  }
  std::function<void()> onAdvance;
  int scriptsRun = 0;
};
// Installs itself as the player's opener for its lifetime and takes itself out again, so two of
// them must not overlap. It remembers just the latest movie, through a plain pointer; a test with
// several menus has to copy that pointer after each Load.
class ScriptedMovieOpener : public flinta::MovieOpener {
 public:
  ScriptedMovieOpener() { flinta::setMovieOpener(this); }
  ~ScriptedMovieOpener() override { flinta::setMovieOpener(nullptr); }
  flinta::Vistelle* open(const char* path) override {
    (void)path;
    last = new ScriptedMovie();
    return last;
  }
  ScriptedMovie* last = nullptr;
};

// A state that owns menus and deletes them when it is left.
class MenuOwnerState : public EmptyGameState {
 public:
  // Leaving the state deletes its menus, even when the request to leave came from the script of
  // one of them. The tests hold the state by a shared pointer and can still look at the emptied
  // list afterwards.
  void Exit() override { menus.clear(); }
  std::vector<std::unique_ptr<FlashMenu>> menus;
};

class PauseHooks : public StandardGameHooks {
 public:
  // The state carries the name kStatePause, by which the tests recognise it on top of the stack.
  GameStatePtr CreatePauseState() override { return std::make_shared<PauseState>(); }
  class PauseState : public EmptyGameState {
   public:
    const char* GetName() const override { return kStatePause; }
  };
};

// Calls a member of a native class as a script would, without arguments.
void CallNative(flinta::ASClass* cls, const char* name) {
  // The lookup is asserted first, because the cast below takes the member to be a function object.
  // A wrong name thus ends the helper with that name in the message.
  flinta::ASValue member;
  ASSERT_TRUE(cls->findBuiltinMember(flinta::StringI(flinta::String(name)), &member)) << name;
  flinta::ASValue result;
  flinta::FunctionCall call(&result, nullptr, nullptr, 0, 0, name);
  static_cast<flinta::ASFunction*>(member.toObject())->call(call);
}

TEST(FlashMenuLiveSetTest, AStateChangeAskedDuringTheWalkWaitsUntilNoMenuIsUpdating) {
  PauseHooks hooks;
  Game::SetHooks(&hooks);
  ScriptedMovieOpener opener;
  auto owner = std::make_shared<MenuOwnerState>();
  std::vector<ScriptedMovie*> movies;
  for (int i = 0; i < 2; ++i) {
    owner->menus.push_back(std::make_unique<FlashMenu>());
    ASSERT_TRUE(owner->menus.back()->Load("menus/Menu.swf"));
    movies.push_back(opener.last);
  }
  GameStateStack& stack = GameStateStack::Get();
  stack.Push(owner);
  flinta::smart_ptr<flinta::ASClass> gameStates = CreateGameStatesClass(nullptr);
  // The first menu of the walk asks for the pause state; its state's exit deletes both menus.
  const bool firstIsZero = *FlashMenu::LiveMenus().begin() == owner->menus[0].get();
  ScriptedMovie* asking = movies[firstIsZero ? 0 : 1];
  ScriptedMovie* next = movies[firstIsZero ? 1 : 0];
  asking->onAdvance = [&] { CallNative(gameStates.get(), "PushPauseState"); };
  // The value -1 means that the callback never ran. A value of 1 proves that the second menu was
  // alive and advanced after the first had asked for the change that deletes them both.
  int nextAdvanced = -1;
  next->onAdvance = [&] { nextAdvanced = next->advanced; };
  FlashMenu::UpdateAll(16);
  EXPECT_EQ(nextAdvanced, 1) << "the next menu still lives for its update";
  EXPECT_TRUE(owner->menus.empty()) << "the state change ran after the walk";
  EXPECT_TRUE(stack.IsTop(kStatePause));
  EXPECT_TRUE(FlashMenu::LiveMenus().empty());
  // The stack outlives the test, so its states are dropped while the hooks still exist. The hooks
  // are a local object and have to be unset before they go out of scope.
  stack.Clear();
  Game::SetHooks(nullptr);
}

TEST(FlashMenuLiveSetTest, AStateChangeAskedInsideAnOwnersOwnUpdateWaitsForIt) {
  PauseHooks hooks;
  Game::SetHooks(&hooks);
  ScriptedMovieOpener opener;
  auto owner = std::make_shared<MenuOwnerState>();
  owner->menus.push_back(std::make_unique<FlashMenu>());
  ASSERT_TRUE(owner->menus.back()->Load("menus/Menu.swf"));
  GameStateStack& stack = GameStateStack::Get();
  stack.Push(owner);
  flinta::smart_ptr<flinta::ASClass> gameStates = CreateGameStatesClass(nullptr);
  opener.last->onAdvance = [&] { CallNative(gameStates.get(), "PushPauseState"); };
  // The same request, but from a direct Update outside the walk over the live set. The change has
  // to wait until the movie's advance has returned, and must be done by the time this call
  // returns, as the next two checks show.
  owner->menus[0]->Update(16);
  EXPECT_TRUE(owner->menus.empty());
  EXPECT_TRUE(stack.IsTop(kStatePause));
  stack.Clear();
  Game::SetHooks(nullptr);
}

TEST(FlashMenuLiveSetTest, AMenuDeletedDuringTheWalkIsSkipped) {
  ScriptedMovieOpener opener;
  std::vector<std::unique_ptr<FlashMenu>> menus;
  std::vector<ScriptedMovie*> movies;
  for (int i = 0; i < 2; ++i) {
    menus.push_back(std::make_unique<FlashMenu>());
    ASSERT_TRUE(menus.back()->Load("menus/Menu.swf"));
    movies.push_back(opener.last);
  }
  const size_t first = *FlashMenu::LiveMenus().begin() == menus[0].get() ? 0 : 1;
  const size_t second = 1 - first;
  // The script of the first menu deletes the second in the middle of the walk. The walk must then
  // not touch the deleted menu, and the test itself no longer uses that menu's movie.
  movies[first]->onAdvance = [&] { menus[second].reset(); };
  FlashMenu::UpdateAll(16);
  EXPECT_EQ(movies[first]->advanced, 1);
  EXPECT_EQ(menus[second], nullptr);
  EXPECT_EQ(FlashMenu::LiveMenus().size(), 1u);

  // Taking a menu out of the set does not delete it. Its count stays at 1 over the next walk and
  // reaches 2 once the menu is back in; the callback then resets a pointer that is already null,
  // which does nothing.
  FlashMenu::RemoveFromLiveSet(menus[first].get());
  FlashMenu::UpdateAll(16);
  EXPECT_EQ(movies[first]->advanced, 1) << "a menu out of the set is not updated";
  FlashMenu::AddToLiveSet(menus[first].get());
  FlashMenu::UpdateAll(16);
  EXPECT_EQ(movies[first]->advanced, 2);
}

}  // namespace
