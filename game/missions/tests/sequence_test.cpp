// The sequence engine, its conditions and action nodes, and the tutorial manager with its
// triggers, through the real manager classes. The tutorial overlay is a recording movie (its root
// calls are the movie contract); menu elements come from a movie the player plays, reached as the
// HUD's menu; the game states above the missions answer through recording links.

#include <gtest/gtest.h>

#include <json/value.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/tests/named_state.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/cars/player_input.h"
#include "game/missions/mission_ui_links.h"
#include "game/missions/sequence_conditions.h"
#include "game/missions/sequence_manager.h"
#include "game/missions/sequence_nodes.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/race/gameplay_state.h"
#include "game/race/quest_link.h"
#include "game/race/race_tutorial_link.h"
#include "game/race/tests/quiet_gameplay_state.h"
#include "game/missions/mission_map.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/tests/menu_test_support.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/tests/recording_movie.h"
#include "libs/oi/offline_store.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

using sequence_test::Condition;
using sequence_test::Element;
using sequence_test::Node;
using sequence_test::SequenceXml;
using sequence_test::Value;
using RecordingMovie = flinta_test::RecordingMovie;

// What the tutorials asked of the game states and of the subsystems not built yet.
class RecordingLinks : public TutorialGameLinks {
 public:
  // A fixed answer: the tests in this file run with a player who is in no clan.
  bool IsInClan() override { return false; }
  // Records the numeric state id and reports success. StateNodesReachTheStates reads the id back:
  // "after loading 1" for the main menu, "after loading 2" for gameplay.
  bool SetStateAfterLoading(int32_t nextState) override {
    calls.push_back("after loading " + std::to_string(nextState));
    return true;
  }
  void SetIntroPaused(bool paused) override { calls.push_back(paused ? "intro paused" : "intro plays"); }
  // Switched on by StartingTutorials to have StartTutorial refuse; that refusal must still count
  // as an attempted start.
  bool IsWaitingForRaceStart() override { return waitingForStart; }
  void TrackTutorialStep(const std::string& id, int32_t step) override {
    calls.push_back("track " + id + " " + std::to_string(step));
  }
  void TrackMissionPlayed(int32_t result) override { calls.push_back("mission played " + std::to_string(result)); }
  bool IsContentPackEnabled() override { return packsEnabled; }
  void ShowRateThisGame() override { calls.push_back("rate this game"); }
  void SetRaceIntro(bool on, bool withBoost) override {
    calls.push_back(std::string("race intro ") + (on ? "on" : "off") + (withBoost ? " with boost" : ""));
  }
  // One list shared by the recording methods, in call order. Building a TutorialManager may
  // already add entries, because launch tutorials are started and tracked there, so tests clear it
  // before the step they check.
  std::vector<std::string> calls;
  bool waitingForStart = false;
  // Off by default. The DLC gate opens by itself only when this is on and a done tutorial is met;
  // the checkTutorialDLC node opens it without this.
  bool packsEnabled = false;
};

// The game's links to the menus, with a played movie as the HUD's.
class TestUiLinks : public MissionUiLinks {
 public:
  // Null until a test sets hud, and "HUD:" addresses then do not resolve, which several cases rely
  // on. Tests that set it put it back to null at their end, because the menu is a local that dies
  // with the test body.
  FlashMenu* GetHudMenu() override { return hud; }
  FlashMenu* hud = nullptr;
};

// Holds what the tests share: a temporary data folder mounted in the stream manager, the recording
// links, a player profile, one sequence manager and, once a test builds it, the tutorial manager.
// Sequences loaded through LoadRoot go to the shared sequence manager; tests that need an empty
// one for each case create their own.
class SequenceTest : public menu_test::MenuTest {
 protected:
  // The base fixture comes first because it prepares the folder that is mounted here. The state
  // stack is emptied so that a state left by an earlier test cannot answer a condition.
  void SetUp() override {
    MenuTest::SetUp();
    UiGameLinks::Set(&uiLinks);
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.path().c_str()), kovo::String());
    GameStateStack::Get().Clear();
  }
  // Undoes the set-up from the users down to what they use: the states and the tutorial manager go
  // while the mount and the UI links still exist, and the base fixture is torn down last.
  void TearDown() override {
    GameStateStack::Get().Clear();
    tutorials.reset();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
    UiGameLinks::Set(nullptr);
    // The configuration is global to the process. An empty root keeps one test's thresholds and
    // car upgrades out of the next test.
    OnlineGameConfig::SetRoot(Json::Value());
    MenuTest::TearDown();
  }
  // The folder is listed when it is mounted: mounted again after each file.
  void WriteText(const std::string& name, const std::string& text) {
    // The write must come before the remount: a file added to a folder that is already mounted
    // would not be in its listing, and loading it would fail like a missing file.
    folder.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.path().c_str()), kovo::String());
  }
  // The tutorials with their overlay (a recording movie) and the list.
  RecordingMovie* MakeTutorials(const std::vector<sequence_test::Tutorial>& list) {
    // The list has to be on disk before Init, which reads it and starts the launch tutorials.
    WriteText("tutorial_list.xml", sequence_test::TutorialListXml(list));
    // The new manager is constructed before the assignment destroys an old one. Tests that build a
    // second manager therefore reset tutorials first, so that two are never alive together.
    tutorials = std::make_unique<TutorialManager>(links);
    // Not owned by the caller: it points at the overlay movie opened during Init and stays null if
    // none was opened.
    RecordingMovie* movie = nullptr;
    {
      // Limited to this block so that just the overlay becomes a recording movie. The fixture's
      // own opener is put back below, and menus loaded later, such as the HUD, are played movies
      // again.
      flinta_test::RecordingMovieOpener recording;
      tutorials->Init();
      movie = recording.last;
    }
    flinta::setMovieOpener(&opener);
    return movie;
  }
  // A sequence of one root, loaded from text.
  std::string LoadRoot(const Element& root, const std::string& name = "s") {
    // Gives back the sequence's name, or an empty string when the text cannot be loaded. The name
    // is also what Find and RunUntilRemoved take.
    return sequences.LoadText(SequenceXml(name, root), name + ".xml");
  }
  // Updates the manager until the sequence of that name is gone; the frame it went in, or -1.
  int RunUntilRemoved(const std::string& name, int frames, int32_t ms = 20) {
    // Frames are counted from 1, so the result equals the number of Update calls made. A sequence
    // removed by the very first call gives 1, not 0.
    for (int frame = 1; frame <= frames; ++frame) {
      sequences.Update(ms);
      if (sequences.Find(name) == nullptr) return frame;
    }
    return -1;
  }

  // The garage showing the definition of that car id as its selected car.
  void SelectGarageCar(const char* carId) {
    // Created on first use, so tests that never select a car run without a garage, and later
    // selections reuse the same one.
    if (garage == nullptr) garage = std::make_unique<kovo::cars::Garage>();
    auto definition = std::make_unique<kovo::cars::CarDefEntity>(nullptr);
    // The entity name and the car id are the same here.
    // ALabelsCarToUpgradeIsTheRacingCarsIdFromTheGarage builds its own definition to tell the two
    // apart.
    definition->SetName(kovo::String(carId));
    definition->carName = kovo::String(carId);
    // The garage is pointed at the new definition before the assignment below destroys the
    // previous one. In the other order it would hold a dead pointer for a moment.
    garage->SetCurrentCarDef(definition.get());
    selectedCar = std::move(definition);
  }

  std::unique_ptr<kovo::cars::Garage> garage;
  // Owns the definition that the garage was given by raw pointer, so it must stay alive as long as
  // that car is selected.
  std::unique_ptr<kovo::cars::CarDefEntity> selectedCar;
  TestUiLinks uiLinks;
  // Declared before tutorials, so it is destroyed after the manager that was built with it.
  RecordingLinks links;
  // Never handed to the tutorial manager by this fixture, yet the triggers read and write its
  // stats, quest progress and inventory. Tests set it up directly and read the results from it.
  kovo::profile::PlayerProfile profile;
  // Also runs the sequences that tutorials start. Starting a tutorial does not advance it: the
  // test has to update this manager as well as the tutorial manager.
  SequenceManager sequences;
  std::unique_ptr<TutorialManager> tutorials;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
};

// Taken by value so that the children can be moved into the node. They run one after the other in
// list order.
Element Serial(std::vector<Element> children) {
  Element node = Node("serial");
  for (Element& child : children) node.Child(std::move(child));
  return node;
}

// An empty wait leaves the attribute out altogether, which tests the node's default of waiting for
// all children.
Element Parallel(std::vector<Element> children, const std::string& wait = "") {
  Element node = Node("parallel");
  if (!wait.empty()) node.Attr("wait", wait);
  for (Element& child : children) node.Child(std::move(child));
  return node;
}

// The node ends when its time is exceeded, not when it is reached. With 20 ms frames Wait(40) ends
// in its third update (20, 40, 60) and Wait(0) in its first.
Element Wait(int ms) { return Node("waitTime").Attr("time", std::to_string(ms)); }

// --- Engine ---

TEST_F(SequenceTest, TreesFinishInTheirFrames) {
  struct Case {
    const char* why;
    Element root;
    int removedInFrame;  // -1: never (within 20 frames)
  };
  // An OR without sub-conditions is false. The success branch would keep the sequence alive, so an
  // end in frame 1 proves that it was not taken.
  Element falseCondition = Node("condition");
  falseCondition.Child(Condition("OR")).Child(Node("waitItemClose", "nodeOk"));
  // The branches are chosen to be told apart by the outcome: success would end within a few
  // frames, failure waits for an item to close and stays for all 20.
  Element noCondition = Node("condition");
  noCondition.Child(Node("debugPrint", "nodeOk")).Child(Node("waitItemClose", "nodeFail"));
  // A serial or parallel needs one call more than its children, because it finds out at the next
  // update that nothing is left. Three one-frame children take calls 1 to 3 and the serial goes in
  // call 4. Wait(0) and Wait(40) end in frames 1 and 3, so ALL goes in frame 4 and FIRST in frame
  // 2. Without children there is nothing to wait for, and the first call ends it.
  const std::vector<Case> cases = {
      {"a serial of three one-frame children ends on the fourth call",
       Serial({Node("debugPrint"), Node("debugPrint"), Node("debugPrint")}), 4},
      {"parallel ALL with children ending in frames 1 and 3 ends in frame 4", Parallel({Wait(0), Wait(40)}), 4},
      {"parallel FIRST ends the frame after its first child", Parallel({Wait(0), Wait(40)}, "FIRST"), 2},
      {"wait=\"first\" in lower case keeps ALL", Parallel({Wait(0), Wait(40)}, "first"), 4},
      {"an empty serial ends at once", Serial({}), 1},
      {"an empty parallel ends at once", Parallel({}), 1},
      {"a false condition without nodeFail ends at once", falseCondition, 1},
      {"a condition node without its condition takes the failure branch", noCondition, -1},
      {"conditionWait without a condition never ends", Node("conditionWait"), -1},
      {"an unknown root type leaves the sequence without root", Node("noSuchKind"), -1},
      {"waitMenu never ends", Serial({Node("waitMenu")}), -1},
  };
  for (const Case& c : cases) {
    // A manager for each case: the cases share the name "s" and some never end, so in a common
    // manager Find would keep returning a leftover from an earlier case.
    SequenceManager manager;
    manager.LoadText(SequenceXml("s", c.root), "s.xml");
    int removed = -1;
    // 20 frames of 20 ms are 400 ms, well beyond the longest wait in the table, so -1 here means
    // that the sequence is stuck and not merely slow.
    for (int frame = 1; frame <= 20 && removed < 0; ++frame) {
      manager.Update(20);
      if (manager.Find("s") == nullptr) removed = frame;
    }
    EXPECT_EQ(removed, c.removedInFrame) << c.why;
  }
}

TEST_F(SequenceTest, FirstModeStillUpdatesTheOtherChildInItsLastFrame) {
  sequences.LoadText(SequenceXml("s", Parallel({Wait(0), Wait(1000)}, "FIRST")), "s.xml");
  // The cast is unchecked and relies on the root having been written as a parallel two lines
  // above.
  const auto* root = static_cast<const ParallelNode*>(sequences.Find("s")->GetRoot());
  // Kept as a raw pointer across the update below. It stays valid because FIRST removes the
  // sequence one frame after its first child ends, and just one frame is run.
  const SequenceNode* slow = root->GetChildren()[1].get();
  sequences.Update(20);
  EXPECT_FALSE(slow->IsFinished());
  EXPECT_EQ(root->GetWaitMode(), ParallelNode::kWaitFirst);
}

TEST_F(SequenceTest, FilesAreReadThroughTheDataFoldersAndListedInLoadOrder) {
  WriteText("twice.xml", SequenceXml("twice", Serial({Node("debugPrint")})));
  EXPECT_EQ(sequences.Load("twice.xml"), "twice");
  sequences.Update(20);  // the first one is one frame ahead
  EXPECT_EQ(sequences.Load("twice.xml"), "twice");
  Sequence* older = sequences.Find("twice");
  // Two sequences may carry the same name. Find then returns the one loaded first, which is also
  // the front of the list.
  EXPECT_EQ(older, sequences.GetSequences().front().get());
  EXPECT_EQ(sequences.GetCount(), 2u);
  // This is the second update for the older sequence: its debugPrint ran in the first and the
  // serial ends now. The newer one has just had its first, so one sequence is left.
  sequences.Update(20);  // the older one ends
  EXPECT_EQ(sequences.GetCount(), 1u);
  // A file that cannot be opened gives an empty name and adds nothing, which the count at the end
  // confirms.
  EXPECT_EQ(sequences.Load("missing.xml"), "");
  // The elements are left open on purpose. The text is not well-formed XML, so the load fails as a
  // whole instead of keeping a partial tree.
  WriteText("broken.xml", "<sequence name=\"b\"><sequenceNode type=\"serial\">");
  EXPECT_EQ(sequences.Load("broken.xml"), "");
  EXPECT_EQ(sequences.GetCount(), 1u);
}

// The number of nested serial levels a loaded tree kept.
int LoadedDepth(const SequenceNode* node) {
  // Follows the first child only, which is enough for the trees below with one child to a level. A
  // node that is not a serial still counts as one level and ends the walk; a null root gives 0. A
  // loop is used so that measuring a deep tree needs no deep recursion.
  int depth = 0;
  while (node != nullptr) {
    ++depth;
    const auto* serial = dynamic_cast<const SerialNode*>(node);
    node = serial != nullptr && !serial->GetChildren().empty() ? serial->GetChildren()[0].get() : nullptr;
  }
  return depth;
}

TEST_F(SequenceTest, NestingDeeperThanTheLimitCreatesNothingBelowIt) {
  // An ordinary depth, the limit itself, the first depth beyond it, and one so large that
  // unbounded recursion while loading or destroying the tree could exhaust the stack.
  for (int levels : {10, kMaxSequenceDepth, kMaxSequenceDepth + 1, 20000}) {
    std::string text = "<sequence name=\"deep\">";
    // All opening tags first and then as many closing ones, so each serial is the one child of the
    // serial before it.
    for (int i = 0; i < levels; ++i) text += "<sequenceNode type=\"serial\">";
    for (int i = 0; i < levels; ++i) text += "</sequenceNode>";
    text += "</sequence>";
    SequenceManager manager;
    // Exceeding the depth is not a load error: the sequence is still registered under its name,
    // merely cut. An assertion, because the next line uses the result of Find without a null
    // check.
    ASSERT_EQ(manager.LoadText(text, "deep.xml"), "deep");
    // One level past the limit keeps exactly the limit, so the cut falls on the first node that is
    // too deep and leaves those above it in place.
    EXPECT_EQ(LoadedDepth(manager.Find("deep")->GetRoot()), std::min(levels, kMaxSequenceDepth)) << levels;
    manager.Update(20);  // the innermost empty serial ends; the tree unwinds without recursion trouble
  }
}

// --- Conditions ---

bool EvaluateCondition(const Element& condition) {
  // The condition goes out as XML text and comes back through the real loader, so the test covers
  // the reading of attributes and children as well as the evaluation.
  std::string text;
  sequence_test::Write(condition, &text);
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(text.c_str()));
  SequenceLoadContext context;
  std::unique_ptr<SequenceCondition> loaded = LoadSequenceCondition(document.first_child(), context);
  EXPECT_NE(loaded, nullptr);
  // The expectation above has already recorded the failure; returning here avoids using the null
  // pointer, and the remaining cases still run.
  if (loaded == nullptr) return false;
  // Evaluated before the release below, after which the condition must not be used.
  const bool result = loaded->Evaluate();
  ReleaseSequenceCondition(loaded);
  return result;
}

// A null subState and a negative waitInit mean that the element is left out. Zero cannot stand for
// absent, because waitInit 0 and 1 are both values under test.
Element GameStateCondition(const char* name, const char* subState, int waitInit) {
  Element state{"GameState", {{"name", name}}, {}};
  if (subState != nullptr) state.Attr("substate", subState);
  Element condition = Condition("CheckGameState");
  condition.Child(state);
  if (waitInit >= 0) condition.Child(Value("waitInit", std::to_string(waitInit)));
  return condition;
}

TEST_F(SequenceTest, ConditionsTestTheGame) {
  QuietGameplayState gameplay;
  // The known sub-state names are answered by this gameplay state although it is never pushed on
  // the stack. Racing is the sub-state that "subStatePlaying" matches and "subStateIntro" does
  // not.
  gameplay.SetSubState(GameplayState::kSubStateRacing);
  auto playing = std::make_shared<NamedState>(kStateGamePlay);
  auto inactiveMenu = std::make_shared<NamedState>(kStateMainMenu, 0);
  // No HUD menu is set in this test, so the address finds no element and the condition must be
  // false instead of calling a method on nothing.
  Element unresolvable = Condition("CheckMethod");
  unresolvable.Child(Value("UIAddress", "HUD:Main/nothing")).Child(Value("method", "isReady"));
  // Leaves of known outcome for the OR and AND rows: the map area change always holds, an empty
  // stack never does.
  const auto holds = [] { return Condition("ChangeGameArea"); };
  const auto fails = [] { return GameStateCondition("GS_MainMenu", nullptr, -1); };
  // Builds an AND or OR around the given children, which may be groups themselves; the nested rows
  // use that.
  const auto group = [](const char* type, std::vector<Element> children) {
    Element condition = Condition(type);
    for (Element& child : children) condition.Child(std::move(child));
    return condition;
  };
  struct Case {
    const char* why;
    std::shared_ptr<GameState> top;
    Element condition;
    bool expected;
  };
  // The rows put the deciding sub-condition first and last, so that stopping at the wrong moment
  // shows. In the NoSuchKind row the AND still holds: a kind that cannot be created is dropped,
  // and counting it as false would fail the row.
  const std::vector<Case> cases = {
      {"AND without sub-conditions holds", nullptr, Condition("AND"), true},
      {"OR without sub-conditions does not", nullptr, Condition("OR"), false},
      {"OR holds when a later sub-condition holds", nullptr, group("OR", {fails(), holds()}), true},
      {"OR holds when the first one does", nullptr, group("OR", {holds(), fails()}), true},
      {"OR fails when none holds", nullptr, group("OR", {fails(), fails()}), false},
      {"AND fails when one fails", nullptr, group("AND", {holds(), fails()}), false},
      {"AND holds when all hold", nullptr, group("AND", {holds(), holds()}), true},
      {"nested: AND of an OR that holds", nullptr, group("AND", {group("OR", {fails(), holds()}), holds()}), true},
      {"nested: OR of an AND that fails", nullptr, group("OR", {group("AND", {holds(), fails()}), fails()}), false},
      {"a kind that creates nothing is skipped", nullptr, group("AND", {Condition("NoSuchKind"), holds()}), true},
      {"an empty stack", nullptr, GameStateCondition("GS_MainMenu", nullptr, -1), false},
      {"a known sub-state of the gameplay state decides without the name", playing,
       GameStateCondition("GS_MainMenu", "subStatePlaying", -1), true},
      {"another known sub-state", playing, GameStateCondition("GS_GamePlay", "subStateIntro", -1), false},
      {"an unknown sub-state compares the name", playing, GameStateCondition("GS_GamePlay", "subStateWhatever", -1),
       true},
      {"the names differ", playing, GameStateCondition("GS_MainMenu", nullptr, -1), false},
      {"waitInit 1 on an inactive state", inactiveMenu, GameStateCondition("GS_MainMenu", nullptr, 1), false},
      {"waitInit 0 on an inactive state", inactiveMenu, GameStateCondition("GS_MainMenu", nullptr, 0), true},
      {"a method of an element that does not resolve", nullptr, unresolvable, false},
      {"the map area change always holds", nullptr, Condition("ChangeGameArea"), true},
  };
  for (const Case& c : cases) {
    // The stack is global, so it is emptied for each row. A null top therefore tests an empty
    // stack and not the state of the row before.
    GameStateStack::Get().Clear();
    if (c.top != nullptr) GameStateStack::Get().Push(c.top);
    EXPECT_EQ(EvaluateCondition(c.condition), c.expected) << c.why;
  }
}

TEST_F(SequenceTest, UserActionsAreHeardFromTheSequencesLoad) {
  struct Case {
    const char* why;
    const char* param;  // null: none
    // Pairs of action and value, sent in order before the first update.
    std::vector<std::pair<int, int>> events;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a nitro before its node is reached counts", nullptr, {{kGameInputNitro, 0}}, true},
      {"another action does not", nullptr, {{kGameInputStunt360, 0}}, false},
      {"a parameter must match", "2", {{kGameInputNitro, 1}}, false},
      {"the matching parameter", "2", {{kGameInputNitro, 1}, {kGameInputNitro, 2}}, true},
  };
  for (const Case& c : cases) {
    SequenceManager manager;
    // Must exist before the sequence is loaded, because the condition attaches itself to the
    // player's controller while loading. A controller made later would not be heard.
    kovo::cars::PlayerInputController controller(nullptr, kovo::cars::AiInputParams(),
                                                 kovo::cars::PlayerInputBlock());
    Element action = Condition("UserAction").Attr("action", "GAME_INPUT_NITRO");
    if (c.param != nullptr) action.Attr("param", c.param);
    Element wait = Node("conditionWait");
    wait.Child(action);
    // The wait keeps the condition's node from being reached for its first six frames. The events
    // are sent before any of them, so they count only if the condition has been listening since
    // the load.
    manager.LoadText(SequenceXml("s", Serial({Wait(100), wait})), "s.xml");
    for (const auto& [kind, value] : c.events) {
      InputActionEvent event;
      event.action = kind;
      event.value = value;
      controller.OnInputEvent(event);
    }
    bool ended = false;
    // The wait of 100 ms ends in frame 6, the condition's node in frame 7 and the serial in frame
    // 8. Twelve frames therefore leave room for a success, while a condition that was not met is
    // still waiting.
    for (int frame = 0; frame < 12 && !ended; ++frame) {
      manager.Update(20);
      ended = manager.Find("s") == nullptr;
    }
    EXPECT_EQ(ended, c.expected) << c.why;
  }
}

TEST_F(SequenceTest, AUserActionOutlivesThePlayersController) {
  Element wait = Node("conditionWait");
  wait.Child(Condition("UserAction").Attr("action", "GAME_INPUT_NITRO"));
  {
    kovo::cars::PlayerInputController controller(nullptr, kovo::cars::AiInputParams(),
                                                 kovo::cars::PlayerInputBlock());
    // Loaded inside the block, while the controller lives, so that the condition has something to
    // listen to. The block's end then destroys the controller under a sequence that goes on.
    sequences.LoadText(SequenceXml("s", wait), "s.xml");
    const auto* node = static_cast<const ConditionWaitNode*>(sequences.Find("s")->GetRoot());
    EXPECT_TRUE(static_cast<UserActionCondition*>(node->GetCondition())->IsListening());
  }
  const auto* node = static_cast<const ConditionWaitNode*>(sequences.Find("s")->GetRoot());
  // The controller's destruction has to detach the condition. If it still believed it was
  // listening, it would later use a controller that is gone.
  EXPECT_FALSE(static_cast<UserActionCondition*>(node->GetCondition())->IsListening());
  // Evaluates the condition once more with no controller alive.
  sequences.Update(20);
  // Without a controller at load the condition hears nothing and still clears.
  sequences.LoadText(SequenceXml("t", wait), "t.xml");
  // Being unable to listen is no load error: the sequence exists all the same.
  EXPECT_NE(sequences.Find("t"), nullptr);
}

// --- Action nodes ---

TEST_F(SequenceTest, WaitTimeEndsWhenItsTimeIsOverrun) {
  // The time has to be exceeded. For 100 ms in steps of 20, five updates reach exactly 100 and the
  // sixth makes 120; for 0 ms the first update is enough.
  for (const auto& [time, elapsed, updates] : std::vector<std::tuple<int, int, int>>{{100, 20, 6}, {0, 20, 1}}) {
    WaitTimeNode node;
    pugi::xml_document document;
    document.load_string(("<n time=\"" + std::to_string(time) + "\"/>").c_str());
    SequenceLoadContext context;
    // The node is loaded and updated on its own, without a sequence or manager, so the count is
    // its own and includes no extra frame of a parent.
    node.Load(document.first_child(), context);
    int count = 0;
    // The bound of 100 turns a node that never finishes into a failed comparison instead of a test
    // that hangs.
    while (!node.IsFinished() && count < 100) {
      node.Update(elapsed);
      ++count;
    }
    EXPECT_EQ(count, updates) << time;
  }
}

TEST_F(SequenceTest, InvokeMethodParams) {
  struct Case {
    const char* why;
    const char* params;
    std::vector<std::string> expected;
    bool surplus;
  };
  // The surplus flag tells that pairs were dropped for lack of places: twelve pairs give ten
  // arguments and true. An unknown type also loses its pair but leaves the flag false, because
  // there was room.
  const std::vector<Case> cases = {
      {"three pairs keep their order", "int:3, string:abc, bool:true", {"3", "\"abc\"", "true"}, false},
      {"commas and blanks between pairs are skipped", "int:3,,  bool:false", {"3", "false"}, false},
      {"an unknown type adds nothing", "float:1.5", {}, false},
      {"no pair at all", "", {}, false},
      {"at most ten places",
       "int:1,int:2,int:3,int:4,int:5,int:6,int:7,int:8,int:9,int:10,int:11,int:12",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       true},
  };
  // Used just to turn values into text; no call is made on it. Strings are described with their
  // quotes, so the string abc cannot be confused with a bare word.
  flinta_test::RecordingMovie describer;
  for (const Case& c : cases) {
    // Reset for each case, so a true left by one row cannot pass for the result of the next.
    bool surplus = false;
    const std::vector<flinta::ASValue> arguments = ChangeUIElementPropertyNode::ParseParams(c.params, &surplus);
    std::vector<std::string> described;
    for (const flinta::ASValue& argument : arguments) described.push_back(describer.Describe(argument));
    EXPECT_EQ(described, c.expected) << c.why;
    EXPECT_EQ(surplus, c.surplus) << c.why;
  }
}

TEST_F(SequenceTest, TutorialNodesCallTheOverlay) {
  // An empty list still opens the overlay, which is all these nodes need, and starts no tutorial
  // that could make calls of its own.
  RecordingMovie* movie = MakeTutorials({});
  ASSERT_NE(movie, nullptr);
  struct Case {
    const char* why;
    Element node;
    std::string expected;
  };
  // Padding moves the corner out by its amount and widens the size by twice that: x 10, y 20, w
  // 30, h 40 with padding 5 give 5, 15, 40, 50. Attributes that are left out become empty strings
  // or 0, and the character is shown unless the XML says false.
  const std::vector<Case> cases = {
      {"a dialog's defaults show the character",
       Node("openTutorialDialog").Attr("characterID", "3").Attr("text", "STR_T").Attr("buttonText", "STR_B"),
       "ShowDialog(3, \"STR_T\", \"STR_B\", 0, true)"},
      {"a dialog without its character",
       Node("openTutorialDialog").Attr("characterID", "1").Attr("distribution", "2").Attr("showCharacter", "false"),
       "ShowDialog(1, \"\", \"\", 2, false)"},
      {"closing the dialog", Node("closeTutorialDialog"), "HideDialog()"},
      {"a fence from the XML with padding",
       Node("restrictInput").Attr("x", "10").Attr("y", "20").Attr("w", "30").Attr("h", "40").Attr("padding", "5"),
       "RestrictTap(5, 15, 40, 50, false)"},
      {"a fence whose element does not resolve keeps the XML values",
       Node("restrictInput").Attr("UIAddress", "HUD:Main/none").Attr("x", "1").Attr("w", "2"),
       "RestrictTap(1, 0, 2, 0, false)"},
      {"lifting the fence", Node("unrestrictInput"), "UnRestrictTap()"},
  };
  for (const Case& c : cases) {
    // Cleared so that Last cannot return the call of the case before when a node makes none.
    movie->calls.clear();
    LoadRoot(c.node);
    // One update both runs the node and removes the sequence. A single action as the root has no
    // parent that needs a further frame to notice its end.
    sequences.Update(20);
    EXPECT_EQ(movie->Last(), c.expected) << c.why;
    EXPECT_EQ(sequences.Find("s"), nullptr) << c.why;
  }
  // Checked apart from the table because its effect is a flag in the tutorial manager and not a
  // call to the overlay.
  LoadRoot(Node("checkTutorialDLC"));
  sequences.Update(20);
  EXPECT_TRUE(tutorials->IsDlcGateOpen());
}

TEST_F(SequenceTest, ElementNodesActOnThePlayedMovie) {
  RecordingMovie* overlay = MakeTutorials({});
  FlashMenu hud;
  WriteMovie("hud.fws", {{"button", 1, 100, 50}});
  ASSERT_TRUE(hud.Load((folder / "Hud.swf").c_str()));
  // Has to be set before the handle below is made, because the handle resolves its "HUD:" address
  // through this menu.
  uiLinks.hud = &hud;
  FlashElementHandle button("HUD:Main/button");
  ASSERT_TRUE(button.IsValid());
  // Read while the button still stands where the movie placed it, at 100, 50.
  const flinta::Rect bounds = button.Get().getWorldBounds();

  // Both children address the same property. The second value has no colon and so no second
  // coordinate: it must be ignored, leaving 120, -40 from the first.
  Element move = Node("changeUIElementProperty");
  move.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/button"}, {"Property", "position"}, {"Value", "120:-40"}}, {}});
  move.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/button"}, {"Property", "position"}, {"Value", "7"}}, {}});
  LoadRoot(move);
  sequences.Update(20);
  EXPECT_FLOAT_EQ(button.Get().getPosition().x, 120.0f);
  EXPECT_FLOAT_EQ(button.Get().getPosition().y, -40.0f);

  Element hide = Node("changeUIElementProperty");
  hide.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/button"}, {"Property", "visible"}, {"Value", "yes"}}, {}});
  LoadRoot(hide);
  sequences.Update(20);

  // The fence around the element's world bounds (taken before the move) with padding 10.
  Element back = Node("changeUIElementProperty");
  // Puts the button back where it was when its bounds were read, so that the fence can be compared
  // with those earlier bounds.
  back.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/button"}, {"Property", "position"}, {"Value", "100:50"}}, {}});
  LoadRoot(Serial({back, Node("restrictInput").Attr("UIAddress", "HUD:Main/button").Attr("padding", "10")}));
  // Three frames for the move, the fence and the end of the serial.
  for (int i = 0; i < 3; ++i) sequences.Update(20);
  const int left = static_cast<int>(bounds.x_min), top = static_cast<int>(bounds.y_min);
  const int width = static_cast<int>(bounds.x_max - bounds.x_min), height = static_cast<int>(bounds.y_max - bounds.y_min);
  // The padding of 10 takes 10 from the left and top and adds 20 to the width and height. The
  // position comes from the element and not from x and y attributes, which this node does not
  // have.
  EXPECT_EQ(overlay->Last(), "RestrictTap(" + std::to_string(left - 10) + ", " + std::to_string(top - 10) + ", " +
                                 std::to_string(width + 20) + ", " + std::to_string(height + 20) + ", false)");
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 50);
  uiLinks.hud = nullptr;
}

// Opens every movie asked for from one written file.
class OneMovieOpener : public flinta::MovieOpener {
 public:
  // Registers itself for its lifetime. The destructor sets no opener at all instead of the one
  // before, so whoever uses this class has to set the fixture's opener again afterwards.
  explicit OneMovieOpener(std::string path) : path_(std::move(path)) { flinta::setMovieOpener(this); }
  ~OneMovieOpener() override { flinta::setMovieOpener(nullptr); }
  // The requested name is ignored, so the overlay can be replaced without knowing which file the
  // tutorial manager asks for.
  flinta::Vistelle* open(const char*) override { return OpenFlashMenuMovie(path_.c_str()); }

 private:
  std::string path_;
};

// The arrow stands at the element's centre, moved by half the element to the edge it points at,
// then by the offsets; an element whose bounds cannot be read leaves the XML point.
TEST_F(SequenceTest, AnArrowPointsAtTheEdgeOfItsElementFacingIt) {
  // The overlay is a played movie here instead of the recording one, because the test reads the
  // arrow's real position and visibility.
  WriteMovie("overlay.fws", {{"mc_arrow", 1, 0, 0}});
  {
    OneMovieOpener overlay((folder / "overlay.fws").c_str());
    tutorials = std::make_unique<TutorialManager>(links);
    // Init opens the overlay, so it must run while the replacement opener is registered.
    tutorials->Init();
  }
  flinta::setMovieOpener(&opener);
  ASSERT_NE(tutorials->GetMenu(), nullptr);
  const flinta::CharacterHandle arrow(tutorials->GetMenu()->GetController()->findCharacter("mc_arrow", nullptr));
  ASSERT_NE(arrow.getCharacter(), nullptr);
  FlashMenu hud;
  WriteMovie("hud.fws", {{"button", 1, 100, 50}});  // bounds 100..110 x 50..60
  ASSERT_TRUE(hud.Load((folder / "Hud.swf").c_str()));
  uiLinks.hud = &hud;
  struct Case {
    const char* why;
    const char* address;
    const char* orientation;
    const char* despX;
    const char* despY;
    float x, y;
  };
  // The button's centre is 105, 55 and half its size is 5. An arrow pointing down moves up by 5 to
  // 105, 50; one pointing right moves left by 5 to 100, 55. The offsets 3 and -2 then make 108,
  // 48. Without an element there is no edge to move to: 7 + 1 and 9 + 2 give 8, 11.
  const Case cases[] = {
      {"down: the top edge's middle", "HUD:Main/button", "down", "0", "0", 105, 50},
      {"up: the bottom edge's middle", "HUD:Main/button", "up", "0", "0", 105, 60},
      {"right: the left edge's middle", "HUD:Main/button", "right", "0", "0", 100, 55},
      {"left: the right edge's middle", "HUD:Main/button", "left", "0", "0", 110, 55},
      {"the offsets add", "HUD:Main/button", "down", "3", "-2", 108, 48},
      {"an element that does not resolve: the XML point", "HUD:Main/none", "down", "1", "2", 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The XML point 7, 9 is given in the resolving cases too, to show that the element's position
    // replaces it.
    LoadRoot(Node("openArrow")
                 .Attr("UIAddress", c.address)
                 .Attr("x", "7")
                 .Attr("y", "9")
                 .Attr("despX", c.despX)
                 .Attr("despY", c.despY)
                 .Attr("orientation", c.orientation));
    sequences.Update(20);
    EXPECT_FLOAT_EQ(arrow.getPosition().x, c.x);
    EXPECT_FLOAT_EQ(arrow.getPosition().y, c.y);
    EXPECT_TRUE(arrow.getCharacter()->isVisible());
  }
  LoadRoot(Node("closeArrow"));
  sequences.Update(20);
  // The earlier cases left the arrow visible, so this change can only come from closing it.
  EXPECT_FALSE(arrow.getCharacter()->isVisible());
  uiLinks.hud = nullptr;
}

TEST_F(SequenceTest, ALabelsCarToUpgradeIsTheRacingCarsIdFromTheGarage) {
  MakeTutorials({});
  FlashMenu hud;
  WriteMovie("hud.fws", {{"label", 1, 100, 50}});
  ASSERT_TRUE(hud.Load((folder / "Hud.swf").c_str()));
  uiLinks.hud = &hud;
  // The inventory keeps the racing car's entity name; its definition gives the car id.
  kovo::cars::Garage garage;
  kovo::cars::CarDefEntity definition(nullptr);
  // The entity name and the car id differ on purpose. The inventory is given the first and the
  // label must show the second, which requires going through the registered definition.
  definition.SetName(kovo::String("CarDef_Mustang"));
  definition.carName = kovo::String("fordMustang");
  kovo::cars::Garage::RegisterCarDef(&definition);
  profile.GetInventory().SetCurrentCar("CarDef_Mustang");
  // Without a text table the id is the text itself.
  const auto show = [&](const char* id) {
    Element label = Node("changeUIElementProperty");
    label.Child(Element{"UIElement", {{"UIAddress", "HUD:Main/label"}, {"Property", "text"}, {"Value", id}}, {}});
    LoadRoot(label);
    sequences.Update(20);
    // The element is looked up again after the update, and its text is read from the movie itself
    // and not from the node.
    return std::string(FlashElementHandle("HUD:Main/label").Get().getMember(flinta::String("text")).toCStr());
  };
  // The second placeholder stays in the text as it is: one replacement is made for each label.
  EXPECT_EQ(show("upgrade <car_to_upgrade> or <car_to_upgrade>"), "upgrade fordMustang or <car_to_upgrade>")
      << "the first place only, with the car id";
  profile.GetInventory().SetCurrentCar("CarDef_Unknown");
  // The placeholder is replaced by an empty string, not left in the text, so the result ends in a
  // blank.
  EXPECT_EQ(show("upgrade <car_to_upgrade>"), "upgrade ") << "a car the garage does not know has no id";
  uiLinks.hud = nullptr;
}

// The suggested upgrade is for sale for the racing car, and none is suggested while the garage
// shows an owned car upgraded 15 levels or more.
TEST_F(SequenceTest, ALabelsBestUpgradeLooksAtTheGaragesSelectedCar) {
  MakeTutorials({});
  FlashMenu hud;
  WriteMovie("hud.fws", {{"label", 1, 100, 50}});
  ASSERT_TRUE(hud.Load((folder / "Hud.swf").c_str()));
  uiLinks.hud = &hud;
  Json::Value root;
  // One entry in the list means one upgrade level for car_a. The engine at level 0 is below it and
  // can therefore be suggested.
  root["cars"]["car_a"]["upgrades"] = Json::Value(Json::arrayValue);
  root["cars"]["car_a"]["upgrades"].append(1);
  OnlineGameConfig::SetRoot(root);
  // The first engine level at a price of 0 coins, so the suggestion does not depend on the
  // player's money.
  oi::OfflineStore::Get().SetItems(
      {oi::StoreOfflineItem("car_a_up1_engine_fm", {"upgrade"}, 1, {oi::StoreBillingMethod{{{"coins", 0.0f}}}})});
  Json::Value inventory, state;
  state["_currentCar"] = "car_a";
  state["cars"]["car_a"]["engine"] = 0;
  state["cars"]["car_b"]["engine"] = 0;
  profile.GetInventory().Load(inventory, state);
  kovo::profile::OwnedCar* upgraded = profile.GetInventory().FindOwnedCar("car_b");
  ASSERT_NE(upgraded, nullptr);
  // Three parts at level 5 make 15, the smallest sum at which no upgrade is suggested any more.
  for (int kind = 0; kind < 3; ++kind) upgraded->levels[kind] = 5;
  const auto show = [&]() {
    Element label = Node("changeUIElementProperty");
    label.Child(Element{"UIElement",
                        {{"UIAddress", "HUD:Main/label"}, {"Property", "text"}, {"Value", "buy <best_upgrade_to_buy>"}},
                        {}});
    LoadRoot(label);
    sequences.Update(20);
    return std::string(FlashElementHandle("HUD:Main/label").Get().getMember(flinta::String("text")).toCStr());
  };
  SelectGarageCar("car_a");
  EXPECT_EQ(show(), "buy STR_PART_ENGINE") << "the garage shows the racing car";
  // The racing car is still car_a and its engine is still for sale. Only the garage's selection
  // has changed, so the empty suggestion comes from car_b's levels.
  SelectGarageCar("car_b");
  EXPECT_EQ(show(), "buy ") << "the garage shows a car with every level bought";
  // The store is shared by the whole process; items left in it would be on sale in later tests.
  oi::OfflineStore::Get().ClearItems();
  uiLinks.hud = nullptr;
}

TEST_F(SequenceTest, StateNodesReachTheStates) {
  // Marked to start at launch, which makes it part of a chain even without a next tutorial. The
  // row that tracks its end depends on that.
  MakeTutorials({{"Tutorial_A", "a.xml", "", true}});
  auto loading = std::make_shared<NamedState>(kStateLoading);
  auto menu = std::make_shared<NamedState>(kStateMainMenu);
  struct Case {
    const char* why;
    std::shared_ptr<GameState> top;
    Element node;
    std::vector<std::string> calls;
  };
  // The names are written in mixed letter case (mainmenu and GamePlay, STOP and play, fillenergy)
  // to show that case does not matter. Rows with an empty list expect the node to finish without
  // any call, not to block the sequence.
  const std::vector<Case> cases = {
      {"the main menu after loading", loading, Node("gamestateAfterLoading").Attr("GameStateName", "mainmenu"),
       {"after loading 1"}},
      {"gameplay after loading", loading, Node("gamestateAfterLoading").Attr("GameStateName", "GamePlay"),
       {"after loading 2"}},
      {"not while another state is on top", menu, Node("gamestateAfterLoading").Attr("GameStateName", "Splash"), {}},
      {"the intro stops", nullptr, Node("introEvent").Attr("event", "STOP"), {"intro paused"}},
      {"the intro plays", nullptr, Node("introEvent").Attr("event", "play"), {"intro plays"}},
      {"an unknown intro event", nullptr, Node("introEvent").Attr("event", "pause"), {}},
      {"free energy", nullptr, Node("ChangeInventory").Attr("Command", "fillenergy"), {}},
      {"a chained tutorial's end is tracked", nullptr, Node("saveEndedTutorial").Attr("id", "Tutorial_A"),
       {"track Tutorial_A 52245"}},
      {"an unlisted id is only recorded", nullptr, Node("saveEndedTutorial").Attr("id", "Tutorial_X"), {}},
      {"an unknown quest launches nothing", nullptr, Node("launchQuest").Attr("QuestID", "quest_none"), {}},
  };
  for (const Case& c : cases) {
    GameStateStack::Get().Clear();
    if (c.top != nullptr) GameStateStack::Get().Push(c.top);
    // Building the list started Tutorial_A, so tracking calls from that start, or from the row
    // before, must not be counted here.
    links.calls.clear();
    LoadRoot(c.node);
    sequences.Update(20);
    EXPECT_EQ(links.calls, c.calls) << c.why;
    EXPECT_EQ(sequences.Find("s"), nullptr) << c.why;
  }
  // Completion is recorded for both ids; being listed in a chain matters for the tracking only.
  EXPECT_TRUE(profile.GetQuestProgress().IsCompleted(kovo::String("Tutorial_A")));
  EXPECT_TRUE(profile.GetQuestProgress().IsCompleted(kovo::String("Tutorial_X")));
  // "FillEnergy" reached the profile's free energy once.
  EXPECT_EQ(profile.GetStat("timesReceivedFreeEnergy"), 1);
  GameStateStack::Get().Clear();
  GameStateStack::Get().Push(menu);
  LoadRoot(Node("GotoSection").Attr("SectionName", "Garage"));
  sequences.Update(20);
  // The node hands the section's name as a command to the state on top, here the menu alone on the
  // stack.
  EXPECT_EQ(menu->commands, std::vector<std::string>{"Garage"});
}

// --- Tutorial manager ---

TEST_F(SequenceTest, TheListAndItsChains) {
  // waitMenu never ends, so a tutorial that was started stays active while the test looks at it.
  const std::string never = SequenceXml("never", Node("waitMenu"));
  WriteText("never.xml", never);
  // The columns are the id, the file, the next tutorial, the start at launch and, for Odd, the
  // type. Odd has a type that is not accepted and is missing from the entries expected below.
  MakeTutorials({{"A", "never.xml", "B", true},
                 {"B", "never.xml", "C"},
                 {"C", "never.xml"},
                 {"Loose", "never.xml"},
                 {"Odd", "never.xml", "", false, "video"},
                 {"X", "never.xml", "Y", true},
                 {"Y", "never.xml", "X"}});
  std::vector<std::string> ids, chained;
  for (const auto& entry : tutorials->GetEntries()) {
    ids.push_back(entry->id);
    if (entry->chained) chained.push_back(entry->id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "C", "Loose", "X", "Y"}));
  // Chained is what can be reached from a launch tutorial through the next links: A to B to C, and
  // X to Y. Loose is reached from none. The link from Y back to X closes a cycle, which the
  // marking must survive.
  EXPECT_EQ(chained, (std::vector<std::string>{"A", "B", "C", "X", "Y"}));
  EXPECT_EQ(tutorials->GetLaunchIds(), (std::vector<std::string>{"A", "X"}));
  // Init started the launch tutorials; a chained start is tracked.
  EXPECT_TRUE(tutorials->FindTutorial("A")->active);
  EXPECT_TRUE(tutorials->FindTutorial("X")->active);
  EXPECT_TRUE(tutorials->IsTutorialRunning());
  EXPECT_EQ(links.calls, (std::vector<std::string>{"track A 52244", "track X 52244"}));
  links.calls.clear();
  EXPECT_TRUE(tutorials->StartTutorial("Loose"));
  EXPECT_TRUE(links.calls.empty()) << "a tutorial of no chain starts untracked";
  // C is not the head of its chain, yet it starts directly: A and B do not have to be done first.
  EXPECT_TRUE(tutorials->StartTutorial("C"));
  EXPECT_EQ(links.calls, std::vector<std::string>{"track C 52244"}) << "a later link of a chain is tracked";
  // A cycle of done tutorials is followed once around and refused.
  profile.GetQuestProgress().IncrementCounter(kovo::String("X"));
  profile.GetQuestProgress().IncrementCounter(kovo::String("Y"));
  // Y is done, so X is tried; X is done too and leads back to Y. The search has to stop there
  // instead of circling for ever, and nothing is left to start.
  EXPECT_FALSE(tutorials->StartTutorial("Y"));
}

// A list beyond its 1 MiB bound is refused before it is read: no tutorial; one of the bound is read.
TEST_F(SequenceTest, AListBeyondItsBoundIsNotRead) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  const std::string list = sequence_test::TutorialListXml({{"A", "never.xml"}});
  struct Case {
    const char* why;
    size_t size;
    size_t entries;
  };
  const Case cases[] = {{"the bound", 1u << 20, 1}, {"one byte over", (1u << 20) + 1, 0}};
  for (const Case& c : cases) {
    // Blanks after the root element keep the XML valid, so the two files differ in nothing but
    // their size. A refusal of the longer one can come from the bound alone.
    WriteText("tutorial_list.xml", list + std::string(c.size - list.size(), ' '));
    tutorials = std::make_unique<TutorialManager>(links);
    {
      flinta_test::RecordingMovieOpener recording;
      // Done by hand here and not with MakeTutorials, because that would overwrite the padded list
      // with one of its own.
      tutorials->Init();
    }
    flinta::setMovieOpener(&opener);
    EXPECT_EQ(tutorials->GetEntries().size(), c.entries) << c.why;
    tutorials.reset();
  }
}

// The main player's logout (event 1 of its dispatcher, result 1) sends the overlay to "init"; once
// the manager is gone the player's later events reach nothing.
TEST_F(SequenceTest, TheMainPlayersLogoutRestartsTheOverlay) {
  // Declared before the tutorials are made, so that the main player already exists when the
  // manager attaches its listener.
  socialframework::UserManager users;
  RecordingMovie* movie = MakeTutorials({});
  // Drops the calls made while the overlay was being set up, so that the texts below come from the
  // player's events alone.
  movie->calls.clear();
  socialframework::UserMaravel* player = users.GetPlayer();
  ASSERT_NE(player, nullptr);
  player->DispatchEvent(1, 0, nullptr);
  player->DispatchEvent(2, 1, nullptr);
  EXPECT_TRUE(movie->Texts().empty()) << "a failed logout or another event";
  // Sent twice to show that the listener stays attached after it has been called.
  player->DispatchEvent(1, 1, nullptr);
  player->DispatchEvent(1, 1, nullptr);
  EXPECT_EQ(movie->Texts(), (std::vector<std::string>{"init()", "init()"}));
  tutorials.reset();
  player->DispatchEvent(1, 1, nullptr);
  // The manager must remove its listener when it is destroyed; the dispatch above would otherwise
  // call into a dead object.
  EXPECT_EQ(player->GetListenerCount(1), 0u);
}

TEST_F(SequenceTest, StartingTutorials) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  MakeTutorials({{"A", "never.xml", "B"}, {"B", "never.xml", "C"}, {"C", "never.xml"}});
  EXPECT_FALSE(tutorials->WasStartAttempted());
  // A and B count as done, so starting A has to walk on along the chain until it finds C, the
  // first that is not done.
  profile.GetQuestProgress().IncrementCounter(kovo::String("A"));
  profile.GetQuestProgress().IncrementCounter(kovo::String("B"));
  links.waitingForStart = true;
  EXPECT_FALSE(tutorials->StartTutorial("A")) << "refused while the car waits for the graded start";
  // The flag records the attempt and not its success: it is set although the start was refused and
  // nothing is active.
  EXPECT_TRUE(tutorials->WasStartAttempted());
  EXPECT_FALSE(tutorials->HasActiveTutorials());
  links.waitingForStart = false;
  EXPECT_FALSE(tutorials->IsDlcGateOpen());
  // Switched on before the next start, because the gate is opened while that start passes over the
  // done tutorials.
  links.packsEnabled = true;
  EXPECT_TRUE(tutorials->StartTutorial("A")) << "the third of the chain starts";
  EXPECT_TRUE(tutorials->FindTutorial("C")->active);
  EXPECT_TRUE(tutorials->IsDlcGateOpen()) << "a done tutorial opens the gate while packs are enabled";
  EXPECT_FALSE(tutorials->StartTutorial("C")) << "an active entry";
  EXPECT_FALSE(tutorials->StartTutorial("Nope"));
}

TEST_F(SequenceTest, ActiveTutorialsRunAndChainWithTheOverlayShownMeanwhile) {
  // A serial with one debugPrint takes two frames: one for the child and one to end.
  WriteText("short.xml", SequenceXml("short", Serial({Node("debugPrint")})));
  WriteText("longer.xml", SequenceXml("longer", Serial({Wait(60)})));
  // This file exists, whatever its name suggests. The entry whose file is really absent is Gone.
  WriteText("missing_next.xml", SequenceXml("next", Serial({Node("debugPrint")})));
  RecordingMovie* movie = MakeTutorials(
      {{"Short", "short.xml", "Next"}, {"Longer", "longer.xml"}, {"Next", "missing_next.xml"}, {"Gone", "gone.xml"}});
  FlashMenu* overlay = tutorials->GetMenu();
  ASSERT_NE(overlay, nullptr);
  tutorials->Update(20);
  EXPECT_FALSE(FlashMenu::IsLive(overlay)) << "hidden while nothing runs";
  EXPECT_TRUE(tutorials->StartTutorial("Short"));
  EXPECT_TRUE(tutorials->StartTutorial("Longer"));
  EXPECT_TRUE(tutorials->IsOverlayVisible());
  std::vector<std::string> activeByFrame;
  for (int frame = 0; frame < 8; ++frame) {
    // The sequences are updated before the tutorials, so the tutorial manager sees in the same
    // frame that a sequence has gone. In the other order each end, and each start of a next
    // tutorial, would show one frame later.
    sequences.Update(20);
    tutorials->Update(20);
    std::string active;
    for (const auto& entry : tutorials->GetEntries()) {
      if (entry->active) active += entry->id + " ";
    }
    activeByFrame.push_back(active);
  }
  EXPECT_EQ(activeByFrame[0], "Short Longer ");
  EXPECT_EQ(activeByFrame[1], "Longer Next ") << "Short ended in its sequence's frame and Next started";
  // Short is replaced by Next in frame 2, and Next ends in frame 4. Longer exceeds its 60 ms in
  // frame 4 and ends in frame 5. Eight frames are enough for all of them.
  EXPECT_EQ(activeByFrame.back(), "");
  EXPECT_FALSE(tutorials->IsOverlayVisible());
  EXPECT_FALSE(FlashMenu::IsLive(overlay));
  // A tutorial whose file cannot be read ends at the next update, counted as finished.
  EXPECT_TRUE(tutorials->StartTutorial("Gone"));
  tutorials->Update(20);
  EXPECT_FALSE(tutorials->HasActiveTutorials());

  movie->calls.clear();
  auto pause = std::make_shared<NamedState>(kStatePause);
  // Pushed before the update below, which would otherwise clear the pop-up at once because no
  // pause state is on the stack.
  GameStateStack::Get().Push(pause);
  tutorials->ShowMiniPausePopUp();
  tutorials->Update(20);
  EXPECT_TRUE(tutorials->IsPopUpShown());
  EXPECT_TRUE(FlashMenu::IsLive(overlay)) << "the pop-up shows the overlay";
  GameStateStack::Get().Clear();
  tutorials->Update(20);
  EXPECT_FALSE(tutorials->IsPopUpShown()) << "cleared once the pause state is gone";
  tutorials->OnEnterLoading();
  tutorials->RestrictTap(1, 2, 3, 4);
  EXPECT_TRUE(tutorials->IsTapRestricted());
  tutorials->UnRestrictTap();
  EXPECT_FALSE(tutorials->IsTapRestricted());
  tutorials->HideDialog();
  tutorials->OnPlayerLogout();
  EXPECT_EQ(movie->Texts(), (std::vector<std::string>{"ShowMiniPausePopUp()", "OnEnterLoading()",
                                                      "RestrictTap(1, 2, 3, 4, false)", "UnRestrictTap()",
                                                      "HideDialog()", "init()"}));
}

// playSound through the game's sound manager over the fake audio engine: the sound is stopped when
// its sequence ends only for a stopSoundOnFinish of "true" in any letter case.
TEST_F(SequenceTest, PlaySoundStopsWithItsSequenceOnlyWhenAsked) {
  wux::testing::SoundPackText pack;
  // The smallest pack that can play one sound: its group and a bank, and the sound x that the
  // nodes below name.
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  pack.sounds.elements = {R"(<sound label="x" group="sfx" filename="x.ogg" format="ogg"/>)"};
  WriteText("soundpack", wux::testing::WriteSoundPack(pack));
  wux::testing::FakeEngineLog log;
  // Installed before the sound manager is created and removed after the block has destroyed it, so
  // the manager never runs without an engine.
  wux::testing::FakeEngine::Install(&log);
  {
    kovo::SoundMgr sounds;
    sounds.LoadSoundPack();
    struct Case {
      const char* stop;
      bool stopped;
    };
    // The empty string stands for a missing attribute: it is then not written at all. Any value
    // other than true, such as yes, counts as no.
    for (const Case& c : {Case{"TRUE", true}, Case{"true", true}, Case{"yes", false}, Case{"", false}}) {
      SCOPED_TRACE(c.stop);
      log.calls.clear();
      Element play = Node("playSound").Attr("sound", "x").Attr("fadeIn", "-5").Attr("fadeOut", "0");
      if (*c.stop != 0) play.Attr("stopSoundOnFinish", c.stop);
      // The wait keeps the sequence alive after the play node has finished, so the sound is
      // stopped by the end of the sequence and not by the end of its node.
      const std::string name = LoadRoot(Serial({std::move(play), Wait(20)}));
      EXPECT_TRUE(log.With("Play ").empty()) << "nothing plays before the first update";
      EXPECT_NE(RunUntilRemoved(name, 10), -1);
      const std::vector<std::string> played = log.With("Play ");
      ASSERT_EQ(played.size(), 1u);
      // The last word of the logged call is the fade-in time, cut out after the final blank. The
      // -5 from the XML must arrive there as 0.
      EXPECT_EQ(played[0].substr(played[0].rfind(' ') + 1), "0") << "a negative fade-in is none";
      EXPECT_EQ(log.With("Stop ").size(), c.stopped ? 1u : 0u);
      // Silences the sounds that were not asked to stop, so they do not play on into the next
      // case. The Stop calls have been counted by then.
      sounds.StopAll(0);
    }
  }
  wux::testing::FakeEngine::Uninstall();
}

// --- Triggers ---

// The threshold comes from the server's configuration: a number outside the unsigned range is
// taken at the range's nearest end, not refused by the JSON reader (which would end the game).
TEST_F(SequenceTest, AReviewThresholdOutsideTheUnsignedRangeIsClamped) {
  struct Case {
    const char* why;
    Json::Value threshold;
    std::vector<bool> requested;  // after each of three completions
  };
  // The request comes with completion number threshold + 2: at 0 the second completion asks, at 1
  // the third. 1e20 is taken as the largest unsigned value, 4294967295, which three completions
  // cannot reach. 1.7 becomes 1, and text counts as 0 even when it spells a number.
  const Case cases[] = {
      {"negative: 0, requested from the second completion", Json::Value(-1), {false, true, true}},
      {"beyond 32 bits: never", Json::Value(1e20), {false, false, false}},
      {"a fraction is truncated", Json::Value(1.7), {false, false, true}},
      {"not a number: 0", Json::Value("3"), {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value root;
    root["globals"]["missionsCompletedForReviewDialog"] = c.threshold;
    OnlineGameConfig::SetRoot(root);
    // The count is kept in the profile, which outlives the manager. Without the reset a case would
    // go on counting from the one before.
    profile.SetStat("missionsCompletedForReviewDialog", 0);
    tutorials.reset();
    MakeTutorials({});
    std::vector<bool> requested;
    for (int i = 0; i < 3; ++i) {
      tutorials->OnQuestCompleted(nullptr);
      requested.push_back(tutorials->IsReviewRequested());
    }
    EXPECT_EQ(requested, c.requested);
  }
}

TEST_F(SequenceTest, MissionCompletionsRequestAReview) {
  Json::Value root;
  root["globals"]["missionsCompletedForReviewDialog"] = 3;
  OnlineGameConfig::SetRoot(root);
  MakeTutorials({});
  std::vector<bool> requested;
  for (int i = 0; i < 5; ++i) {
    tutorials->OnQuestCompleted(nullptr);
    requested.push_back(tutorials->IsReviewRequested());
  }
  // With a threshold of 3 the fifth completion is the first to ask, in line with threshold + 2.
  EXPECT_EQ(requested, (std::vector<bool>{false, false, false, false, true}));
  // The request is merely remembered until the main menu is ready. Showing the offer then sets the
  // count back to 0.
  tutorials->OnMainMenuReady(true);
  EXPECT_EQ(links.calls, std::vector<std::string>{"rate this game"});
  EXPECT_EQ(profile.GetStat("missionsCompletedForReviewDialog"), 0);
  EXPECT_TRUE(profile.GetQuestProgress().IsCompleted(kovo::String("Tutorial_first_time_empty_energy_review_done")));
  // The offer needs a version still to be rated: otherwise the request is dropped quietly.
  links.calls.clear();
  profile.DisableReview();
  for (int i = 0; i < 5; ++i) tutorials->OnQuestCompleted(nullptr);
  ASSERT_TRUE(tutorials->IsReviewRequested());
  tutorials->OnMainMenuReady(true);
  EXPECT_FALSE(tutorials->IsReviewRequested());
  // Dropping the request leaves the count at 5, unlike the offer above, which resets it.
  EXPECT_EQ(profile.GetStat("missionsCompletedForReviewDialog"), 5);
  EXPECT_TRUE(links.calls.empty());
}

TEST_F(SequenceTest, TheBoostReminder) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  struct Case {
    const char* why;
    int64_t withoutPopup;
    bool offered;
  };
  for (const Case& c : std::vector<Case>{{"the fourth mission without a pop-up", 3, true}, {"the third", 2, false}}) {
    tutorials.reset();
    MakeTutorials({{"Tutorial_reminder_buy_boost_invencibility", "never.xml"},
                   {"Tutorial_reminder_buy_boost_combo_ext", "never.xml"},
                   {"Tutorial_reminder_buy_boost_nitro", "never.xml"}});
    // The counter acts as a switch and has to be set before any reminder is offered.
    profile.GetQuestProgress().IncrementCounter(kovo::String("enable_upgrade_car_reminder"));
    profile.SetStat("missionsWithoutPopup", c.withoutPopup);
    // The race count picks one of the three boosts: 7 modulo 3 is 1, the second of them, counted
    // from 0.
    profile.SetStat("raceCount", 7);
    tutorials->OnEnterBuyBoostScreen("quest_none");
    EXPECT_EQ(tutorials->HasActiveTutorials(), c.offered) << c.why;
    if (c.offered) {
      EXPECT_TRUE(tutorials->FindTutorial("Tutorial_reminder_buy_boost_combo_ext")->active) << "7 modulo 3";
      // An offered reminder starts the count again, so the next one has to wait for further
      // missions.
      EXPECT_EQ(profile.GetStat("missionsWithoutPopup"), 0);
    } else {
      // The visit itself adds one: a stored 2 becomes 3 and is kept, while a stored 3 becomes the
      // fourth and triggers the reminder.
      EXPECT_EQ(profile.GetStat("missionsWithoutPopup"), 3);
    }
  }
}

// The upgrade reminders on the main menu: after an even, non-zero run of lost getaways, one of the
// parts still below the car's upgrade count, chosen by the race count.
TEST_F(SequenceTest, TheMainMenuRemindsOfAnUpgradeByTheRaceCount) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  Json::Value root;
  // The number of entries is the limit for each part, so two entries mean that a part at level 2
  // has nothing left to buy.
  root["cars"]["car_a"]["upgrades"] = Json::Value(Json::arrayValue);
  root["cars"]["car_a"]["upgrades"].append(1);
  root["cars"]["car_a"]["upgrades"].append(2);
  OnlineGameConfig::SetRoot(root);
  // The first engine and second transmission levels are for sale, and free: at those levels an
  // upgrade can be bought.
  const auto item = [](const char* name) {
    return oi::StoreOfflineItem(name, {"upgrade"}, 1, {oi::StoreBillingMethod{{{"coins", 0.0f}}}});
  };
  oi::OfflineStore::Get().SetItems({item("car_a_up1_engine_fm"), item("car_a_up2_transmission_fm")});
  struct Case {
    const char* why;
    bool normalEntry;
    int64_t losses, races;
    int32_t levels[3];
    const char* started;  // "" for none
    const char* selected = "car_a";  // the garage's selected car
  };
  // The parts below the limit of 2 form a list, and the race count modulo its length picks one.
  // Levels 0, 1, 2 leave engine and gear: 7 modulo 2 is 1, the gear, and 8 modulo 2 is 0, the
  // engine. With 2, 2, 1 the nitro is alone in the list and any race count picks it.
  const Case cases[] = {
      {"engine and gear below the limit, race 7: the gear", true, 2, 7, {0, 1, 2}, "Tutorial_reminder_upgrade_gear"},
      {"race 8: the engine", true, 2, 8, {0, 1, 2}, "Tutorial_reminder_upgrade_engine"},
      {"only the nitro left", true, 4, 7, {2, 2, 1}, "Tutorial_reminder_upgrade_nitro"},
      {"an odd run of losses", true, 3, 7, {0, 1, 2}, ""},
      {"no losses", true, 0, 7, {0, 1, 2}, ""},
      {"the first entry", false, 2, 7, {0, 1, 2}, ""},
      {"every part at the limit: nothing to buy", true, 2, 7, {2, 2, 2}, ""},
      {"the garage shows a car not owned (a lent one): no reminder for the racing car", true, 2, 7, {0, 1, 2}, "",
       "car_lent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SelectGarageCar(c.selected);
    // A tutorial started by the previous case is still active, since its sequence never ends, and
    // would block the reminder. Each case gets a new manager.
    tutorials.reset();
    MakeTutorials({{"Tutorial_reminder_upgrade_engine", "never.xml"},
                   {"Tutorial_reminder_upgrade_gear", "never.xml"},
                   {"Tutorial_reminder_upgrade_nitro", "never.xml"}});
    profile.GetQuestProgress().IncrementCounter(kovo::String("enable_upgrade_car_reminder"));
    Json::Value inventory, state;
    state["_currentCar"] = "car_a";
    // One level in the saved state is enough to make the car owned; the levels of the case are
    // then written straight into the owned car.
    state["cars"]["car_a"]["engine"] = 0;
    profile.GetInventory().Load(inventory, state);
    kovo::profile::OwnedCar* car = profile.GetInventory().FindOwnedCar("car_a");
    ASSERT_NE(car, nullptr);
    for (int kind = 0; kind < 3; ++kind) car->levels[kind] = c.levels[kind];
    profile.SetStat("getawayMissionsLostInARow", c.losses);
    profile.SetStat("raceCount", c.races);
    // Any value other than 0 would do: it shows afterwards whether a reminder reset the counter.
    profile.SetStat("missionsWithoutPopup", 5);
    tutorials->OnMainMenuReady(c.normalEntry);
    // The ids are joined, so if two reminders started at once the text would match neither.
    std::string started;
    for (const char* id : {"Tutorial_reminder_upgrade_engine", "Tutorial_reminder_upgrade_gear",
                           "Tutorial_reminder_upgrade_nitro"}) {
      if (tutorials->FindTutorial(id)->active) started += id;
    }
    EXPECT_EQ(started, c.started);
    const bool reset = started.size() > 0;
    EXPECT_EQ(profile.GetStat("missionsWithoutPopup"), reset ? 0 : 5);
    EXPECT_EQ(profile.GetStat("getawayMissionsLostInARow"), reset ? 0 : c.losses);
  }
  oi::OfflineStore::Get().ClearItems();
}

TEST_F(SequenceTest, AFailedBossFightOffersItsAreasSequence) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  MakeTutorials({{"sequence_Tier_4_Boss_Fail", "never.xml"}, {"sequence_Tier_4_Boss_Fail_2", "never.xml"}});
  MapArea area;
  // The tier number is part of the tutorial's id: 4 gives sequence_Tier_4_Boss_Fail.
  area.tierRelated = 4;
  EntryPoint boss;
  boss.name = kovo::String("boss fight");
  boss.area = &area;
  Quest first, second;
  // Both quests belong to the same entry point, but only the first is its initial quest. That
  // difference chooses between the plain id and the one ending in _2.
  boss.initialQuest = &first;
  first.entryPoint = &boss;
  second.entryPoint = &boss;
  tutorials->OnQuestFailed(&second);
  EXPECT_TRUE(tutorials->FindTutorial("sequence_Tier_4_Boss_Fail_2")->active);
  EXPECT_FALSE(tutorials->FindTutorial("sequence_Tier_4_Boss_Fail")->active);
  // The first quest's own sequence would be the right one here, but the one started by the second
  // quest never ends and keeps it out.
  tutorials->OnQuestFailed(&first);
  EXPECT_FALSE(tutorials->FindTutorial("sequence_Tier_4_Boss_Fail")->active) << "a tutorial is already active";
}

// A lost race reads the selected car's levels, which completes an upgrade whose time ran out
// during it; while a tutorial runs the levels are not read.
TEST_F(SequenceTest, AFailedQuestCompletesTheSelectedCarsFinishedUpgrade) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  MakeTutorials({{"Tutorial_first", "never.xml"}});
  Json::Value inventory, state;
  state["_currentCar"] = "car_a";
  state["cars"]["car_a"]["engineUpgradeLvl"] = 1;
  // A timer whose progress has reached its duration: 60 of 60, so no time remains. It is given to
  // two parts, and the engine has a level but no timer.
  Json::Value finished;
  finished["duration"] = 60;
  finished["uptimeProgress"] = 60;
  state["cars"]["car_a"]["tankerWaitingTimer"] = finished;
  state["cars"]["car_a"]["transmissionWaitingTimer"] = finished;
  profile.GetInventory().Load(inventory, state);
  // The same owned car is looked at through this pointer for the rest of the test, so each change
  // made by a trigger shows without another lookup.
  const kovo::profile::OwnedCar* car = profile.GetInventory().FindOwnedCar("car_a");
  ASSERT_NE(car, nullptr);
  ASSERT_TRUE(tutorials->StartTutorial("Tutorial_first"));
  SelectGarageCar("car_a");
  // A null quest is accepted: the car's levels are looked at whichever quest was lost.
  tutorials->OnQuestFailed(nullptr);
  EXPECT_EQ(car->levels[1], 0) << "a tutorial runs: nothing is read";
  // Ends the running tutorial along with its manager, leaving the garage's selection as the one
  // condition still in the way.
  tutorials.reset();
  MakeTutorials({});
  SelectGarageCar("car_lent");
  tutorials->OnQuestFailed(nullptr);
  EXPECT_EQ(car->levels[1], 0) << "the garage's selected car is another one, not owned";
  SelectGarageCar("car_a");
  tutorials->OnQuestFailed(nullptr);
  // The engine keeps the level it was loaded with, which shows that a read completes only the
  // upgrades that had a timer.
  EXPECT_EQ(car->levels[0], 1) << "no upgrade ran on the engine";
  EXPECT_EQ(car->levels[1], 1);
  EXPECT_EQ(car->levels[2], 1);
  // The timer is cleared along with the completion; otherwise a later read could raise the level
  // again.
  EXPECT_FALSE(profile.GetInventory().FindOwnedCar("car_a")->upgradeTimers[1].IsRunning());
}

TEST_F(SequenceTest, PurchasesStartTheirTutorials) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  MakeTutorials({{"Tutorial_bought_car", "never.xml"}, {"Tutorial_bought_upgrade", "never.xml"}});
  profile.GetInventory().AddCar("car_a");
  tutorials->OnCarBought();
  // The first car does not count as a purchase to explain: the tutorial needs a second one in the
  // inventory.
  EXPECT_FALSE(tutorials->FindTutorial("Tutorial_bought_car")->active) << "one car only";
  profile.GetInventory().AddCar("car_b");
  tutorials->OnCarBought();
  EXPECT_TRUE(tutorials->FindTutorial("Tutorial_bought_car")->active);
  tutorials->OnUpgradeBought();
  // Starts although the car's tutorial is still active. Unlike the sequence after a failed boss
  // fight, this trigger does not wait for other tutorials to end.
  EXPECT_TRUE(tutorials->FindTutorial("Tutorial_bought_upgrade")->active);
}

}  // namespace

namespace {

TEST_F(SequenceTest, TheRaceReachesTheTutorials) {
  WriteText("never.xml", SequenceXml("never", Node("waitMenu")));
  RecordingMovie* movie = MakeTutorials({{"Fence", "never.xml"}});
  // The race finds the tutorials through this global link, which the manager registers for itself.
  // The race code needs no pointer to the manager.
  RaceTutorialLink* link = RaceTutorialLink::Get();
  ASSERT_EQ(link, tutorials.get());
  tutorials->RestrictTap(0, 0, 10, 10);
  // A fence alone does not take the player's taps. It stays in place, and once a tutorial runs the
  // same call answers true.
  EXPECT_FALSE(link->TakesPlayerTaps()) << "no tutorial runs";
  ASSERT_TRUE(tutorials->StartTutorial("Fence"));
  EXPECT_TRUE(link->TakesPlayerTaps());
  // These three events are sent while the tutorial runs and have no expectation of their own: they
  // have to pass without a trigger for them in the list.
  link->OnCarEvent(RaceTutorialLink::kTapEvent, 0.0f);
  link->OnCarStateChanged(3);
  link->OnCarJump(1);
  movie->calls.clear();
  link->ShowMiniPausePopUp();
  EXPECT_EQ(movie->Texts(), std::vector<std::string>{"ShowMiniPausePopUp()"});
  tutorials.reset();
  // The manager withdraws the link when it is destroyed, so a race that goes on finds null and not
  // a dead object.
  EXPECT_EQ(RaceTutorialLink::Get(), nullptr);
}

}  // namespace
