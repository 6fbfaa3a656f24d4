// The menu-side states without a running game: the pause, splash-screen, language selection, debug
// screen and main menu states over recording movies, a recording of their sound, mission, tracking
// and online calls, and the game's state hooks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ext/data_paths.h"
#include "engine/scene/camera.h"
#include "engine/video/texture_loader.h"
#include "game/app/debug_settings.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/app/standard_game_hooks.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/profile/player_profile.h"
#include "game/states/tutorial_links.h"
#include "game/states/gs_debug_screen.h"
#include "game/states/gs_language_selection.h"
#include "game/states/gs_loading.h"
#include "game/states/gs_main_menu.h"
#include "game/states/gs_pause.h"
#include "game/states/gs_splash_screen.h"
#include "game/states/menu_services.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/tests/recording_movie.h"
#include "libs/orlet/movie.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/temp_folder.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::states {
namespace {

// Keeps the lines printed on the default log channel while it lives.
using LogCapture = kovo::testing::LogLines;

// Drives the menu states by hand, one load step or update at a time, and checks what they ask of
// their surroundings. The fixture installs a recording service object and a set of game hooks in
// global slots, so a state under test reaches them without being handed them. Service calls land
// in one list of strings, in call order, so a comparison checks order and arguments together. The
// states share process-wide data as well: the state stack, the pending menu section and the
// first-entry flag, which a test sets before it builds its state and which the fixture partly
// resets.
class RecordingMenuServices : public MenuServices {
 public:
  // Answered from the two flags and not recorded, so a state may ask as often as it likes without
  // disturbing the expected call lists. A group other than these two counts as silent.
  bool IsGroupPlaying(const char* group) override {
    return (std::string(group) == "m_radio" && radioPlaying) || (std::string(group) == "voice" && voicePlaying);
  }
  void FadeOutGroup(const char* group, uint32_t fadeMs) override { Log("fade out", group, fadeMs); }
  void FadeInGroup(const char* group, uint32_t fadeMs) override { Log("fade in", group, fadeMs); }
  void PauseGroup(const char* group, uint32_t fadeMs) override { Log("pause", group, fadeMs); }
  void StopGroup(const char* group, uint32_t fadeMs) override { Log("stop", group, fadeMs); }
  const char* GetEngineGroup() override { return "engine"; }
  // The returned id decides whether the menu believes its music started: the default 3 counts as
  // started, while a test that sets musicId to -1 plays a failed start. The call is recorded
  // either way.
  int32_t PlayLoopedSound(const char* event) override {
    calls.push_back(std::string("play ") + event);
    return musicId;
  }
  void PrepareMissionRuns() override { calls.push_back("mission runs"); }
  void NotifyMenuReady() override { calls.push_back("menu ready"); }
  void TrackLoadingTime(int32_t id, bool start) override {
    calls.push_back("track " + std::to_string(id) + (start ? " start" : " end"));
  }
  void ShowWelcomeScreen() override { calls.push_back("welcome"); }
  void CallTutorialMovie(const char* function, bool value) override {
    calls.push_back(std::string("tutorial ") + function + (value ? " true" : " false"));
  }
  bool IsTutorialDialogOpen() override { return tutorialDialogOpen; }

  // Joins the parts with single spaces, so FadeOutGroup("voice", 250) becomes "fade out voice
  // 250"; the expected lists below are spelled that way.
  void Log(const char* what, const char* group, uint32_t ms) {
    calls.push_back(std::string(what) + " " + group + " " + std::to_string(ms));
  }
  std::vector<std::string> calls;
  bool radioPlaying = false;
  bool voicePlaying = false;
  bool tutorialDialogOpen = false;
  int32_t musicId = 3;
};

// The game's state hooks: the loading and main menu states they were asked for (null when told to
// fail).
class MenuHooks : public StandardGameHooks {
 public:
  // The request is logged before the failure switch is looked at, so a test can count attempts
  // that produced no state. The state made here keeps the address of this object's loading
  // services, so it has to be gone before the hooks are; TearDown clears the stack for that.
  GameStatePtr CreateLoadingState(const char* library, const char* level, int next) override {
    loads.push_back(std::string(library) + " " + level + " " + std::to_string(next));
    if (fail) return nullptr;
    return std::make_shared<GS_Loading>(&loading, kovo::String(library), kovo::String(level), next);
  }
  GameStatePtr CreateMainMenuState() override {
    // Counted before the failure check, as with the loading states: the number is of requests, not
    // of menus made.
    ++mainMenus;
    return fail ? nullptr : std::make_shared<GS_MainMenu>();
  }
  // The game's pause and resume of sound groups (its pause flag's), into the calls when given.
  void PauseSoundGroup(const char* group, int fadeMs) override { LogGroup("game pause", group, fadeMs); }
  void ResumeSoundGroup(const char* group, int fadeMs) override { LogGroup("game resume", group, fadeMs); }
  // Without a target list the call is dropped, so the game's own pausing stays out of the service
  // calls unless a test asks for both in one list.
  void LogGroup(const char* what, const char* group, int fadeMs) {
    if (groupCalls != nullptr) groupCalls->push_back(std::string(what) + " " + group + " " + std::to_string(fadeMs));
  }
  RunningLoadingServices loading;
  std::vector<std::string> loads;
  std::vector<std::string>* groupCalls = nullptr;
  int mainMenus = 0;
  bool fail = false;
};

class MenuStatesTest : public ::testing::Test {
 protected:
  // The services and hooks go in before a state exists. The stack and the pending section are
  // process-wide, so whatever an earlier test left in them would change what the first state here
  // does.
  void SetUp() override {
    MenuServices::Set(&services_);
    Game::SetHooks(&hooks_);
    GameStateStack::Get().Clear();
    PendingMenuSection().clear();
  }
  void TearDown() override {
    // The stack is emptied while the recording services are still installed, because destroying a
    // main menu makes a service call of its own. Unhooking first would send that call elsewhere.
    GameStateStack::Get().Clear();
    GameStateStack::Get().popRequested = false;
    GameStateStack::Get().debugScreenRequested = false;
    Game::SetHooks(nullptr);
    MenuServices::Set(nullptr);
    PendingMenuSection().clear();
  }
  template <typename State>
  std::shared_ptr<State> PushEntered() {
    // Enter is called by hand and the load steps are skipped, so the state's movie is not brought
    // in through them. The returned pointer shares ownership with the stack, so the state can
    // still be inspected after the stack has dropped it.
    auto state = std::make_shared<State>();
    GameStateStack::Get().Push(state);
    state->Enter();
    return state;
  }

  kovo::DataPaths paths_;
  flinta_test::RecordingMovieOpener opener_;
  RecordingMenuServices services_;
  MenuHooks hooks_;
};

TEST_F(MenuStatesTest, PauseFadesOnlyThePlayingGroups) {
  struct Case {
    const char* why;
    bool radio;
    bool voice;
    std::vector<std::string> calls;
  } cases[] = {
      {"neither plays: no group changes", false, false, {}},
      {"both play", true, true, {"fade out m_radio 500", "fade out voice 250", "fade in m_radio 500", "fade in voice 250"}},
      {"only the voice", false, true, {"fade out voice 250", "fade in voice 250"}},
  };
  for (const Case& c : cases) {
    // The list belongs to the fixture and lives across the cases, so it is emptied before each
    // one; otherwise the second case would also see the calls of the first.
    services_.calls.clear();
    services_.radioPlaying = c.radio;
    services_.voicePlaying = c.voice;
    GS_Pause pause;
    pause.Enter();
    // What plays after Enter does not matter for Exit: it restores what was playing on Enter.
    services_.radioPlaying = services_.voicePlaying = false;
    // Were Exit to ask the services again, the "both play" case would end after its two fade outs,
    // because both flags are now false. The two fade ins with the same times, 500 and 250, show
    // that Enter's answers were kept.
    pause.Exit();
    EXPECT_EQ(services_.calls, c.calls) << c.why;
  }
}

TEST_F(MenuStatesTest, PauseQuitPushesTheGaragesLoadingStateOverItself) {
  Game game;  // whose unpausing, as the pause is left, resumes the groups its pause paused
  // The game's resume calls and the states' service calls go into the same list, which is the only
  // way to check the order between the two sources.
  hooks_.groupCalls = &services_.calls;
  auto pause = PushEntered<GS_Pause>();
  services_.calls.clear();
  // This only records the wish; the next UpdateState makes the loading state and pushes it. The
  // sounds of Enter were cleared just before, so the list holds the quit alone.
  pause->SetReturnToMenu();
  pause->UpdateState();
  hooks_.groupCalls = nullptr;
  EXPECT_EQ(hooks_.loads, std::vector<std::string>{"garagelib.bliborlet qf_garage.borlet 1"});
  GameStateStack& stack = GameStateStack::Get();
  ASSERT_EQ(stack.Size(), 2u);
  EXPECT_TRUE(stack.IsTop(kStateLoading));
  EXPECT_EQ(stack.Find(kStatePause), pause.get()) << "the pause stays below the loading state";
  // The race's music and effects end before the pause is left: its unpausing resumes the groups,
  // and a resumed sound plays on the mixer's thread until a later pause reaches it. The engine,
  // radio and voice groups, which the unpausing does not resume, are paused after the push.
  EXPECT_EQ(services_.calls,
            (std::vector<std::string>{"stop music 0", "stop sfx 0", "game resume sfx 500", "game resume music 500",
                                      "pause engine 0", "pause m_radio 0", "pause voice 0"}));
  // The request is consumed by the update that acted on it, so a pause that stays on the stack
  // does not quit a second time.
  EXPECT_FALSE(pause->IsQuitRequested());
}

TEST_F(MenuStatesTest, PauseQuitWhoseLoadingStateCannotBeMadeIsActedOnOnce) {
  // Set before the pause is entered, so the loading state it asks for comes back null from the
  // first attempt on.
  hooks_.fail = true;
  auto pause = PushEntered<GS_Pause>();
  services_.calls.clear();
  pause->SetReturnToMenu();
  LogCapture log;
  pause->UpdateState();
  // The second update would log a second load if the request had survived the failure. One entry
  // in the list, together with an empty call list, shows that the state is made before a sound
  // group is stopped or paused.
  pause->UpdateState();
  const std::string printed = log.text;
  EXPECT_EQ(hooks_.loads.size(), 1u) << "not tried again on every update";
  EXPECT_TRUE(services_.calls.empty()) << "no sound group paused";
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
  EXPECT_NE(printed.find("GS_Pause: the next state could not be made"), std::string::npos) << printed;
}

TEST_F(MenuStatesTest, PauseStoresItsCommandForTheNextMainMenu) {
  GS_Pause pause;
  // The pause is neither pushed nor entered: the command goes straight into the process-wide
  // pending section, where the next main menu finds it on entering, even though the pause is gone
  // by then.
  pause.OnCommand("garage");
  EXPECT_EQ(PendingMenuSection(), "garage");
}

TEST_F(MenuStatesTest, SplashLoadsInFiveStepsAndShowsTheWelcomeScreenOnce) {
  auto splash = std::make_shared<GS_SplashScreen>();
  GameStateStack::Get().Push(splash);
  EXPECT_EQ(GS_SplashScreen::Get(), splash.get());
  // Checks before each of the first four steps that the splash is not loaded yet. The fifth step
  // is run separately below, so that the movie's state can be looked at between the two.
  for (int step = 0; step < 4; ++step) {
    EXPECT_FALSE(splash->IsLoaded()) << step;
    splash->LoadStep();
  }
  EXPECT_EQ(opener_.paths, std::vector<std::string>{"data/ui/menus/mainsplash.fws"});
  ASSERT_NE(opener_.last, nullptr);
  EXPECT_EQ(opener_.last->advanced, 2) << "loaded, then updated twice";
  EXPECT_FALSE(splash->IsLoaded());
  splash->LoadStep();
  EXPECT_TRUE(splash->IsLoaded());
  EXPECT_EQ(splash->GetLoadStep(), GS_SplashScreen::kLastLoadStep);
  // Calls Enter directly after the complete load. Exactly one "welcome" may stand in the list by
  // now.
  splash->Enter();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"welcome"}) << "on the first Enter only";

  splash->UpdateState();
  EXPECT_EQ(hooks_.mainMenus, 0) << "no continue flag, no main menu";
  splash->SetContinueRequested(true);
  splash->UpdateState();
  // The second update follows directly on the one that pushed the main menu. A flag left standing
  // would raise the count to 2.
  splash->UpdateState();
  EXPECT_EQ(hooks_.mainMenus, 1) << "the flag is cleared once acted on";
  EXPECT_TRUE(GameStateStack::Get().IsTop(kStateMainMenu));
  // The main menu on top has not run a load step, so the last movie opened is still the splash's
  // own. The command becomes a call with the section name quoted as its argument.
  splash->OnCommand("shop");
  EXPECT_EQ(opener_.last->Texts(), std::vector<std::string>{"GoToSection(\"shop\")"});
}

TEST_F(MenuStatesTest, LanguageSelectionBecomesActiveAtItsFifthStepAndWaitsForItsButton) {
  // Shown beforehand so that the later check means something: the screen must go from shown to
  // hidden through the state's Enter.
  FlashUIBridge::Get().ShowLoadingScreen();
  auto languages = std::make_shared<GS_LanguageSelection>();
  GameStateStack::Get().Push(languages);
  LogCapture log;
  for (int step = 0; step < 4; ++step) {
    // Stepping and drawing go through the stack's top, as opposed to calling the state directly,
    // so the test also covers the switch from loading to updating at the fifth step.
    StepTopState();
    DrawTopState();
    EXPECT_FALSE(languages->IsLoaded()) << step;
  }
  ASSERT_NE(opener_.last, nullptr);
  EXPECT_EQ(opener_.last->rendered, 0) << "not drawn while loading";
  StepTopState();
  const std::string printed = log.text;
  EXPECT_TRUE(languages->IsLoaded());
  EXPECT_FALSE(FlashUIBridge::Get().IsLoadingScreenShown()) << "its Enter hides the loading screen";
  EXPECT_FALSE(languages->TakeFirstEnter()) << "the first Enter has run";
  EXPECT_NE(printed.find("has no btn_ok"), std::string::npos) << "a movie without the button is said: " << printed;
  DrawTopState();
  EXPECT_EQ(opener_.last->rendered, 1);

  // An update of the loaded state without a press. It must leave the list of loads empty, which
  // separates waiting for the button from moving on by itself.
  StepTopState();
  EXPECT_TRUE(hooks_.loads.empty()) << "waits for the button";
  // The release handler is called directly because the recording movie has no button to press. It
  // is given a call with null pointers and no arguments, so it must not depend on them. It only
  // marks the press; the following step asks for the loading state.
  languages->OnOkReleased(flinta::FunctionCall(nullptr, nullptr, nullptr, 0, 0));
  StepTopState();
  EXPECT_EQ(hooks_.loads, std::vector<std::string>{"garagelib.bliborlet qf_garage.borlet 1"});
  EXPECT_TRUE(GameStateStack::Get().IsTop(kStateLoading));
  EXPECT_EQ(GameStateStack::Get().Find(kStateLanguageSelection), languages.get()) << "kept below";
  // A second press reaches the state although it is now covered. The step that follows goes to the
  // loading state on top, so the press is not turned into a second load.
  languages->OnOkReleased(flinta::FunctionCall(nullptr, nullptr, nullptr, 0, 0));
  StepTopState();
  EXPECT_EQ(hooks_.loads.size(), 1u) << "the loading state on top: the language selection is not updated";
}

TEST_F(MenuStatesTest, DebugScreenLaysItsEntriesOutInColumns) {
  const std::vector<kovo::String> names = {kovo::String("A"), kovo::String("B"), kovo::String("C")};
  struct Case {
    const char* why;
    std::vector<GS_DebugScreen::Size> sizes;
    // Sets the scale of the whole layout: 2048 gives 2 and 1024 gives 1, so the margins 10 and 50
    // become 20 and 100 at 2048. A width of 0 would scale everything to nothing and is taken as 1
    // instead.
    uint32_t width;
    // In the tall case the second entry moves to x 125, which is 15 past the first one's right
    // edge at 110, and starts at y 82, not 50. The third stacks below it from 482, keeping its own
    // width: 125 + 80 = 205.
    std::vector<std::vector<float>> rects;  // x0 y0 x1 y1, "Back" last
  } cases[] = {
      {"measured 0 x 0: empty rectangles", {{0, 0}, {0, 0}, {0, 0}}, 1024, {{10, 50, 10, 50}, {10, 50, 10, 50}, {10, 50, 10, 50}, {10, 10, 25, 10}}},
      {"one column at scale 2",
       {{100, 20}, {60, 20}, {80, 20}},
       2048,
       {{20, 100, 220, 140}, {20, 140, 140, 180}, {20, 180, 180, 220}, {20, 20, 70, 60}}},
      {"a window width of 0 counts as scale 1",
       {{100, 20}, {60, 20}, {80, 20}},
       0,
       {{10, 50, 110, 70}, {10, 70, 70, 90}, {10, 90, 90, 110}, {10, 10, 35, 30}}},
      {"tall entries continue in the next columns",
       {{100, 400}, {60, 400}, {80, 400}},
       1024,
       {{10, 50, 110, 450}, {125, 82, 185, 482}, {125, 482, 205, 882}, {10, 10, 35, 30}}},
  };
  for (const Case& c : cases) {
    // "Back" is measured apart from the items and gets 15 extra units on its right. At scale 2 a
    // size of 10 x 20 runs from x 20 to 20 + 20 + 30 = 70 and from y 20 to 60; measured 0 x 0 it
    // is still 15 wide at scale 1.
    const GS_DebugScreen::Size back = c.sizes[0].width == 0 ? GS_DebugScreen::Size{0, 0} : GS_DebugScreen::Size{10, 20};
    const std::vector<DebugScreenEntry> entries = GS_DebugScreen::Layout(names, c.sizes, back, c.width);
    // One rectangle per name plus the one for "Back". The loop below indexes the expected list by
    // entry, so a differing count has to end the test here.
    ASSERT_EQ(entries.size(), c.rects.size()) << c.why;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::vector<float> got = {entries[i].x0, entries[i].y0, entries[i].x1, entries[i].y1};
      EXPECT_EQ(got, c.rects[i]) << c.why << ", entry " << i;
    }
    EXPECT_EQ(std::string(entries.back().name.c_str()), "Back") << c.why;
  }
}

TEST_F(MenuStatesTest, DebugScreenTogglesWhatATouchStartedAndEndedOn) {
  // The settings are process-wide; starting from their defaults keeps values toggled by an earlier
  // test out of this one.
  DebugSettings::Reset();
  std::vector<kovo::String> names;
  DebugSettings::GetItemNames(names);
  // Two real items (separators hold no value).
  std::vector<kovo::String> items;
  for (const kovo::String& name : names) {
    if (std::string(name.c_str()) != DebugSettings::kSeparator && items.size() < 2) items.push_back(name);
  }
  ASSERT_EQ(items.size(), 2u);
  const std::vector<GS_DebugScreen::Size> sizes = {{100, 20}, {100, 20}};
  // Entries at (10, 50)-(110, 70) and (10, 70)-(110, 90); "Back" at (10, 10)-(45, 30).
  const std::vector<DebugScreenEntry> layout = GS_DebugScreen::Layout(items, sizes, {20, 20}, 0);

  struct Case {
    const char* why;
    int states;  // states below the debug screen; -1: one null state
    // Start and end point of the finger. An item toggles only if both lie in its rectangle: (20,
    // 60) to (30, 62) stays in the first item, while (20, 60) to (20, 80) crosses into the second
    // and toggles neither.
    float x0, y0, x1, y1;
    int endState;
    bool resetBeforeEnd;
    // Whether each of the two items changes, not its final value; the checks combine it with the
    // value read at the start of the case.
    std::vector<bool> toggled;
    bool popRequested;
  } cases[] = {
      {"a tap on the first item", 0, 20, 60, 30, 62, kTouchEnded, false, {true, false}, false},
      {"ends outside every rectangle", 0, 20, 60, 500, 500, kTouchEnded, false, {false, false}, false},
      {"starts on one, ends on another", 0, 20, 60, 20, 80, kTouchEnded, false, {false, false}, false},
      {"cancelled", 0, 20, 60, 20, 60, kTouchCancelled, false, {false, false}, false},
      {"Back as the only state: disabled", 0, 20, 20, 20, 20, kTouchEnded, false, {false, false}, false},
      {"Back over another state", 1, 20, 20, 20, 20, kTouchEnded, false, {false, false}, true},
      {"Back over a null state: disabled", -1, 20, 20, 20, 20, kTouchEnded, false, {false, false}, false},
      {"the slot was reset before the end", 0, 20, 60, 20, 60, kTouchEnded, true, {false, false}, false},
  };
  for (const Case& c : cases) {
    DebugSettings::Reset();
    // A store of its own per case, so that what a case saved is read back by it alone.
    TempFolder folder;
    LocalStore store;
    store.SetFolder(kovo::String(folder.Path().c_str()));
    GameStateStack& stack = GameStateStack::Get();
    stack.Clear();
    stack.popRequested = false;
    // Stands for the request that opened the screen. Back must clear it along with asking for the
    // pop, so the two flags are checked as opposites.
    stack.debugScreenRequested = true;
    for (int i = 0; i < c.states; ++i) stack.Push(std::make_shared<EmptyGameState>());
    if (c.states < 0) stack.Push(nullptr);
    // The defaults may be true or false, so they are read first. A toggle is then checked as
    // initial != toggled: with an initial true and a toggle the result must be false, without one
    // it stays true.
    const bool initial[2] = {DebugSettings::GetItem(items[0]), DebugSettings::GetItem(items[1])};
    auto screen = std::make_shared<GS_DebugScreen>(layout);
    stack.Push(screen);
    TouchSet touches;
    // A slot other than the first, so the screen has to search the set for the touch that began
    // and cannot simply look at slot 0.
    TouchSlot& slot = touches.slots[3];
    slot.id = 7;
    slot.state = kTouchBegan;
    slot.startX = c.x0, slot.startY = c.y0, slot.curX = c.x0, slot.curY = c.y0;
    InputActionEvent event;
    event.touches = &touches;
    EXPECT_TRUE(screen->OnInput(event)) << c.why;
    EXPECT_TRUE(screen->IsTracking()) << c.why;
    screen->UpdateState();
    // The slot is changed in place and no second input event is sent: the screen keeps hold of the
    // touch set it was given and reads it again on its update. The set is a local of this
    // iteration, so the tracking must have ended before the iteration does.
    slot.state = c.endState;
    slot.curX = c.x1, slot.curY = c.y1;
    // The slot then says "ended" at the starting point, just as in a real tap, but under id 9
    // where the screen had followed 7. The id comparison is what keeps this case from toggling.
    if (c.resetBeforeEnd) {
      // Another finger took the slot after a reset of the map.
      slot.id = 9;
    }
    screen->UpdateState();
    EXPECT_FALSE(screen->IsTracking()) << c.why;
    EXPECT_EQ(DebugSettings::GetItem(items[0]), initial[0] != c.toggled[0]) << c.why;
    EXPECT_EQ(DebugSettings::GetItem(items[1]), initial[1] != c.toggled[1]) << c.why;
    EXPECT_EQ(screen->GetEntries()[0].value, initial[0] != c.toggled[0]) << c.why;
    EXPECT_EQ(screen->GetEntries()[1].value, initial[1] != c.toggled[1]) << c.why;
    EXPECT_EQ(stack.popRequested, c.popRequested) << c.why;
    EXPECT_EQ(stack.debugScreenRequested, !c.popRequested) << c.why << ": the open request is cleared by Back";
    // Back needs a real state beneath it. An empty stack and a stack holding just a null state
    // both leave it disabled, so a tap on it cannot pop the last usable screen.
    EXPECT_EQ(screen->GetEntries().back().enabled, c.states > 0) << c.why;
    // A toggle is saved at once: it comes back from the store after the values start afresh.
    DebugSettings::Reset();
    // Load reports whether the store held settings. The values were just reset in memory, so a
    // toggled item can regain its changed value only from what the tap saved.
    EXPECT_EQ(DebugSettings::Load(), c.toggled[0] || c.toggled[1]) << c.why << ": saved only on a toggle";
    EXPECT_EQ(DebugSettings::GetItem(items[0]), initial[0] != c.toggled[0]) << c.why;
    EXPECT_EQ(DebugSettings::GetItem(items[1]), initial[1] != c.toggled[1]) << c.why;
  }
  DebugSettings::Reset();
}

TEST_F(MenuStatesTest, MainMenuLoadsItsMovieAStepPerFrameAndStartsOnce) {
  // The accessor returns a reference to a process-wide flag. The first menu to enter clears it,
  // and the second half of the test relies on finding it cleared.
  FirstMainMenuEntry() = true;
  FlashUIBridge::Get().ShowLoadingScreen();
  PendingMenuSection() = "cars";
  {
    auto menu = std::make_shared<GS_MainMenu>();
    EXPECT_EQ(GS_MainMenu::Get(), menu.get());
    GameStateStack::Get().Push(menu);
    // The bound is inclusive: the steps 0 to kLastUiStep bring in the movie, and one further step
    // is needed to enter the menu. IsUiLoaded and IsLoaded therefore become true one step apart.
    for (int step = 0; step <= GS_MainMenu::kLastUiStep; ++step) {
      EXPECT_FALSE(menu->IsUiLoaded()) << step;
      menu->LoadStep();
      EXPECT_FALSE(menu->IsLoaded()) << step;
    }
    EXPECT_TRUE(menu->IsUiLoaded());
    ASSERT_NE(opener_.last, nullptr);
    EXPECT_EQ(opener_.paths, std::vector<std::string>{"data/ui/menus/main.fws"});
    EXPECT_EQ(opener_.last->advanced, 6) << "updated once per step 1 to 6";
    EXPECT_TRUE(opener_.last->calls.empty());
    EXPECT_TRUE(menu->ShouldOpenSplash()) << "first entry, no tutorial dialog";
    services_.tutorialDialogOpen = true;
    EXPECT_FALSE(menu->ShouldOpenSplash());
    services_.tutorialDialogOpen = false;

    // This step finishes the load and runs Enter. Until now the movie had received no call, so
    // both calls checked next come from entering, and "EndLoading" has to come before the section
    // is opened.
    menu->LoadStep();
    EXPECT_TRUE(menu->IsLoaded());
    EXPECT_EQ(opener_.last->Texts(), (std::vector<std::string>{"EndLoading()", "GoToSection(\"cars\")"}))
        << "the pending section opens on Enter";
    EXPECT_TRUE(PendingMenuSection().empty());
    EXPECT_EQ(services_.calls,
              (std::vector<std::string>{"menu ready", "play ev_music_menu", "tutorial ShowRateThisGame false", "mission runs"}));
    EXPECT_TRUE(menu->IsMusicStarted());
    EXPECT_TRUE(menu->IsGaragePaused()) << "the first entry pauses the garage";
    EXPECT_FALSE(FirstMainMenuEntry());
    EXPECT_FALSE(menu->ShouldOpenSplash());
    EXPECT_FALSE(FlashUIBridge::Get().IsLoadingScreenShown());

    menu->SetGarageMoviePlaying(false);
    EXPECT_FALSE(menu->IsGarageMoviePlaying()) << "stored while paused";
    // A repeated Enter. The pending section was emptied by the first one, so the movie's call
    // count stays at 2 until a section is named again.
    menu->Enter();
    EXPECT_EQ(opener_.last->calls.size(), 2u) << "the section was opened once";
    menu->SetGotoSectionOnNextEnter("shop");
    menu->Enter();
    EXPECT_EQ(opener_.last->Last(), "GoToSection(\"shop\")");

    opener_.last->takesInput = true;
    TouchSet touches;
    InputActionEvent event;
    event.touches = &touches;
    // The movie is asked before the garage. With takesInput switched off, the same event falls
    // through and comes back unhandled, since no garage camera or movie was set up here.
    EXPECT_TRUE(menu->OnInput(event)) << "the menu movie takes it first";
    opener_.last->takesInput = false;
    EXPECT_FALSE(menu->OnInput(event)) << "then the garage, which is not there";
    services_.calls.clear();
    // The stack gives up its share here and the local pointer gives up the last one at the closing
    // brace, so the destructor runs before the checks that follow. The call list was emptied just
    // above to leave the destructor's call alone in it.
    GameStateStack::Get().Clear();
  }
  EXPECT_EQ(services_.calls, std::vector<std::string>{"track 108492 start"}) << "the destructor starts the timer";
  EXPECT_EQ(GS_MainMenu::Get(), nullptr);

  // A later entry: the rating prompt, the garage running, no second menu-ready notice.
  services_.calls.clear();
  // Makes the music start fail. The play call is still recorded, but the menu must not remember
  // the music as started.
  services_.musicId = -1;
  auto later = std::make_shared<GS_MainMenu>();
  for (int step = 0; step <= GS_MainMenu::kLastUiStep + 1; ++step) later->LoadStep();
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"play ev_music_menu", "tutorial ShowRateThisGame true"}));
  EXPECT_FALSE(later->IsMusicStarted()) << "a failed start is tried again next time";
  EXPECT_FALSE(later->IsGaragePaused());
}

// The main menu over a garage level's records: with the garage camera "CameraGarageDirect" it takes
// the menu slot 3 at once with the far plane 20000; with the camera movie "CameraGarageMovie" the
// movie plays once (no loop of its own), follows the garage's pause and the playing switch, and
// is rewound when it finishes; without either nothing is touched.
TEST_F(MenuStatesTest, MainMenuStartsTheGarageCameraAndLoopsItsCameraMovie) {
  struct Case {
    const char* why;
    bool camera;
    bool movie;
  } cases[] = {
      {"camera and movie", true, true},
      {"the camera alone", true, false},
      {"the movie alone", false, true},
      {"neither", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FirstMainMenuEntry() = false;
    level_test::TestLevel level;
    kovo::scene::Camera camera;
    // A value the menu does not use itself: if it still reads 100 after loading, the menu left the
    // camera alone.
    camera.SetFarPlane(100.0f);
    level.camera = &camera;
    level_test::RecordFixture records;
    const std::vector<camera_test::RecordKey> keys = {camera_test::FloatKey("Fov", 45.0f)};
    camera_test::AddClass(records, "CameraDirect", keys);
    level_test::FolderWriter top("Top");
    // The entity and the movie are written in every case, and just their names change. The
    // "neither" case thus shows that the menu looks for particular names and does not take
    // whatever camera or movie the level holds.
    top.AddEntity("CameraDirect", camera_test::Entity(c.camera ? "CameraGarageDirect" : "OtherCamera", keys));
    top.AddMovie(orlet::test::MovieWriter(c.movie ? "CameraGarageMovie" : "OtherMovie", 0, 1000, 1));
    ASSERT_TRUE(records.Load(top));
    // Set up, like the records, before the menu loads, because loading is when the menu looks for
    // its camera and movie and claims its slot.
    CameraDirector director(level.GetCameraManager(), &records.database);

    auto menu = std::make_shared<GS_MainMenu>();
    GameStateStack::Get().Push(menu);
    while (!menu->IsLoaded()) menu->LoadStep();
    // Null in the cases without the camera, so it is used only under the same condition below.
    CameraEntity* garageCamera = records.FindAs<CameraEntity>("CameraGarageDirect");
    EXPECT_EQ(director.GetTopSlot() == GS_MainMenu::kMenuCameraSlot, c.camera);
    if (c.camera) {
      EXPECT_EQ(director.GetSlot(GS_MainMenu::kMenuCameraSlot).controller, garageCamera->GetController());
    }
    EXPECT_FLOAT_EQ(camera.GetFarPlane(), c.camera ? GS_MainMenu::kMenuFarPlane : 100.0f);

    orlet::Movie* movie = menu->GetGarageMovie();
    ASSERT_EQ(movie != nullptr, c.movie);
    if (movie != nullptr) {
      // A reference to the movie's own clock, so the checks after each call see the new values
      // without fetching it again.
      orlet::MovieClock& clock = movie->GetClock();
      EXPECT_EQ(clock.loop, 0) << "the state loops it itself";
      EXPECT_EQ(clock.speed, orlet::MovieClock::kOne) << "a later entry: the garage runs";
      // Two switches decide the speed, and the movie runs only when it is set to play and the
      // garage is not paused. Traced: playing off gives 0; pausing and then playing on still gives
      // 0; lifting the pause brings back kOne without another call to play.
      menu->SetGarageMoviePlaying(false);
      EXPECT_EQ(clock.speed, 0u);
      menu->SetGaragePaused(true);
      menu->SetGarageMoviePlaying(true);
      EXPECT_EQ(clock.speed, 0u) << "stored while the garage is paused";
      menu->SetGaragePaused(false);
      EXPECT_EQ(clock.speed, orlet::MovieClock::kOne);
      menu->SetGarageMovieKey(400);
      EXPECT_EQ(clock.current, 400);
      // Plays the end of the movie by hand. The next update has to clear the mark and move the
      // clock back from 400, which is how the movie repeats although its own loop count is 0.
      clock.finished = 1;
      menu->UpdateState();
      EXPECT_EQ(clock.finished, 0) << "rewound when it finished";
      EXPECT_LT(clock.current, 400);
    } else {
      // Nothing to switch or move.
      menu->SetGarageMoviePlaying(false);
      menu->SetGaragePaused(true);
      menu->SetGaragePaused(false);
      menu->SetGarageMovieKey(400);
      menu->UpdateState();
    }
    // The stack shares ownership of the menu. Dropping it here lets the menu die within the
    // iteration, before the records, level and camera it worked on leave scope.
    GameStateStack::Get().Clear();
  }
}

TEST_F(MenuStatesTest, MainMenuFlashRunsFromOneToZero) {
  GS_MainMenu menu;
  EXPECT_EQ(menu.GetFlashAlpha(), 0.0f);
  // A duration of 0 must leave the alpha at 0 and not start a flash that has no time to fade. With
  // 200 ms the alpha stands at exactly 1 before any update has run.
  menu.FlashScreen(0);
  EXPECT_EQ(menu.GetFlashAlpha(), 0.0f) << "nothing for 0 ms";
  menu.FlashScreen(200);
  EXPECT_EQ(menu.GetFlashAlpha(), 1.0f);
}

// While the main menu is shown the texture loader streams nothing and loads every texture at its
// finest allowed level; leaving the menu lets it stream again.
TEST_F(MenuStatesTest, MainMenuHoldsTheTexturesAtFullQualityWhileItIsShown) {
  // The loader is a process-wide instance that the next line may create. Remembering whether it
  // was there lets the end of the test destroy only an instance made here.
  const bool loaderExisted = kovo::video::TextureLoader::HasInstance();
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  // Puts the setting in the opposite state first, so that the check after Enter proves a change.
  loader.SetFullQuality(false);
  auto menu = PushEntered<GS_MainMenu>();
  EXPECT_TRUE(loader.IsFullQuality()) << "set by Enter";
  menu->Exit();
  EXPECT_FALSE(loader.IsFullQuality()) << "cleared by Exit";
  GameStateStack::Get().Clear();
  if (!loaderExisted) kovo::video::TextureLoader::DestroyInstance();
}

// Outside a race the level scripts flash the main menu while it is the top state and see its
// camera lock; under another state, or without a menu, they flash nothing.
TEST_F(MenuStatesTest, LevelScriptsReachTheMainMenuWhileItLives) {
  GameLuaVM vm;
  LuaGameApi::Register(&vm);
  {
    auto menu = std::make_shared<GS_MainMenu>();
    // The link is there before the menu is pushed: being constructed is enough for scripts to
    // reach it, while flashing also needs it to be the top state.
    ASSERT_EQ(LuaApiLinks::MainMenu(), menu.get());
    GameStateStack::Get().Push(menu);
    GameStateStack::Get().Push(std::make_shared<GS_Pause>());
    // The script must run without an error even though the flash is refused, hence the assertion
    // on the call and the separate check of the alpha.
    ASSERT_TRUE(vm.DoString("FlashScreen(200)"));
    EXPECT_EQ(menu->GetFlashAlpha(), 0.0f) << "a menu under the pause does not flash";
    GameStateStack::Get().TakeTop();
    ASSERT_TRUE(vm.DoString("FlashScreen(200)"));
    EXPECT_EQ(menu->GetFlashAlpha(), 1.0f);
    EXPECT_FALSE(LuaApiLinks::MainMenu()->IsMenuCameraLocked());
    menu->SetMenuCameraLocked(true);
    EXPECT_TRUE(LuaApiLinks::MainMenu()->IsMenuCameraLocked());
    GameStateStack::Get().Clear();
  }
  EXPECT_EQ(LuaApiLinks::MainMenu(), nullptr);
  EXPECT_TRUE(vm.DoString("FlashScreen(200)")) << "no menu: nothing flashes";
}

// The game's tutorial links with the rating offer recorded (the overlay's movie is another test's).
class RatingLinks : public GameTutorialLinks {
 public:
  void ShowRateThisGame() override { ++ratings; }
  int ratings = 0;
};

// The main menu's opening tells the tutorial manager whether this is a normal entry: a requested
// rating is offered only on a later entry, not on the first after the start.
TEST_F(MenuStatesTest, MainMenuOpeningTellsTheTutorialsAndOffersTheRatingOnlyOnLaterEntries) {
  kovo::profile::PlayerProfile profile;
  // Declared before the manager, which is given the links by reference and so must not outlive
  // them.
  RatingLinks links;
  TutorialManager tutorials(links);
  struct Case {
    const char* why;
    bool firstEntry;
    int ratings;
  } cases[] = {
      {"the first entry after the start is not a normal one", true, 0},
      {"a later entry offers the requested rating", false, 1},
  };
  for (const Case& c : cases) {
    links.ratings = 0;
    // The count and the completed quest are set up again in each case, so both begin with a
    // requested rating and differ in the first-entry flag alone. The profile is never passed to
    // the manager.
    profile.SetStat(TutorialManager::kStatReviewCount, 1);
    tutorials.OnQuestCompleted(nullptr);  // past the threshold: a rating is requested
    FirstMainMenuEntry() = c.firstEntry;
    GS_MainMenu menu;
    for (int step = 0; step <= GS_MainMenu::kLastUiStep + 1; ++step) menu.LoadStep();
    EXPECT_EQ(links.ratings, c.ratings) << c.why;
  }
}

// The running services reach the tutorial manager's overlay movie and its visibility.
TEST_F(MenuStatesTest, RunningServicesCallTheTutorialOverlayAndAskWhetherItShows) {
  RunningMenuServices running;
  // Called before a tutorial manager exists: the call has to pass without effect and the question
  // has to be answered with false.
  running.CallTutorialMovie("ShowRateThisGame", true);
  EXPECT_FALSE(running.IsTutorialDialogOpen()) << "no tutorial manager";

  GameTutorialLinks links;
  TutorialManager tutorials(links);
  tutorials.Init();
  ASSERT_NE(opener_.last, nullptr);
  // Kept aside because opener_.last moves on with each movie opened, while the checks below are
  // about the overlay that Init opened.
  flinta_test::RecordingMovie* movie = opener_.last;
  tutorials.ReadList(sequence_test::TutorialListXml({{"t_menu", "menu.xml"}}));
  // The same call as before now reaches the overlay, even though no tutorial is running. Receiving
  // calls and being shown are separate: the dialog counts as open only once a tutorial from the
  // list has been started.
  running.CallTutorialMovie("ShowRateThisGame", true);
  EXPECT_EQ(movie->Last(), "ShowRateThisGame(true)");
  EXPECT_FALSE(running.IsTutorialDialogOpen());
  ASSERT_TRUE(tutorials.StartTutorial("t_menu"));
  EXPECT_TRUE(running.IsTutorialDialogOpen()) << "the overlay shows while a tutorial runs";
}

}  // namespace
}  // namespace kovo::states
