// Touches turned into the movie's events by the movie controller: the hit test of clips, the
// cursor update with its presses, releases, clicks, roll-overs and drags, the input flags, the
// listener, and which touches of a touch event reach the cursors.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/as_events.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/touch_layout_movie.h"

namespace flinta {
namespace {

using testing::TouchLayoutClip;

// The handlers the clips ran, as "clip.handler".
std::vector<std::string>& Handled() {
  // Shared by the whole file because a handler is a plain function without room for a test object.
  // load() empties it, so each load starts from an empty list.
  static std::vector<std::string> handled;
  return handled;
}

// One function serves all the handlers: the name under which it was called tells the events apart.
// The cast holds because load() sets it on clips only.
void RecordHandler(const FunctionCall& call) {
  auto* clip = static_cast<Character*>(call.thisObject);
  Handled().push_back(std::string(clip->getName().c_str()) + "." + call.name);
}

constexpr const char* kHandlerNames[] = {"onPress",   "onRelease",  "onReleaseOutside", "onRollOver", "onRollOut",
                                         "onDragOver", "onDragOut", "on_clicked",       "on_focus_in", "on_focus_out"};

// A hit's name, or for an unnamed shape the name of the clip holding it.
std::string Describe(Character* hit) {
  // A miss becomes an empty string, so the tables can name it like any other result.
  if (hit == nullptr) return "";
  if (!hit->getName().empty()) return hit->getName().c_str();
  return std::string("shape in ") + (hit->getParent() != nullptr ? hit->getParent()->getName().c_str() : "");
}

// Fixture that writes a movie of small squares to a temporary folder, loads it into a controller
// and puts recording handlers on chosen clips. Tests feed it either fingers through handleInput or
// cursor states directly, then compare the recorded handler names in order.
class CursorInputTest : public testing::MovieTest {
 protected:
  void TearDown() override {
    // The controller has to go before the base class tears down what it works with; as a member it
    // would otherwise live until after that.
    movie.reset();
    testing::MovieTest::TearDown();
  }
  // Loads the layout; every clip named in withHandlers gets every handler.
  MovieController& load(const std::vector<TouchLayoutClip>& clips, const std::vector<std::string>& withHandlers,
                        bool actionScript3 = false, bool labels = false) {
    folder.write("touch.swf", testing::touchLayoutMovie(clips, actionScript3, labels));
    // A new controller each time: its cursors start at the origin, released.
    movie = std::make_unique<MovieController>();
    EXPECT_TRUE(movie->load((folder / "touch.swf").c_str()));
    MovieController& controller = *movie;
    // The movie is advanced once before the clips are looked up by name.
    controller.advance(1);
    for (const std::string& name : withHandlers) {
      Character* clip = controller.findCharacter(name.c_str(), nullptr);
      // Reports the missing clip but goes on, since the function returns a reference and cannot
      // leave by an ASSERT.
      EXPECT_NE(clip, nullptr) << name;
      if (clip == nullptr) continue;
      for (const char* handler : kHandlerNames) {
        ASValue function;
        function.setCppFunction(RecordHandler);
        clip->setMember(StringI(handler), function);
      }
    }
    // Emptied last, so that nothing raised while loading or advancing counts for the test.
    Handled().clear();
    return controller;
  }
  MovieController& controller() { return *movie; }
  // Sends one finger event and returns the controller's answer. Tests with a single finger leave
  // the pointer id at 0; the id is what tells two fingers apart.
  bool finger(int kind, float x, float y, int pointer = 0) {
    MovieInputEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.pointer = pointer;
    return movie->handleInput(event);
  }
  std::string hoverName() const {
    Character* hover = movie->getCursor(0)->hover.get();
    return hover != nullptr ? hover->getName().c_str() : "";
  }

  testing::TempFolder folder;
  std::unique_ptr<MovieController> movie;
};

// The values that finger() puts into the event's kind.
constexpr int kPress = 0;
constexpr int kMove = 1;
constexpr int kRelease = 2;

// Each clip is given by name, depth, x and y, with a clip depth for the mask. In this layout the
// btn_ clips and the hitzone take input and the plain ones do not. At x = 7 both btn_low, placed
// at 0, and btn_high, placed at 5, are hit and the higher depth wins; at x = 2 only btn_low is
// there.
TEST_F(CursorInputTest, TheClipUnderATouchIsTheTopMostThatTakesInput) {
  struct Case {
    const char* why;
    float x, y;
    const char* hit;
  };
  // Lies at depth 5 right over btn_under at depth 4, so a hit on it has to end the search before
  // the button is reached.
  TouchLayoutClip hitzone{"hitzone", 5, 60, 0};
  hitzone.bareShape = true;
  load({{"btn_low", 1, 0, 0}, {"btn_high", 2, 5, 0}, {"plain", 3, 40, 0}, {"btn_under", 4, 60, 0}, hitzone,
        {"btn_below", 6, 80, 0}, {"plain_over", 7, 85, 0}, {"mask", 8, 200, 0, 9}, {"btn_hidden", 9, 200, 0}},
       {});
  Character* root = controller().getRoot().getCharacter();
  ASSERT_NE(root, nullptr);
  const Case cases[] = {
      {"the higher of two overlapping buttons", 7, 5, "btn_high"},
      {"only the lower one there", 2, 5, "btn_low"},
      {"a clip that takes no input answers what it holds", 45, 5, "shape in plain"},
      {"a hitzone over a button stops the search", 65, 5, "hitzone"},
      {"a clip without input over a button does not", 87, 5, "btn_below"},
      {"nothing there", 150, 150, ""},
      {"a mask hit shows what it clips", 205, 5, "btn_hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Describe(root->hitTestEntity(c.x, c.y)), c.hit);
  }
  // Outside the mask its clipped clip is hidden, even where its own square is.
  Character* parentOfMasked = controller().findCharacter("btn_hidden", nullptr);
  ASSERT_NE(parentOfMasked, nullptr);
  // Moves btn_hidden itself to x = 300 while its mask stays at 200. The point 305 then lies in the
  // clip's own square but outside the mask.
  parentOfMasked->setMatrix(Matrix{{{1, 0, 300}, {0, 1, 0}}});
  EXPECT_EQ(root->hitTestEntity(305, 5), nullptr) << "masked away";
  // A clip that takes input and holds the hit child is the hit itself.
  Character* holder = controller().findCharacter("btn_low", nullptr);
  // Asked directly, the clip gets the point in its own coordinates, which equal the root's here
  // because it is placed at 0, 0.
  EXPECT_EQ(holder->hitTestEntity(2, 5), holder);
  holder->setVisible(false);
  EXPECT_EQ(root->hitTestEntity(2, 5), nullptr) << "an invisible clip hits nothing";
}

// A tap raises roll-over and drag-over before the press, because the cursor starts at the origin
// without a hover and first has to arrive on the clip. The answer that counts is the one to the
// last finger event: a release over nothing is answered with false, even though the button pressed
// before still gets its onReleaseOutside.
TEST_F(CursorInputTest, TapsRaiseTheClipsEventsByTheInputFlags) {
  struct Case {
    const char* why;
    int32_t flags;
    std::vector<std::pair<int, std::pair<float, float>>> fingers;  // kind, position
    std::vector<std::string> handled;
    bool lastAnswer;
  };
  const std::vector<Case> cases = {
      {"plain Flash: a tap on a button",
       MovieController::kInputPlainFlash,
       {{kPress, {5, 5}}, {kRelease, {5, 5}}},
       {"btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress", "btn_ok.onRelease", "btn_ok.on_clicked"},
       true},
      {"with every animation: focus events too",
       0,
       {{kPress, {5, 5}}, {kRelease, {5, 5}}},
       {"btn_ok.on_focus_in", "btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress", "btn_ok.onRelease",
        "btn_ok.on_clicked"},
       true},
      {"released away from the button",
       MovieController::kInputPlainFlash,
       {{kPress, {5, 5}}, {kMove, {150, 150}}, {kRelease, {150, 150}}},
       {"btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress", "btn_ok.onDragOut", "btn_ok.onReleaseOutside"},
       false},
      {"a tap on nothing", MovieController::kInputPlainFlash, {{kPress, {150, 150}}, {kRelease, {150, 150}}}, {}, false},
      {"a menu_ clip takes its press but never the event, and loses the release",
       MovieController::kInputPlainFlash,
       {{kPress, {55, 5}}, {kRelease, {55, 5}}},
       {"menu_panel.onRollOver", "menu_panel.onDragOver", "menu_panel.onPress"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Loaded anew for each case, so hover, focus and press of the case before cannot change the
    // order of events.
    load({{"btn_ok", 1, 0, 0}, {"menu_panel", 2, 50, 0}}, {"btn_ok", "menu_panel"});
    controller().setInputFlags(c.flags);
    bool answer = false;
    // Overwritten by every event, so only the last answer is compared.
    for (const auto& [kind, at] : c.fingers) answer = finger(kind, at.first, at.second);
    EXPECT_EQ(Handled(), c.handled);
    EXPECT_EQ(answer, c.lastAnswer);
    controller().unload();
  }
}

// Fingers are told apart by their pointer ids. Finger 7 comes first and owns the cursor, so finger
// 9 on the button raises nothing. Once 7 is lifted, the cursor jumps to where 9 rests: the button
// gets its roll-over and drag-over but no onPress, as that finger went down earlier.
TEST_F(CursorInputTest, OnlyTheFirstFingerDownDrivesTheCursor) {
  load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
  controller().setInputFlags(MovieController::kInputPlainFlash);
  EXPECT_FALSE(finger(kPress, 150, 150, 7)) << "the first finger on nothing";
  EXPECT_FALSE(finger(kPress, 5, 5, 9)) << "a second finger on the button";
  EXPECT_TRUE(Handled().empty());
  EXPECT_FALSE(controller().getCursor(1)->enabled);
  EXPECT_FALSE(controller().getCursor(1)->pressed) << "the other cursors are handed over released";
  // The first finger goes up: the cursor follows the one still down, without a new press.
  EXPECT_TRUE(finger(kRelease, 150, 150, 7));
  EXPECT_EQ(hoverName(), "btn_ok");
  EXPECT_EQ(Handled(), (std::vector<std::string>{"btn_ok.onRollOver", "btn_ok.onDragOver"}));
  // With the last finger up the cursor is both released and disabled.
  EXPECT_TRUE(finger(kRelease, 5, 5, 9));
  EXPECT_FALSE(controller().getCursor(0)->pressed);
  EXPECT_FALSE(controller().getCursor(0)->enabled) << "no finger down";
  // A finger up that was never down changes nothing.
  EXPECT_TRUE(finger(kRelease, 150, 150, 3));
}

TEST_F(CursorInputTest, ATouchSetDrivesTheCursorByItsFirstTouch) {
  load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
  controller().setInputFlags(MovieController::kInputPlainFlash);
  // Sends the whole set of current touches in one event, in place of single finger events. The
  // vector is taken by value so that its storage lasts for the call, as the event only points to
  // it.
  auto touches = [&](std::vector<MovieTouch> set) {
    MovieInputEvent event;
    event.touchSet = true;
    event.touches = set.data();
    event.touchCount = static_cast<int32_t>(set.size());
    return controller().handleInput(event);
  };
  // Only the first touch of the set drives the cursor; the second one on empty ground does not
  // disturb the press.
  EXPECT_TRUE(touches({{MovieTouch::kBegan, 5, 5}, {MovieTouch::kBegan, 150, 150}}));
  EXPECT_TRUE(touches({{MovieTouch::kEnded, 5, 5}})) << "an ended touch still counts as pressed";
  EXPECT_TRUE(controller().getCursor(0)->pressed);
  EXPECT_EQ(Handled(), (std::vector<std::string>{"btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress"}));
  // An empty set is what ends the press. The cursor keeps its last position, so the release still
  // falls on the button and makes a click.
  EXPECT_TRUE(touches({})) << "released where it was";
  EXPECT_EQ(Handled().back(), "btn_ok.on_clicked");
  Handled().clear();
  touches({{MovieTouch::kBegan, 5, 5}});
  // Unlike an ended touch, a cancelled one releases at once and moves the cursor far off the
  // stage. The press thus ends outside the button, and no click follows.
  EXPECT_FALSE(touches({{MovieTouch::kCancelled, 5, 5}})) << "a cancelled touch leaves every character";
  EXPECT_EQ(controller().getCursor(0)->x, -10000.0f);
  EXPECT_FALSE(controller().getCursor(0)->pressed);
  EXPECT_EQ(Handled().back(), "btn_ok.onReleaseOutside");
}

// A listener that stops presses and refuses releases.
class Gatekeeper : public CursorListener {
 public:
  void onEvent(CursorEvent& event) override {
    seen.push_back(event.type);
    // Marking the event as handled here keeps it from the clip, as the listener hears it before
    // the characters do.
    if (event.type == CursorEvent::kPress) event.handled = true;
  }
  void onSecondNotification() override {}
  // A refused event does not even reach onEvent, which is why the release is absent from the list
  // of seen events.
  bool acceptEvent(const CursorEvent& event) override { return event.type != CursorEvent::kRelease; }
  std::vector<int> seen;
};

// Shows the two ways to hold an event back. The press is seen and then stopped, so onPress does
// not run. The release is refused, so neither onRelease nor the clicked event after it happens,
// yet the click of the pressed character is still announced to the listener.
TEST_F(CursorInputTest, TheListenerSeesEveryEventFirstAndMayStopOrRefuseIt) {
  load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
  controller().setInputFlags(MovieController::kInputPlainFlash);
  Gatekeeper gatekeeper;
  controller().setListener(&gatekeeper);
  finger(kPress, 5, 5);
  finger(kRelease, 5, 5);
  EXPECT_EQ(gatekeeper.seen, (std::vector<int>{CursorEvent::kMove, CursorEvent::kRollOver, CursorEvent::kDragOver,
                                               CursorEvent::kPress, CursorEvent::kClick}));
  EXPECT_EQ(Handled(), (std::vector<std::string>{"btn_ok.onRollOver", "btn_ok.onDragOver"}))
      << "the press stopped, the release and its click refused";
  // The controller keeps only a pointer, and the listener is a local that ends before the fixture
  // destroys the controller.
  controller().setListener(nullptr);
}

// A listener that refuses the events of some types and records every event it sees.
class Refuser : public CursorListener {
 public:
  explicit Refuser(std::vector<int> refused) : refused_(std::move(refused)) {}
  void onEvent(CursorEvent& event) override { seen.push_back(event.type); }
  void onSecondNotification() override {}
  bool acceptEvent(const CursorEvent& event) override {
    return std::find(refused_.begin(), refused_.end(), event.type) == refused_.end();
  }
  std::vector<int> seen;

 private:
  std::vector<int> refused_;
};

// The press, the click of the pressed character, the clicked event that follows an accepted
// release and the focus-out go out without asking the listener: refusing them holds nothing back.
TEST_F(CursorInputTest, SomeEventsGoOutWithoutAskingTheListener) {
  // Every event type used in this test's tables, so that the first case refuses whatever the
  // controller asks about. What is still seen was therefore sent without asking.
  const std::vector<int> every = {CursorEvent::kFocusIn,   CursorEvent::kFocusOut,       CursorEvent::kPress,
                                  CursorEvent::kDrag,      CursorEvent::kRelease,        CursorEvent::kReleaseOutside,
                                  CursorEvent::kClick,     CursorEvent::kRollOver,       CursorEvent::kRollOut,
                                  CursorEvent::kDragOver,  CursorEvent::kDragOut,        CursorEvent::kMove,
                                  CursorEvent::kClicked};
  // An empty list of seen events means that the case does not compare them, not that none are
  // expected; the focus case uses this.
  struct Case {
    const char* why;
    int flags;
    std::vector<int> refused;
    std::vector<std::pair<float, float>> taps;
    std::vector<int> seen;
    std::vector<std::string> handled;
  };
  // The click and the clicked event are two different things. Only the clicked event runs
  // on_clicked, so in the first case the listener sees a click while the clip records nothing but
  // onPress.
  const std::vector<Case> cases = {
      {"everything refused: the press and the click still go out",
       MovieController::kInputPlainFlash,
       every,
       {{5, 5}},
       {CursorEvent::kPress, CursorEvent::kClick},
       {"btn_ok.onPress"}},
      {"the clicked event follows the accepted release",
       MovieController::kInputPlainFlash,
       {CursorEvent::kClicked},
       {{5, 5}},
       {CursorEvent::kMove, CursorEvent::kRollOver, CursorEvent::kDragOver, CursorEvent::kPress, CursorEvent::kRelease,
        CursorEvent::kClicked, CursorEvent::kClick},
       {"btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress", "btn_ok.onRelease", "btn_ok.on_clicked"}},
      {"the focus leaves the button with its focus-out",
       0,
       {CursorEvent::kFocusOut},
       {{5, 5}, {150, 150}},
       {},
       {"btn_ok.on_focus_in", "btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress", "btn_ok.onRelease",
        "btn_ok.on_clicked", "btn_ok.on_focus_out", "btn_ok.onRollOut"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
    controller().setInputFlags(c.flags);
    Refuser refuser(c.refused);
    controller().setListener(&refuser);
    // A tap is a press and a release at the same point. In the focus case the second tap falls on
    // empty ground, which takes the focus away and raises on_focus_out ahead of onRollOut.
    for (const auto& [x, y] : c.taps) {
      finger(kPress, x, y);
      finger(kRelease, x, y);
    }
    if (!c.seen.empty()) {
      EXPECT_EQ(refuser.seen, c.seen);
    }
    EXPECT_EQ(Handled(), c.handled);
    // Cleared within the loop because the listener belongs to this pass only.
    controller().setListener(nullptr);
    controller().unload();
  }
}

// Input is dropped at three gates: when it is switched off, when the cursor index is out of range
// on either side, and when no movie is loaded. In none of these cases may a handler run.
TEST_F(CursorInputTest, DisabledInputAndUnknownCursorsChangeNothing) {
  load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
  controller().setInputEnabled(false);
  EXPECT_FALSE(finger(kPress, 5, 5));
  EXPECT_TRUE(Handled().empty());
  controller().setInputEnabled(true);
  controller().setCursorState(CursorInput{5, 5, true}, 4);
  controller().setCursorState(CursorInput{5, 5, true}, -1);
  EXPECT_TRUE(Handled().empty());
  // An index past the last cursor is answered with null, so callers have to check the result.
  EXPECT_EQ(controller().getCursor(4), nullptr);
  controller().unload();
  EXPECT_FALSE(finger(kPress, 5, 5)) << "no movie";
}

// What a handler does to its controller once it has recorded its call.
struct Ending {
  // Set anew for each case, because load() in the fixture replaces the controller it points to.
  MovieController* controller = nullptr;
  std::string reloadPath;  // empty: unload
};
Ending& TheEnding() {
  // A static like Handled(), since a handler function cannot carry data of its own here.
  static Ending ending;
  return ending;
}
void EndTheMovie() {
  Ending& ending = TheEnding();
  // The path doubles as the switch: empty means unload, anything else is loaded in place of the
  // running movie, from inside the event that is being delivered.
  if (ending.reloadPath.empty()) {
    ending.controller->unload();
  } else {
    EXPECT_TRUE(ending.controller->load(ending.reloadPath.c_str()));
  }
}
void RecordAndEndHandler(const FunctionCall& call) {
  // Records first, because recording reads the name of the clip and ending the movie may take that
  // clip away.
  RecordHandler(call);
  EndTheMovie();
}
// A listener that ends the movie when it sees an event of its type.
class EndingListener : public CursorListener {
 public:
  explicit EndingListener(int type) : type_(type) {}
  void onEvent(CursorEvent& event) override {
    if (event.type == type_) EndTheMovie();
  }
  void onSecondNotification() override {}

 private:
  int type_;
};

// Ends the movie in the middle of a cursor update, by a handler or by the listener, and then sends
// the release anyway. The update has to stop at that point: no later event may reach a clip of the
// old movie. A reloaded movie has no recording handlers, so the list ends where the old movie
// ended.
TEST_F(CursorInputTest, AHandlerOrListenerThatEndsTheMovieEndsItsCursorUpdate) {
  struct Case {
    const char* why;
    const char* endingHandler;  // null: the listener ends it at listenerType
    int listenerType;
    bool reload;
    std::vector<std::string> handled;
  };
  // The events of a press on the button in order; the cases cut the sequence at the point where
  // the movie ends.
  const std::vector<std::string> upToPress = {"btn_ok.onRollOver", "btn_ok.onDragOver", "btn_ok.onPress"};
  std::vector<std::string> upToRelease = upToPress;
  upToRelease.push_back("btn_ok.onRelease");
  const Case cases[] = {
      {"the press handler unloads", "onPress", 0, false, upToPress},
      {"the press handler loads another movie", "onPress", 0, true, upToPress},
      {"the release handler unloads", "onRelease", 0, false, upToRelease},
      {"the release handler loads another movie: no click reaches the old clip", "onRelease", 0, true, upToRelease},
      {"the listener unloads at the release", nullptr, CursorEvent::kRelease, false, upToPress},
      {"the listener loads another movie at the roll-over", nullptr, CursorEvent::kRollOver, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    load({{"btn_ok", 1, 0, 0}}, {"btn_ok"});
    controller().setInputFlags(MovieController::kInputPlainFlash);
    TheEnding() = Ending{&controller(), c.reload ? folder / "touch.swf" : std::string()};
    // Built in each case but registered only when the case names no handler; the type 0 in the
    // handler rows therefore has no effect.
    EndingListener listener(c.listenerType);
    if (c.endingHandler != nullptr) {
      ASValue function;
      function.setCppFunction(RecordAndEndHandler);
      // Replaces the recording handler set by load() for this one event, and records as well, so
      // the ending event itself is still in the list.
      controller().findCharacter("btn_ok", nullptr)->setMember(StringI(c.endingHandler), function);
    } else {
      controller().setListener(&listener);
    }
    controller().setCursorState(CursorInput{5, 5, true}, 0);
    // Sent in every case, also when the press has already ended the movie. It must then find no
    // pressed clip to release or click.
    controller().setCursorState(CursorInput{5, 5, false}, 0);
    EXPECT_EQ(Handled(), c.handled);
    const MovieController::Cursor* cursor = controller().getCursor(0);
    // The handles to the held clip, the press target and the pending click must be empty,
    // whichever event ended the movie.
    EXPECT_EQ(cursor->held.get(), nullptr);
    EXPECT_EQ(cursor->pressTarget.get(), nullptr);
    EXPECT_EQ(cursor->pendingClick.get(), nullptr);
    // After a reload the new movie may have a focus of its own, so only an unload is required to
    // leave none.
    if (!c.reload) {
      EXPECT_EQ(cursor->focus.get(), nullptr) << "nothing of the old movie stays";
    }
    controller().setListener(nullptr);
    movie.reset();
  }
}

// The layout is loaded with labels, which gives the clip an animation for its release. The release
// starts that animation, and on_clicked is kept back in the cursor's pendingClick until an update
// finds the clip stopped.
TEST_F(CursorInputTest, AClipWithAReleaseAnimationReportsItsClickOnceTheAnimationStopped) {
  MovieController& controller = load({{"btn_ok", 1, 0, 0}}, {"btn_ok"}, false, true);
  Sprite* clip = static_cast<Sprite*>(controller.findCharacter("btn_ok", nullptr));
  controller.setCursorState(CursorInput{5, 5, true}, 0);
  controller.setCursorState(CursorInput{5, 5, false}, 0);
  EXPECT_EQ(Handled(), (std::vector<std::string>{"btn_ok.on_focus_in", "btn_ok.onRollOver", "btn_ok.onDragOver",
                                                 "btn_ok.onPress", "btn_ok.onRelease"}));
  EXPECT_EQ(clip->getCurrentFrame(), 2) << "the release animation plays from its label";
  // The waiting click is held by the cursor, so it can be checked without running an update.
  EXPECT_EQ(controller.getCursor(0)->pendingClick.get(), clip);
  Handled().clear();
  controller.update(34, false);
  EXPECT_TRUE(Handled().empty()) << "still playing";
  // The animation's end.
  clip->setPlayState(Sprite::kStopped);
  controller.update(34, false);
  EXPECT_EQ(Handled(), std::vector<std::string>{"btn_ok.on_clicked"});
  controller.update(34, false);
  EXPECT_EQ(Handled(), std::vector<std::string>{"btn_ok.on_clicked"}) << "once";

  // A click still waiting when the movie goes reaches no character of the next one.
  controller.setInputFlags(MovieController::kInputWaitForClick);
  controller.setCursorState(CursorInput{6, 6, true}, 0);
  controller.setCursorState(CursorInput{6, 6, false}, 0);
  ASSERT_NE(controller.getCursor(0)->pendingClick.get(), nullptr);
  Handled().clear();
  controller.setCursorState(CursorInput{7, 7, true}, 0);
  EXPECT_TRUE(Handled().empty()) << "flag 0x40: a cursor with a waiting click is ignored";
  // Unloading has to drop the waiting click. Two updates on the reloaded movie give it the chance
  // to appear if it had been kept.
  controller.unload();
  ASSERT_TRUE(controller.load((folder / "touch.swf").c_str()));
  controller.update(34, false);
  controller.update(34, false);
  EXPECT_TRUE(Handled().empty());
  EXPECT_EQ(controller.getCursor(0)->pendingClick.get(), nullptr);
}

// ActionScript 3 movies get mouse events: the full dispatch (the root's capture listener first),
// the cursor's data in the event's fields.
std::vector<std::string>& MouseSeen() {
  // Used for mouse and focus events alike, so the tests clear it before the input they look at.
  static std::vector<std::string> seen;
  return seen;
}
void RecordMouse(const FunctionCall& call) {
  ASObject* object = call.arg(0).toObject();
  // Confirms the class before the cast below, and leaves the function if it does not match.
  ASSERT_TRUE(object && object->is(kClassMouseEvent));
  auto* event = static_cast<ASMouseEvent*>(object);
  // Goes through the member table by name, the way a script reads a field, and turns whatever it
  // gets into text.
  auto read = [&](const char* name) {
    ASValue v;
    event->getStandardMember(getStandardMember(String(name)), &v);
    return std::string(v.convertToString().c_str());
  };
  MouseSeen().push_back(std::string(static_cast<const char*>(call.userData)) + " " + event->type.c_str() + " phase " +
                        read("eventPhase") + " local " + read("localX") + "," + read("localY") + " stage " +
                        read("stageX") + "," + read("stageY") + " down " + read("buttonDown") + " id " +
                        read("controllerID"));
}

// The press lands at 25.75, 37 on a clip placed at 20, 30. The expected text shows whole numbers,
// 25,37 for the stage and 5,7 for the clip, so the fraction is dropped and not rounded up to 26.
TEST_F(CursorInputTest, ActionScript3MoviesHearMouseEventsWithTheirFields) {
  MovieController& controller = load({{"a", 1, 20, 30}}, {}, true);
  Character* clip = controller.findCharacter("a", nullptr);
  ASSERT_NE(clip, nullptr);
  // The clip "a" takes the press (the stage advances the root, so a's shape is placed): the
  // root's capture listener runs in the capture walk, its plain one as the event bubbles up.
  Character* root = clip->getParent();
  ASSERT_NE(root, nullptr);
  // Two function objects over the same function, each with its own label; the smart pointers hold
  // them for the length of the test.
  smart_ptr<ASObject> capture(new ASCppFunction(clip->getPlayer(), RecordMouse, const_cast<char*>("capture")));
  smart_ptr<ASObject> target(new ASCppFunction(clip->getPlayer(), RecordMouse, const_cast<char*>("target")));
  // The plain listener is registered first although it is expected last: the order comes from the
  // phases, capture (1) before bubbling (3), and not from the order of registration. The third
  // argument selects the capture walk.
  root->addEventListener(String("mouseDown"), ASValue(target.get()), false, 0, false);
  root->addEventListener(String("mouseDown"), ASValue(capture.get()), true, 0, false);
  MouseSeen().clear();
  finger(0, 25.75f, 37);
  EXPECT_EQ(MouseSeen(), (std::vector<std::string>{"capture mouseDown phase 1 local 5,7 stage 25,37 down true id 0",
                                                   "target mouseDown phase 3 local 5,7 stage 25,37 down true id 0"}));
}

void RecordFocus(const FunctionCall& call) {
  ASObject* object = call.arg(0).toObject();
  ASSERT_TRUE(object && object->is(kClassFocusEvent));
  auto* event = static_cast<ASFocusEvent*>(object);
  // Notes only whether there is a related object, which is the clip on the other side of the focus
  // change.
  MouseSeen().push_back(std::string(event->type.c_str()) + " related " +
                        (event->relatedObject.get() != nullptr ? "some" : "none"));
}

// The root clip listens, so each event has to bubble up from the clip that gains or loses the
// focus. The first focus has no clip before it, hence no related object.
TEST_F(CursorInputTest, ActionScript3FocusMovesByAPressWithAFocusEvent) {
  MovieController& controller = load({{"a", 1, 20, 30}}, {}, true);
  Character* root = controller.getRoot().getCharacter();
  smart_ptr<ASObject> listener(new ASCppFunction(root->getPlayer(), RecordFocus, nullptr));
  root->addEventListener(String("focusIn"), ASValue(listener.get()), false, 0, false);
  root->addEventListener(String("focusOut"), ASValue(listener.get()), false, 0, false);
  MouseSeen().clear();
  controller.setCursorState(CursorInput{25, 37, true}, 0);
  // The stage places the root clip's shapes, so clip "a" takes the press; its focusIn bubbles to
  // the root clip's listener.
  EXPECT_EQ(MouseSeen(), std::vector<std::string>{"focusIn related none"});
  Character* a = controller.findCharacter("a", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(controller.getCursor(0)->focus.get(), a);
  controller.setCursorState(CursorInput{25, 37, false}, 0);
  // Neither the release nor a move without a press changes the focus, so the one event from the
  // press remains the only one.
  controller.setCursorState(CursorInput{26, 37, false}, 0);
  EXPECT_EQ(MouseSeen().size(), 1u) << "no focus change, no event";
}

// The stage's "focus" reads cursor 0's focus; writing it is a press-driven focus change of cursor
// 0, FocusEvents included.
TEST_F(CursorInputTest, TheStagesFocusIsCursorZerosFocus) {
  MovieController& controller = load({{"a", 1, 20, 30}, {"b", 2, 100, 30}}, {}, true);
  Character* root = controller.getRoot().getCharacter();
  Character* a = controller.findCharacter("a", nullptr);
  Character* b = controller.findCharacter("b", nullptr);
  ASSERT_TRUE(root && a && b);
  smart_ptr<ASObject> listener(new ASCppFunction(root->getPlayer(), RecordFocus, nullptr));
  root->addEventListener(String("focusIn"), ASValue(listener.get()), false, 0, false);
  root->addEventListener(String("focusOut"), ASValue(listener.get()), false, 0, false);
  ASObject* stage = controller.getPlayer()->getStage();
  ASSERT_NE(stage, nullptr);
  // The member is addressed by its id, which is looked up once and then used for reading and
  // writing.
  const int focus = getStandardMember(String("focus"));
  // Null means no focus, so the result can be compared directly with the clip a step expects.
  auto readFocus = [&] {
    ASValue value;
    EXPECT_TRUE(stage->getStandardMember(focus, &value));
    return value.toObject();
  };
  EXPECT_EQ(readFocus(), nullptr);
  MouseSeen().clear();
  struct Step {
    const char* why;
    ASValue written;
    Character* focused;
    std::vector<std::string> events;
  };
  // The steps build on each other, each starting from the focus the one before left. In a change
  // from a to b, focusOut names the gaining clip and focusIn the losing one, so both have a
  // related object. Clearing the focus sends only focusOut, with none.
  const Step steps[] = {
      {"a clip takes the focus", ASValue(a), a, {"focusIn related none"}},
      {"the same clip again changes nothing", ASValue(a), a, {}},
      {"another clip", ASValue(b), b, {"focusOut related some", "focusIn related some"}},
      {"a value that is no display object clears it", ASValue(3.0), nullptr, {"focusOut related none"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    MouseSeen().clear();
    EXPECT_TRUE(stage->setStandardMember(focus, step.written));
    EXPECT_EQ(controller.getCursor(0)->focus.get(), step.focused);
    EXPECT_EQ(readFocus(), step.focused);
    EXPECT_EQ(MouseSeen(), step.events);
  }
  // Closes the circle: the stage was written to above, and here a press changes the focus and the
  // stage reads the result.
  controller.setCursorState(CursorInput{25, 37, true}, 0);
  EXPECT_EQ(readFocus(), a) << "a press moves what the stage reads";
}

// A clip placed in 3D, pushed back by the focal length, shows at half its size towards the frame
// centre: the cursor hits it where the pick ray through the cursor meets its plane, not at its
// flat place; a plane seen edge-on is never hit.
TEST_F(CursorInputTest, ClipsPlacedIn3DAreHitAlongThePickRay) {
  MovieController& controller = load({{"a", 1, 20, 30}}, {}, true);
  Root* root = controller.getRootInstance();
  Character* a = controller.findCharacter("a", nullptr);
  ASSERT_TRUE(root && a);
  Character* rootClip = root->getRootMovie();
  const Rect& frame = root->getFrameRect();
  // Half the frame's width and height, the point towards which the perspective shrinks.
  const float cx = (frame.x_max - frame.x_min) / 2, cy = (frame.y_max - frame.y_min) / 2;
  const float focal = root->getFocalLength();
  Matrix4 pushedBack;
  // At a depth equal to the focal length a point is twice as far from the eye as the flat stage,
  // so it shows at half size.
  pushedBack.translate(20, 30, focal);
  a->set3DMatrix(pushedBack);
  // The square's local corner (lx, ly) shows half-way between the frame centre and its flat place.
  auto shown = [&](float lx, float ly) { return Point{(cx + 20 + lx) / 2, (cy + 30 + ly) / 2}; };
  Matrix4 edgeOn;
  // Turned 90 degrees about x at the height of the eye: the eye lies in the square's plane.
  edgeOn.translate(20, cy, 0);
  // A quaternion holds the sine and cosine of half the angle; both are 0.7071 for 45 degrees,
  // which makes a turn of 90.
  edgeOn.rotate(Quaternion{0.70710678f, 0, 0, 0.70710678f});
  struct Case {
    const char* why;
    Matrix4 placement;
    Point stage;
    Character* expected;
  };
  // A miss falls through to the root clip, not to null, so each row names one of the two clips.
  const Case cases[] = {
      {"the middle of the square as it shows", pushedBack, shown(5, 5), a},
      {"just inside its shown corner", pushedBack, shown(0.5f, 0.5f), a},
      {"the square's flat place misses", pushedBack, Point{25, 35}, rootClip},
      {"beyond its shown edge", pushedBack, shown(11, 5), rootClip},
      {"a plane seen edge-on", edgeOn, Point{25, cy}, rootClip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    a->set3DMatrix(c.placement);
    Point screen = c.stage;
    // The points are given in movie coordinates while the cursor takes screen coordinates, so each
    // is converted first.
    root->movieToScreen(screen);
    controller.setCursorState(CursorInput{screen.x, screen.y, true}, 0);
    // A press gives the focus to the clip it hits, so the focus serves as the result of the hit
    // test.
    EXPECT_EQ(controller.getCursor(0)->focus.get(), c.expected);
    // Released again so that the next pass starts with a new press and not with a drag.
    controller.setCursorState(CursorInput{screen.x, screen.y, false}, 0);
  }
  EXPECT_FALSE(root->picking()) << "the pick ends with the hit test";
}

// The input root is set to btn_b, so only what lies in that clip is tested. A tap at x = 5 falls
// on btn_a and finds nothing, a tap at 45 falls on btn_b at 40. With kInputHitFromRoot the search
// starts at the root clip again and btn_a answers despite the input root.
TEST_F(CursorInputTest, CursorsHitTestBelowTheInputRootUnlessToldToUseTheRootClip) {
  struct Case {
    const char* why;
    int32_t flags;
    float x;
    std::vector<std::string> handled;
  };
  const std::vector<std::string> tapA = {"btn_a.onRollOver", "btn_a.onDragOver", "btn_a.onPress", "btn_a.onRelease",
                                         "btn_a.on_clicked"};
  const std::vector<std::string> tapB = {"btn_b.onRollOver", "btn_b.onDragOver", "btn_b.onPress", "btn_b.onRelease",
                                         "btn_b.on_clicked"};
  const Case cases[] = {
      {"outside the input root", MovieController::kInputPlainFlash, 5, {}},
      {"inside it", MovieController::kInputPlainFlash, 45, tapB},
      {"from the root clip", MovieController::kInputPlainFlash | MovieController::kInputHitFromRoot, 5, tapA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    load({{"btn_a", 1, 0, 0}, {"btn_b", 2, 40, 0}}, {"btn_a", "btn_b"});
    controller().setInputFlags(c.flags);
    // Set after every load, because the handle refers to a clip of the movie just loaded.
    controller().setInputRoot(CharacterHandle(controller().findCharacter("btn_b", nullptr)));
    controller().setCursorState(CursorInput{c.x, 5, true}, 0);
    controller().setCursorState(CursorInput{c.x, 5, false}, 0);
    EXPECT_EQ(Handled(), c.handled);
  }
  controller().unload();
  EXPECT_FALSE(controller().inputRoot().isValid()) << "emptied by unload";
}

}  // namespace
}  // namespace flinta
