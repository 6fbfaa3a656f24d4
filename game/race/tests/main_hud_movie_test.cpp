// The HUD over a real movie file played by the Flash player: the opener the game installs, the
// movie's root functions called with typed arguments, the HUD's natives on the movie's player and
// the mission objects they make.

#include "game/race/main_hud_movie.h"
#include "game/race/tests/started_flash_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/input_map.h"
#include "game/race/main_hud.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_movie.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/touch_layout_movie.h"

namespace {

using flinta::testing::Bytes;

// The file a menu opens for the HUD's movie in a folder.
constexpr const char* kMovieFile = "mainhud.fws";

// What the movie's root functions received, as "name(arguments)".
std::vector<std::string>& RootCalls() {
  // The recorder is a plain function that captures nothing, so the calls go to a list with static
  // lifetime. It outlives each test, which is why SetUp empties it.
  static std::vector<std::string> calls;
  return calls;
}

// The text shows the type each argument arrived with: a string gets quotes and a bool reads true
// or false, while the rest go through convertToString. The number 42 thus gives
// UpdateProgress(42), and the string "42" would give UpdateProgress("42"). A call without a name
// is written with an empty one.
void RecordRootCall(const flinta::FunctionCall& call) {
  std::string text = std::string(call.name != nullptr ? call.name : "") + "(";
  for (int i = 0; i < call.argCount; ++i) {
    const flinta::ASValue& argument = call.arg(i);
    if (i > 0) text += ", ";
    if (argument.isString()) {
      text += "\"" + std::string(argument.toCStr()) + "\"";
    } else if (argument.isBool()) {
      text += argument.toBool() ? "true" : "false";
    } else {
      text += argument.convertToString().c_str();
    }
  }
  RootCalls().push_back(text + ")");
}

// An ActionScript 3 movie of frameCount empty frames.
Bytes HudMovieFile(int frameCount) {
  flinta::testing::SwfMovie movie;
  movie.frameCount = frameCount;
  constexpr uint8_t kActionScript3 = 0x08;
  // The attributes tag goes in ahead of the frames, with the flag in the first of its four bytes.
  // The player then reports the movie as ActionScript 3, which the first test checks through
  // isAS3().
  movie.tags.tag(flinta::kTagFileAttributes, Bytes{kActionScript3, 0, 0, 0});
  // One show-frame tag per frame keeps the timeline as long as the frame count in the header says.
  for (int frame = 0; frame < frameCount; ++frame) movie.tags.tag(flinta::kTagShowFrame, Bytes{});
  return movie.build(false);
}

// The members are built in the order folder, player, opener and go in reverse. Each test makes its
// HUD as a local, so the HUD is gone before the opener, the player and the file it was loaded
// from.
class HudMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RootCalls().clear();
    // Eight frames leave room after the four warm-up updates and the one further update of the
    // first test, so the timeline does not reach its end and wrap round.
    folder.write(kMovieFile, HudMovieFile(8));
  }
  // This path uses the HUD's own movie name, while SetUp writes kMovieFile. A HUD that has a movie
  // therefore also shows that the name was turned into that of the file on disk.
  std::string MoviePath() const { return folder / MainHud::kMovieName; }
  static flinta::MovieController* PlayedBy(MainHud& hud) {
    // The cast holds only for a movie opened by the real Flash player, so check HasMovie() first
    // and don't use this on a HUD made with the recording opener.
    return static_cast<flinta::MovieController*>(hud.GetMovie().GetController());
  }
  // Stands in for the movie's script: a root function recording its calls.
  static void DefineRootFunction(MainHud& hud, const char* name) {
    flinta::ASValue function;
    function.setCppFunction(RecordRootCall);
    // The function becomes a member of the root clip under the name the HUD calls, so it must be
    // set before the call that should be recorded.
    PlayedBy(hud)->getRootInstance()->getRootMovie()->setMember(flinta::StringI(name), function);
  }

  flinta::testing::TempFolder folder;
  race_test::StartedFlashPlayer player;
  HudMovieOpener opener;
};

TEST_F(HudMovieTest, TheHudPlaysTheMovieFileAndCallsItsRootFunctions) {
  // Building the fixture's opener installs it. That has to come before the HUD is made, since
  // MainHud opens its movie in the constructor.
  ASSERT_EQ(flinta::movieOpener(), &opener);
  hud_test::NeutralHudServices hudServices;
  MainHud hud(MoviePath(), hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  flinta::MovieController* movie = PlayedBy(hud);
  ASSERT_NE(movie->getPlayer(), nullptr);
  EXPECT_TRUE(movie->getPlayer()->isAS3());
  flinta::Root* root = movie->getRootInstance();
  EXPECT_TRUE(root->firstFrameDone()) << "the HUD advanced its movie";
  EXPECT_EQ(root->framesRunLastAdvance(), 1) << "one frame a step";

  DefineRootFunction(hud, "UpdateProgress");
  DefineRootFunction(hud, "StartQTE");
  DefineRootFunction(hud, "HideMinigame");
  DefineRootFunction(hud, "DisplayMessage");
  hud.UpdateProgress(42);
  hud.StartQTE("rapid_0");
  hud.HideMinigame(true);
  // Rating 1 is sent as two strings, a performance name and a text. The neutral services have no
  // such text, so the id comes back with an exclamation mark in front.
  hud.DisplayMessage("stunt", 2, "text", "100", "", 7, 1);
  hud.Call("NotInTheMovie", 1.0);
  const std::vector<std::string> expected = {
      "UpdateProgress(42)",
      "StartQTE(\"rapid_0\")",
      "HideMinigame(true)",
      "DisplayMessage(\"stunt\", 2, \"text\", \"100\", \"\", 7, \"perfect_performance\", \"!STR_STUNTRATING_PERFECT\")",
  };
  EXPECT_EQ(RootCalls(), expected) << "a function the movie lacks has no effect";

  // A frame lasts 1000 / 30 = 33.3 ms, so 34 is the first whole number of milliseconds that covers
  // one.
  hud.GetMovie().Update(34);  // one frame of the movie's 30 a second
  EXPECT_EQ(root->framesRunLastAdvance(), 1);
  hud.Render();  // no render handler: drawing does nothing, and nothing fails
}

TEST_F(HudMovieTest, TheWarmUpLandsTheTimelineOnItsFourthFrame) {
  hud_test::NeutralHudServices hudServices;
  MainHud hud(MoviePath(), hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  flinta::MovieController* movie = PlayedBy(hud);
  flinta::Root* root = movie->getRootInstance();
  ASSERT_NE(root, nullptr);
  // The ActionScript 3 stage is the display root: it advances the root clip, one frame a step.
  EXPECT_EQ(root->getRootCharacter(), movie->getPlayer()->getStage());
  EXPECT_EQ(root->getRootMovie()->getParent(), root->getRootCharacter()) << "the root clip is the stage's child";
  // Frames are counted from 0, so 3 is the fourth.
  EXPECT_EQ(root->getRootMovie()->getCurrentFrame(), 3) << "four warm-up updates, four frames";
}

TEST_F(HudMovieTest, MoviesThatCannotBePlayedLeaveTheHudWithoutMovie) {
  folder.write("empty.swf", Bytes{});
  folder.write("text.swf", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
  // The three names cover a path with no file, a file of zero bytes and a file whose bytes are no
  // movie. The HUD must still be built in each case, and a call on it returns false.
  for (const char* name : {"absent.swf", "empty.swf", "text.swf"}) {
    SCOPED_TRACE(name);
    hud_test::NeutralHudServices hudServices;
    MainHud hud(folder / name, hudServices);
    EXPECT_FALSE(hud.GetMovie().HasMovie());
    EXPECT_FALSE(hud.Call("UpdateProgress", 1.0));
  }
}

// The maker the missions' bindings install: it is handed the movie's player and the record.
flinta::Player* g_makerPlayer = nullptr;
Quest* g_makerQuest = nullptr;
// The maker is installed as a plain function pointer, so it leaves what it was given in globals.
// It returns the object with one reference already taken, which the receiver has to drop.
flinta::ASObject* RecordingMissionMaker(flinta::Player* player, Quest* quest) {
  g_makerPlayer = player;
  g_makerQuest = quest;
  flinta::ASObject* object = new flinta::ASObject(player);
  object->addRef();
  return object;
}

TEST_F(HudMovieTest, TheMoviesPlayerHasTheHudNativesAndHandsOutTheMakersMissionObjects) {
  hud_test::NeutralHudServices hudServices;
  MainHud hud(MoviePath(), hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  flinta::Player* player = PlayedBy(hud)->getPlayer();
  flinta::ASClass* manager = player->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true);
  ASSERT_NE(manager, nullptr);
  flinta::ASValue tap;
  EXPECT_TRUE(manager->findBuiltinMember(flinta::StringI("QTEInteraction"), &tap));

  Quest quest;
  EXPECT_EQ(MakeHudMissionObject(hud.GetMovie().GetController(), &quest), nullptr) << "no maker installed";
  SetHudMissionMaker(RecordingMissionMaker);
  flinta::ASObject* mission = MakeHudMissionObject(hud.GetMovie().GetController(), &quest);
  // The maker is global, so it is removed before the assertions: a failing ASSERT leaves the test
  // at once and would otherwise keep it installed for later tests.
  SetHudMissionMaker(nullptr);
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(g_makerPlayer, player);
  EXPECT_EQ(g_makerQuest, &quest);
  // This gives back the reference the maker took.
  mission->dropRef();
}

TEST(HudMissionObjectTest, AMovieWithoutPlayerOrAMissingMissionGetsNoMissionObject) {
  flinta_test::RecordingMovieOpener recording;
  hud_test::NeutralHudServices hudServices;
  MainHud hud("MainHUD.swf", hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  // With a maker installed, a null result can only come from the controller: first one without a
  // Flash player, then none at all.
  SetHudMissionMaker(RecordingMissionMaker);
  Quest quest;
  EXPECT_EQ(MakeHudMissionObject(hud.GetMovie().GetController(), &quest), nullptr);
  EXPECT_EQ(MakeHudMissionObject(nullptr, &quest), nullptr);
  SetHudMissionMaker(nullptr);
}

// The handlers the HUD's button ran.
std::vector<std::string>& ButtonEvents() {
  static std::vector<std::string> events;
  return events;
}

void RecordButtonEvent(const flinta::FunctionCall& call) { ButtonEvents().push_back(call.name); }

TEST_F(HudMovieTest, TouchesReachTheMoviesButtonsAndTheHudAnswersWhetherOneTookThem) {
  // The layout replaces the file SetUp wrote, so it must be written before the HUD opens it. The
  // button lies at 0, 0 and the menu_ clip at 50, 0, which the taps at 5, 5 and 55, 5 hit.
  folder.write(kMovieFile, flinta::testing::touchLayoutMovie({{"btn_pause", 1, 0, 0}, {"menu_map", 2, 50, 0}}));
  hud_test::NeutralHudServices hudServices;
  MainHud hud(MoviePath(), hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  flinta::MovieController* movie = PlayedBy(hud);
  flinta::Character* button = movie->findCharacter("btn_pause", nullptr);
  ASSERT_NE(button, nullptr);
  // No row expects onReleaseOutside. It is recorded too, so that a release wrongly seen as outside
  // the button would show up in the events.
  for (const char* handler : {"onPress", "onRelease", "on_clicked", "onReleaseOutside"}) {
    flinta::ASValue function;
    function.setCppFunction(RecordButtonEvent);
    button->setMember(flinta::StringI(handler), function);
  }
  struct Row {
    const char* why;
    float x, y;
    bool taken;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"a tap on the button: a click at once, as plain Flash", 5, 5, true, {"onPress", "onRelease", "on_clicked"}},
      {"a tap on the movie's background", 150, 150, false, {}},
      {"a tap on a menu_ clip is never taken", 55, 5, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ButtonEvents().clear();
    // A finger down, then the event without fingers that releases cursor 0.
    TouchSet touches;
    touches.slots[0] = TouchSlot{1, kTouchBegan};
    touches.slots[0].curX = row.x;
    touches.slots[0].curY = row.y;
    InputActionEvent finger;
    finger.touches = &touches;
    const bool pressTaken = hud.HandleInput(finger);
    // The event holds a pointer to the touches, so emptying the slot is enough to turn the same
    // event into the release.
    touches.slots[0] = TouchSlot{};
    const bool releaseTaken = hud.HandleInput(finger);
    EXPECT_EQ(pressTaken, row.taken);
    // Press and release must give the same answer, so a tap is either taken whole or left whole
    // for the rest of the game.
    EXPECT_EQ(releaseTaken, row.taken);
    EXPECT_EQ(ButtonEvents(), row.events);
  }
}

}  // namespace
