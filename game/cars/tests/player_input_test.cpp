// The player's controller: actions into the input record, tilt steering, the modes, listeners and
// the debug item that reaches its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/debug_settings.h"
#include "game/app/input_map.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars::test {
namespace {

// Steering is expected as the tilt times this value, divided by the full-tilt angle and then
// clamped to the range from -1 to 1.
constexpr float kHalfPi = 1.57079632679490f;
// A clock that moves only when a test moves it, so request times can be compared exactly. SetUp
// puts it back to 1000 before each test.
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

class PlayerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    PlayerInputController::SetClock(&FakeNow);
    g_now = 1000;
    car = track.MakeCar(4);
    controller = std::make_unique<PlayerInputController>(nullptr, AiInputParams{}, PlayerInputBlock{});
    controller->AttachRacer(car.get());
    // A controller that is not enabled reports noInput as 1, so the driving tests need this call.
    controller->SetEnabled(true);
  }
  void TearDown() override {
    // The clock and the debug settings are global. Left in place, they would carry over into the
    // next test.
    PlayerInputController::SetClock(nullptr);
    DebugSettings::Reset();
  }

  void Send(int action, int value = 0, float tilt = 0.0f) {
    // One touch set serves every call. The tilt is written each time, so a send without a tilt
    // clears the one before it.
    touches.tilt = tilt;
    controller->OnInputEvent({action, &touches, value});
  }
  // A record whose every field holds a mark, to see which fields a frame writes.
  static CarInput Marked() {
    CarInput in;
    in.speedFactor = in.steering = in.brake = in.tiltSteering = 7.0f;
    in.laneChange = in.barrelRoll = in.spin = in.stabilize = in.twister = 7;
    in.barrelRollTimeMs = in.leftLaneTimeMs = in.rightLaneTimeMs = 7;
    in.noInput = 7;
    return in;
  }
  CarInput Frame() {
    // The marks are renewed before each frame. Afterwards 7 means that the frame left the field
    // alone, and 0 that it wrote the field without a request.
    CarInput out = Marked();
    controller->GetInput(&track.sequencer, nullptr, 20, &out);
    return out;
  }

  RecordingRaceLink race;
  // Members are destroyed from the bottom up, so the controller goes before the car it is attached
  // to, and the car before the track that made it.
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  std::unique_ptr<TestCar> car;
  std::unique_ptr<PlayerInputController> controller;
  TouchSet touches;
};

// A request waits in the controller until a frame takes it, and that frame clears it, so the next
// one reads 0. Stabilize ignores the value it is sent: 5 arrives as 1.
TEST_F(PlayerInputTest, EachActionReachesItsFieldOnce) {
  struct Case {
    const char* why;
    int action;
    int value;
    int32_t CarInput::*field;  // null: a time field is checked
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"lane left", kGameInputChangeLaneLeft, 0, &CarInput::laneChange, -1},
      {"lane right", kGameInputChangeLaneRight, 0, &CarInput::laneChange, 1},
      {"barrel roll carries its value", kGameInputStuntBarrelRoll, -1, &CarInput::barrelRoll, -1},
      {"spin carries its value", kGameInputStunt360, 1, &CarInput::spin, 1},
      {"stabilize is always 1", kGameInputStuntStabilize, 5, &CarInput::stabilize, 1},
      {"twister carries its value", kGameInputStuntTwister, -1, &CarInput::twister, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The clock moves by 100 for each case, so the left lane request is stamped 1100, the right
    // one 1200 and the barrel roll 1300. Those stamps must still stand after the last case, when
    // the clock reads 1600.
    g_now += 100;
    Send(c.action, c.value);
    const CarInput first = Frame();
    EXPECT_EQ(first.*c.field, c.expected);
    EXPECT_EQ(first.speedFactor, 1.0f);
    EXPECT_EQ(first.noInput, 0);
    EXPECT_EQ(first.brake, 0.0f);
    EXPECT_EQ(Frame().*c.field, 0) << "one-shot";
  }
  // The request times stay until the next request.
  const CarInput last = Frame();
  EXPECT_EQ(last.leftLaneTimeMs, 1100);
  EXPECT_EQ(last.rightLaneTimeMs, 1200);
  EXPECT_EQ(last.barrelRollTimeMs, 1300);
}

// The two requests neither cancel out to 0 nor queue up: the later one replaces the earlier, and
// the second frame finds nothing.
TEST_F(PlayerInputTest, TwoLaneRequestsBetweenFramesDeliverTheLastOnce) {
  Send(kGameInputChangeLaneLeft);
  Send(kGameInputChangeLaneRight);
  EXPECT_EQ(Frame().laneChange, 1);
  EXPECT_EQ(Frame().laneChange, 0);
}

// In the first case the full tilt is 0.2, so a tilt of 0.1 gives 0.1 * 1.571 / 0.2, about 0.785.
// With the curve from (0, 0) to (100, 50), the same 0.785 is looked up as 78.5 percent and comes
// back as about 0.393. The lookup uses the magnitude and restores the sign afterwards. A zero tilt
// stays 0 even where the curve starts at 40.
TEST_F(PlayerInputTest, TiltFollowsTheFullTiltAngleAndTheCurve) {
  PlayerInputBlock block;
  block.minInputTilt = 0.2f;
  block.maxInputTilt = 0.6f;
  struct Case {
    const char* why;
    float sensitivity;
    std::vector<math::Curve::Key> keys;
    float tilt;
    float expected;
  };
  const std::vector<Case> cases = {
      {"sensitivity 1: full tilt is the minimum", 1.0f, {}, 0.1f, 0.1f * kHalfPi / 0.2f},
      {"sensitivity 0: full tilt is the maximum", 0.0f, {}, 0.3f, 0.3f * kHalfPi / 0.6f},
      {"beyond full steering clamps", 1.0f, {}, -0.5f, -1.0f},
      {"the curve in percent", 0.0f, {{0, 0}, {100, 50}}, 0.3f, 0.5f * (0.3f * kHalfPi / 0.6f)},
      {"the curve keeps the sign", 0.0f, {{0, 0}, {100, 50}}, -0.3f, -0.5f * (0.3f * kHalfPi / 0.6f)},
      {"a zero tilt whatever the curve", 0.0f, {{0, 40}, {100, 100}}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    block.tiltSensitivity = c.sensitivity;
    // The block is reused from case to case, so the keys of the last one must go. An empty curve
    // leaves the steering as computed.
    block.sensitivityCurve.Clear();
    for (const math::Curve::Key& key : c.keys) block.sensitivityCurve.AddKey(key);
    controller->SetInputDef(block);
    EXPECT_FLOAT_EQ(controller->GetFullTiltAngle(), c.sensitivity == 1.0f ? 0.2f : 0.6f);
    Send(kGameInputStuntTilt, 0, c.tilt);
    EXPECT_NEAR(Frame().tiltSteering, c.expected, 1e-5f);
  }
}

// Both limits at 0 would make the full-tilt angle 0 and the steering a division by it. The
// controller keeps the old angle, and the steering must follow the formula with that angle.
TEST_F(PlayerInputTest, ABlockWithoutPositiveFullTiltKeepsThePreviousLimits) {
  PlayerInputBlock zero;
  zero.minInputTilt = zero.maxInputTilt = 0.0f;
  const float before = controller->GetFullTiltAngle();
  controller->SetInputDef(zero);
  EXPECT_EQ(controller->GetFullTiltAngle(), before);
  Send(kGameInputStuntTilt, 0, 0.1f);
  const float steering = Frame().tiltSteering;
  EXPECT_TRUE(std::isfinite(steering));
  EXPECT_NEAR(steering, 0.1f * kHalfPi / before, 1e-5f);
}

TEST_F(PlayerInputTest, NitroReachesTheCarAndNeverTheRecord) {
  car->AddNitro(-1.0f, true);
  // A frame taken before the action is the reference: the nitro must change nothing in the record,
  // not even a field that the frame leaves at its mark.
  const CarInput before = Frame();
  Send(kGameInputNitro, 1);
  EXPECT_TRUE(car->IsNitroActive());
  const CarInput after = Frame();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof(CarInput)), 0);
}

TEST_F(PlayerInputTest, ModesChooseWhoDrives) {
  // The autopilot drives the focused car and gives no input without one, so the focus has to be
  // set before that mode is tried.
  track.level.SetFocusedCar(car.get());
  // Sent before the mode changes. The throttle-only and autopilot frames must leave this request
  // waiting, so it arrives as -1 in the first normal frame.
  Send(kGameInputChangeLaneLeft);
  controller->SetMode(PlayerInputController::kThrottleOnly);
  CarInput throttle = Frame();
  EXPECT_EQ(throttle.speedFactor, 1.0f);
  EXPECT_EQ(throttle.noInput, 0);
  EXPECT_EQ(throttle.laneChange, 7) << "mode 1 writes nothing else";
  EXPECT_EQ(throttle.tiltSteering, 7.0f);

  controller->SetMode(PlayerInputController::kAutopilot);
  const CarInput autopilot = Frame();
  EXPECT_EQ(autopilot.noInput, 0);
  EXPECT_EQ(autopilot.laneChange, 7) << "the AI does not write the player's fields";
  EXPECT_EQ(autopilot.speedFactor, 1.0f) << "the AI on the player's own car";

  controller->SetMode(PlayerInputController::kNormal);
  EXPECT_EQ(Frame().laneChange, -1) << "the request waited for the player's frame";

  DebugSettings::SetEnabled(true);
  (*DebugSettings::GetFlags())[kDebugSpectator] = true;
  Send(kGameInputChangeLaneRight);
  EXPECT_EQ(Frame().laneChange, 7) << "the spectator flag hands the car to the AI";
  // The spectator flag itself stays set here. Turning debug off is enough to give the car back,
  // and the request made meanwhile is delivered then.
  DebugSettings::SetEnabled(false);
  EXPECT_EQ(Frame().laneChange, 1) << "only while debug is enabled";

  controller->SetEnabled(false);
  EXPECT_EQ(Frame().noInput, 1);
}

// The race state the race, the scripts and the quests set is the controller's mode; the takedown's
// lock of the gestures is a flag of its own that leaves the mode alone.
TEST_F(PlayerInputTest, TheRaceStateIsTheModeAndTheTakedownLockIsItsOwn) {
  track.level.SetFocusedCar(car.get());
  // The race state is set through the base class, which shows that its calls and the controller's
  // own mode are one and the same state.
  CarInputController& base = *controller;
  for (const int32_t state : {PlayerInputController::kThrottleOnly, PlayerInputController::kAutopilot,
                              PlayerInputController::kNormal}) {
    SCOPED_TRACE(state);
    base.SetRaceState(state);
    EXPECT_EQ(controller->GetMode(), state);
    EXPECT_EQ(base.GetRaceState(), state);
  }
  // As a race state, kControlsLocked hands the car to the AI and lets a gesture wait: the left
  // request comes out once racing resumes. SetControlsLocked below keeps the player driving and
  // drops the gesture for good.
  base.SetRaceState(CarInputController::kControlsLocked);
  Send(kGameInputChangeLaneLeft);
  EXPECT_EQ(Frame().laneChange, 7) << "race state 2: the AI drives the player's car";
  base.SetRaceState(CarInputController::kRacing);
  EXPECT_EQ(Frame().laneChange, -1);

  base.SetControlsLocked(true);
  Send(kGameInputChangeLaneRight);
  const CarInput locked = Frame();
  EXPECT_EQ(controller->GetMode(), PlayerInputController::kNormal) << "the lock is not a mode";
  EXPECT_EQ(locked.laneChange, 0) << "the locked gesture was not taken";
  EXPECT_EQ(locked.noInput, 0) << "the player's car still drives";
  base.SetControlsLocked(false);
  // The gesture sent under the lock is gone, so it has to be sent again to reach the car.
  Send(kGameInputChangeLaneRight);
  EXPECT_EQ(Frame().laneChange, 1);
}

TEST_F(PlayerInputTest, WithoutAFocusedCarTheAutopilotGivesNoInput) {
  controller->SetMode(PlayerInputController::kAutopilot);
  EXPECT_EQ(Frame().noInput, 1);
}

class RemovingListener : public PlayerInputListener {
 public:
  void OnPlayerInput(int32_t action, int32_t value) override {
    // Action and value are packed into one number, which holds for values from 0 to 9: 30 is the
    // left lane change with 0, 61 the spin with 1 and 40 the right lane change with 0.
    heard.push_back(action * 10 + value);
    if (action == waitFor && controller != nullptr) {
      // The removal happens inside the controller's own dispatch, so its walk over the listeners
      // must survive losing the current entry and one still to come. With the default waitFor and
      // null controller nothing is removed.
      controller->RemoveListener(this);
      if (other != nullptr) controller->RemoveListener(other);
    }
  }
  PlayerInputController* controller = nullptr;
  PlayerInputListener* other = nullptr;
  int32_t waitFor = -1;
  std::vector<int32_t> heard;
};

// On the spin, the first listener removes itself and the second before the second's turn. The
// third must still hear that same spin; a walk that moved on by index over the shortened list
// would skip it.
TEST_F(PlayerInputTest, AListenerMayRemoveItselfAndOthersDuringTheDispatch) {
  RemovingListener tutorial, next, last;
  tutorial.controller = controller.get();
  tutorial.waitFor = kGameInputStunt360;
  tutorial.other = &next;
  controller->AddListener(&tutorial);
  controller->AddListener(&next);
  controller->AddListener(&last);
  Send(kGameInputChangeLaneLeft);
  Send(kGameInputStunt360, 1);
  Send(kGameInputChangeLaneRight);
  EXPECT_EQ(tutorial.heard, (std::vector<int32_t>{30, 61}));
  EXPECT_EQ(next.heard, (std::vector<int32_t>{30})) << "removed before its turn";
  EXPECT_EQ(last.heard, (std::vector<int32_t>{30, 61, 40}));
}

// Locked controls (the takedown's slow motion) keep every gesture from the car, but
// a tutorial listening for one still hears it.
TEST_F(PlayerInputTest, LockedControlsIgnoreTheGestureButTellTheListeners) {
  RemovingListener tutorial;
  controller->AddListener(&tutorial);
  controller->SetControlsLocked(true);
  Send(kGameInputChangeLaneLeft);
  Send(kGameInputStunt360, 1);
  const CarInput locked = Frame();
  // The field reads 0 and not the mark of 7: the frame still writes the player's fields, only
  // without the gesture.
  EXPECT_EQ(locked.laneChange, 0);
  EXPECT_EQ(locked.spin, 0);
  EXPECT_EQ(tutorial.heard, (std::vector<int32_t>{30, 61}));
  controller->SetControlsLocked(false);
  Send(kGameInputChangeLaneRight);
  EXPECT_EQ(Frame().laneChange, 1);
  EXPECT_EQ(tutorial.heard, (std::vector<int32_t>{30, 61, 40}));
}

TEST_F(PlayerInputTest, TheAutoAccelerateItemReachesTheLiveController) {
  // The hooks as the game's hooks make them for the Game.
  const std::unique_ptr<GameDebugSettingsHooks> hooks = MakeCarDebugSettingsHooks();
  // The settings keep a raw pointer to an object local to this test. It has to be cleared before
  // the test body ends, because TearDown runs after the locals are gone.
  DebugSettings::SetHooks(hooks.get());
  // The item's starting state is read and not assumed, so the checks hold whichever way it begins.
  const bool start = DebugSettings::GetItem(kovo::String("Auto accelerate"));
  DebugSettings::ToggleItem(kovo::String("Auto accelerate"));
  EXPECT_EQ(controller->GetInputDef().autoAccelerate, !start);
  DebugSettings::ToggleItem(kovo::String("Auto accelerate"));
  EXPECT_EQ(controller->GetInputDef().autoAccelerate, start);
  // The last toggle runs without a controller, so the hook must cope with a null instance.
  controller.reset();
  DebugSettings::ToggleItem(kovo::String("Auto accelerate"));  // no controller: nothing to reach
  EXPECT_EQ(PlayerInputController::GetInstance(), nullptr);
  DebugSettings::SetHooks(nullptr);
}

// On a restart the new controller is built while the old one still lives. The old one's destructor
// may clear the shared instance only if it still points to itself; otherwise the new controller
// would become unreachable.
TEST(PlayerInputInstanceTest, ARestartKeepsTheNewControllerReachable) {
  auto first = std::make_unique<PlayerInputController>(nullptr, AiInputParams{}, PlayerInputBlock{});
  auto second = std::make_unique<PlayerInputController>(nullptr, AiInputParams{}, PlayerInputBlock{});
  first.reset();
  EXPECT_EQ(PlayerInputController::GetInstance(), second.get());
  second.reset();
  EXPECT_EQ(PlayerInputController::GetInstance(), nullptr);
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

TEST_F(PlayerInputTest, EachFrameRecordsTheLaneSegmentOfACarFollowingItsLane) {
  EXPECT_EQ(controller->GetLaneSegment(), -1) << "none before the first frame";
  Frame();
  EXPECT_EQ(controller->GetLaneSegment(), 0) << "10 m in: between the lane's first two points";
  // The lane runs towards negative values in the second coordinate, so -150 lies further along it,
  // in the segment with index 1.
  car->SetPosition({FakeTrack::LaneX(4), -150.0f, FakeTrack::kRestHeight});
  Frame();
  EXPECT_EQ(controller->GetLaneSegment(), 1);
  // The car leaves its lane path before it moves on, so the next frame must not look up a segment
  // for the new position, and index 1 stays.
  car->SetPhysicsDriven(false);
  car->SetPosition({FakeTrack::LaneX(4), -250.0f, FakeTrack::kRestHeight});
  Frame();
  EXPECT_EQ(controller->GetLaneSegment(), 1) << "a car off its lane path keeps the last record";
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// The painter's material tests and writes depth and culls in both of its passes: the player's
// rays are drawn over everything and from both sides, and only while the player drives.
TEST_F(PlayerInputTest, DebugDrawSwitchesDepthAndCullingOffOnlyWhileThePlayerDrives) {
  // The three flags are checked together against 0 or the full set, so a material with only some
  // of them switched fails either way.
  constexpr uint8_t kSwitches = video::RenderState::kDepthTest | video::RenderState::kDepthWrite | video::RenderState::kCulling;
  struct Case {
    const char* why;
    int32_t mode;
    bool draws;
  };
  const std::vector<Case> cases = {
      {"normal play draws the three rays", PlayerInputController::kNormal, true},
      {"the intro's throttle-only mode draws nothing", PlayerInputController::kThrottleOnly, false},
      {"the autopilot draws nothing", PlayerInputController::kAutopilot, false},
  };
  video::testing::RecordingDriver driver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    video::Painter painter{5000, 4, 4};
    video::Material tested;
    tested.SetTechnique(scene::test::MakeTechnique({0, 1}));
    ASSERT_EQ(tested.GetPassCount(), 2u);
    // Every switch is turned on in both passes first. A draw that changed only the first pass
    // would otherwise go unnoticed.
    for (uint32_t pass = 0; pass < 2; ++pass) {
      video::RenderState& state = tested.EditRenderState(pass);
      state.SetDepthTest(true);
      state.SetDepthWrite(true);
      state.SetCulling(true);
    }
    painter.SetMaterial(tested);
    controller->SetMode(c.mode);
    Frame();
    controller->DebugDraw(painter);
    // The state is read from the material the painter holds after the draw. In the modes that draw
    // nothing it must come through unchanged.
    const video::Material* drawn = painter.GetMaterial();
    ASSERT_EQ(drawn->GetPassCount(), 2u);
    if (c.draws) {
      ASSERT_EQ(painter.GetBatches().size(), 1u);
      EXPECT_EQ(painter.GetBatches()[0].kind, video::Painter::kKindLine);
      // The three rays share a single batch of lines, so the count is three lines and not their
      // six end points.
      EXPECT_EQ(painter.GetBatches()[0].count, 3u);
    } else {
      EXPECT_TRUE(painter.GetBatches().empty());
    }
    for (uint32_t pass = 0; pass < 2; ++pass) {
      // EditRenderState needs a non-const material, so the constness is cast away; the flags are
      // only read here.
      const uint8_t flags = const_cast<video::Material*>(drawn)->EditRenderState(pass).flags;
      EXPECT_EQ(flags & kSwitches, c.draws ? 0 : kSwitches) << "pass " << pass;
    }
  }
}

}  // namespace
}  // namespace kovo::cars::test
