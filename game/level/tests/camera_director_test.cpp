// The camera director on the real camera manager: slot priorities and blends, the car camera's
// mode switches over chase set-ups loaded from records, the Hollywood camera's saved camera, the
// roll ring and the controllers that owners delete.

#include "game/level/camera_director.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/level/camera_entities.h"
#include "game/level/deco.h"
#include "game/level/light_entity.h"
#include "game/level/camera_rig.h"
#include "game/level/car_camera.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/stub_racer.h"

namespace {

using camera_test::RecordingListener;
using kovo::DirectCamera;
using kovo::math::Quaternion;
using kovo::math::Vec3;
using Log = std::vector<std::string>;

// Puts a director on a real manager and listens to that manager. The tests therefore compare the
// pushes and pops that come out of it, written as text such as "push A 200" (camera, then blend)
// and "pop A", and not the director's inner steps.
struct DirectorFixture {
  DirectorFixture() {
    listener.Name(&a, "A");
    listener.Name(&b, "B");
    listener.Name(&c, "C");
  }
  camera_test::TestClocks clocks;
  // The level's own camera manager is the instance the cameras reach.
  level_test::TestLevel level;
  // Bound to the level's manager, so the level has to be declared before it, and the listener and
  // the director after it.
  kovo::CameraManager& manager = *level.GetCameraManager();
  RecordingListener listener{manager};
  level_test::RecordFixture records;
  // Takes pointers to the manager and the database, both declared earlier and so still alive when
  // the director is destroyed. It exists before a test loads records, which lets a loaded car
  // camera find it.
  CameraDirector director{&manager, &records.database};
  DirectCamera a{Vec3(), Quaternion()}, b{Vec3(), Quaternion()}, c{Vec3(), Quaternion()};
};

// One call and what it alone adds to the log; an empty log means the manager must not have been
// touched.
struct SlotStep {
  std::function<void(DirectorFixture&)> call;
  Log log;
};

struct SlotCase {
  const char* why;
  std::vector<SlotStep> steps;
  int32_t top;  // the top enabled slot at the end
};

// The highest enabled slot decides which camera plays, even when that slot is empty: an empty slot
// 3 holds back slot 0, and enabling it does not pop the camera already playing. A push happens
// when the top camera changes, and its blend comes from the call that caused the change. In the
// first case A was set with 0, but it returns with 700 because disabling slot 3 brought it back.
TEST(CameraDirectorTest, SlotsPushTheTopEnabledCameraWithTheChangedSlotsBlend) {
  const SlotCase cases[] = {
      {"slot 3 above slot 0 pushes with its own blend; disabling it pushes slot 0 with the disabling blend",
       {{[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 0); }, {"push A 0"}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(3, &f.b, 50); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(3, true, 200); }, {"push B 200"}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(3, false, 700); }, {"push A 700"}}},
       0},
      {"cameras in disabled slots or below the top wait until their slot becomes the top",
       {{[](DirectorFixture& f) { f.director.SetSlotActive(3, true, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 100); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 100); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(1, &f.b, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(3, false, 300); }, {"push A 300"}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(1, true, 40); }, {"push B 40"}}},
       1},
      {"a camera put into the top enabled slot is pushed at once with its blend",
       {{[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 250); }, {"push A 250"}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.b, 90); }, {"push B 90"}}},
       0},
      {"slot 2 takes part in the scan though nothing fills it",
       {{[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 0); }, {"push A 0"}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(2, true, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotCamera(1, &f.b, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(1, true, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(2, false, 0); }, {"push B 0"}}},
       1},
      {"leaving no slot enabled pushes nothing",
       {{[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 0); }, {"push A 0"}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, false, 0); }, {}}},
       -1},
      {"slots outside 0 to 3 (from scripts and the menu movie) are refused",
       {{[](DirectorFixture& f) { EXPECT_FALSE(f.director.SetSlotCamera(4, &f.a, 0)); }, {}},
        {[](DirectorFixture& f) { EXPECT_EQ(f.director.SetSlotActive(-1, true, 0), -1); }, {}},
        {[](DirectorFixture& f) { EXPECT_EQ(f.director.SetSlotActive(4, true, 0), -1); }, {}},
        {[](DirectorFixture& f) { EXPECT_FALSE(f.director.RemoveSlotCamera(1000, &f.a)); }, {}}},
       -1},
      {"removing a slot's camera takes it off the manager and leaves the slot enabled",
       {{[](DirectorFixture& f) { f.director.SetSlotCamera(0, &f.a, 0); }, {}},
        {[](DirectorFixture& f) { f.director.SetSlotActive(0, true, 0); }, {"push A 0"}},
        {[](DirectorFixture& f) { f.director.RemoveSlotCamera(0, &f.a); }, {"pop A"}},
        {[](DirectorFixture& f) { EXPECT_EQ(f.director.GetSlot(0).controller, nullptr); }, {}}},
       0},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.why);
    DirectorFixture f;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i].call(f);
      // Take also empties the log, so each step is compared with its own entries only.
      EXPECT_EQ(f.listener.Take(), c.steps[i].log) << "step " << i;
    }
    EXPECT_EQ(f.director.GetTopSlot(), c.top);
  }
}

TEST(CameraDirectorTest, RollRingAveragesTheLastSixtySamples) {
  struct Case {
    const char* why;
    int pushes;
    // With the samples 1 to n the mean is (n + 1) / 2 while n is at most 60, so 60 pushes give
    // 30.5. After 61 the ring holds 2 to 61, mean 31.5, and after 120 it holds 61 to 120, mean
    // 90.5. The single push shows that the sum is divided by the samples present, not by 60.
    float mean;
  };
  // Sample i is i + 1.
  const Case cases[] = {
      {"the first push is the mean", 1, 1.0f},
      {"sixty pushes: all of them", 60, 30.5f},
      {"the sixty-first overwrites the first", 61, 31.5f},
      {"a full second round", 120, 90.5f},
  };
  for (const Case& c : cases) {
    DirectorFixture f;
    // An empty ring answers 0 instead of dividing by a count of zero.
    EXPECT_EQ(f.director.GetRollAverage(), 0.0f);
    for (int i = 0; i < c.pushes; ++i) f.director.PushRollSample(static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(f.director.GetRollAverage(), c.mean) << c.why;
  }
}

// The chase set-ups of the three modes and the car camera, from records.
struct ModeFixture : DirectorFixture {
  // The delay is in seconds and the blends are in milliseconds, so the default 1.5 shows up as
  // "push central 1500" when mode 0 is entered with blend -1.
  ModeFixture(float laneSwitchDelay = 1.5f) {
    camera_test::AddClass(records, "CameraCarDef", camera_test::ChaseKeys());
    const std::vector<camera_test::RecordKey> carKeys = {
        camera_test::PathKey("CentralLaneCam", "central"), camera_test::PathKey("PoliceChaseCam", "police"),
        camera_test::PathKey("FullPipeCam", "pipe"), camera_test::FloatKey("LaneSwitchDelay", laneSwitchDelay)};
    camera_test::AddClass(records, "CameraCar", carKeys);
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraCarDef", camera_test::Entity("central", camera_test::ChaseKeys()))
        .AddEntity("CameraCarDef", camera_test::Entity("police", camera_test::ChaseKeys()))
        .AddEntity("CameraCarDef", camera_test::Entity("pipe", camera_test::ChaseKeys()))
        .AddEntity("CameraCar", camera_test::Entity("carCamera", carKeys));
    EXPECT_TRUE(records.Load(top));
    carCamera = records.FindAs<CameraCarEntity>("carCamera");
    // The set-ups own controllers as soon as they are loaded. Naming them by mode number relies on
    // kNames having the order of the modes: 0 central, 1 police, 2 pipe.
    for (int mode = 0; mode < 3; ++mode) {
      listener.Name(carCamera->GetDef(mode)->GetController(), kNames[mode]);
    }
    // Level start: the default camera in slot 0.
    director.SetSlotCamera(0, &a, 0);
    director.SetSlotActive(0, true, 0);
    // Discards the "push A 0" of the start, so that a test's first Take holds only what the test
    // caused.
    listener.Take();
  }
  // Joins the names of the running set-ups in mode order, separated by a blank, as in "central
  // police". More than one can run at a time, and the result is empty when none does.
  std::string ActiveDefs() const {
    std::string active;
    for (int mode = 0; mode < 3; ++mode) {
      if (carCamera->GetDef(mode)->IsActive()) active += active.empty() ? kNames[mode] : std::string(" ") + kNames[mode];
    }
    return active;
  }
  static constexpr const char* kNames[3] = {"central", "police", "pipe"};
  CameraCarEntity* carCamera = nullptr;
};

// The lights of the running game follow the car camera: the light link answers the position of the
// director's car camera controller, and nothing while no director has a car camera.
TEST(CameraDirectorTest, TheLightLinkReadsTheCarCamerasControllerPosition) {
  // A value no camera here takes, so that an answer written into it can be told from one that was
  // not.
  Vec3 position(-1.0f, -1.0f, -1.0f);
  {
    ModeFixture f;
    ASSERT_NE(f.carCamera, nullptr);
    ASSERT_TRUE(f.director.SetCarCameraModeValue(1));
    kovo::CameraController* controller = f.carCamera->GetController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(LightLevelLink::Get()->GetCarCameraPosition(&position));
    EXPECT_EQ(position, controller->GetPosition());
    // The fixture and its controllers stay alive; only the director forgets the car camera, which
    // must be enough for the link to answer no.
    f.director.SetCarCameraEntity(nullptr);
    position = Vec3(-1.0f, -1.0f, -1.0f);
    EXPECT_FALSE(LightLevelLink::Get()->GetCarCameraPosition(&position)) << "a director without a car camera";
    EXPECT_EQ(position, Vec3(-1.0f, -1.0f, -1.0f));
  }
  // The block above has ended and destroyed the director, so the link has to cope with there being
  // none.
  EXPECT_FALSE(LightLevelLink::Get()->GetCarCameraPosition(&position)) << "no director";
}

TEST(CameraDirectorTest, CarCameraModeSwitchesPushTheModesControllerAndKeepModeZeroRunning) {
  struct Step {
    int32_t mode;
    // In milliseconds; -1 asks for the mode's own blend, which is the lane switch delay for mode 0
    // and a cut for the others.
    int32_t blend;
    Log log;
    const char* active;
  };
  ModeFixture f;
  ASSERT_NE(f.carCamera, nullptr);
  EXPECT_EQ(f.director.GetCarCameraEntity(), f.carCamera) << "the factory hands the car camera to the director";
  // Race start: the respawn row's forced switch.
  ASSERT_TRUE(f.director.SetCarCameraModeValue(1));
  // A switch to the current mode does nothing, and the mode is 0 from the start. Storing 1
  // beforehand, which pushes nothing, makes this a real change, so central is pushed.
  f.director.SetCarCameraMode(0, 0);
  EXPECT_EQ(f.listener.Take(), Log{"push central 0"});
  EXPECT_EQ(f.ActiveDefs(), "central");
  // The steps run on one fixture, each from the mode the step before left behind. Entering mode 1
  // or 2 adds its set-up to the running central one, and going back to 0 stops the added one, so
  // central is listed in every row. Refused modes change neither the log nor the running set-ups.
  const Step steps[] = {
      {0, -1, {}, "central"},                   // mode 0 is current: a plain switch does nothing
      {1, -1, {"push police 0"}, "central police"},  // -1 cuts for other modes
      {1, 500, {}, "central police"},           // repeated, even with another blend
      {0, -1, {"push central 1500"}, "central"},  // LaneSwitchDelay 1.5 s
      {2, 750, {"push pipe 750"}, "central pipe"},
      {0, 500, {"push central 500"}, "central"},  // mode 2's set-up is switched off
      {3, 0, {}, "central"},                    // modes outside 0 to 2 are refused
      {-1, 0, {}, "central"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "mode " << s.mode << " blend " << s.blend);
    f.director.SetCarCameraMode(s.mode, s.blend);
    EXPECT_EQ(f.listener.Take(), s.log);
    EXPECT_EQ(f.ActiveDefs(), s.active);
  }
  // A refused value must not be stored either, so the mode is still the 0 of the last accepted
  // step.
  EXPECT_FALSE(f.director.SetCarCameraModeValue(3));
  EXPECT_EQ(f.director.GetCarCameraMode(), 0);
}

TEST(CameraDirectorTest, LaneSwitchDelayBlendsAreClampedToWholeMilliseconds) {
  struct Case {
    float seconds;
    int32_t ms;
  };
  // The fraction of a millisecond is cut off, not rounded: 0.0019 s is 1.9 ms and gives 1.
  // Negative values and NaN give 0. 1e10 s would be 1e13 ms, more than an int32_t holds, and is
  // held at its maximum; converting such a float unchecked is undefined in C++.
  const Case cases[] = {{1.5f, 1500}, {0.0f, 0}, {-2.0f, 0}, {std::nanf(""), 0}, {1e10f, 2147483647}, {0.0019f, 1}};
  for (const Case& c : cases) {
    CameraCarEntity entity(nullptr);
    entity.SetLaneSwitchDelay(c.seconds);
    EXPECT_EQ(entity.GetLaneSwitchDelayMs(), c.ms) << c.seconds;
  }
}

TEST(CameraDirectorTest, WithoutACarCameraASwitchOnlyStoresTheMode) {
  DirectorFixture f;
  f.director.SetSlotCamera(0, &f.a, 0);
  f.director.SetSlotActive(0, true, 0);
  f.listener.Take();
  // Returns true because the mode itself is valid; the return value does not say that a camera was
  // switched.
  EXPECT_TRUE(f.director.SetCarCameraMode(2, -1));
  EXPECT_EQ(f.director.GetCarCameraMode(), 2);
  EXPECT_TRUE(f.listener.Take().empty());
  // Without a car camera there is nothing to put back, so the default camera has to stay in slot
  // 0.
  f.director.ResetCarCamera();
  EXPECT_EQ(f.director.GetSlot(0).controller, &f.a);
}

TEST(CameraDirectorTest, FocusedCarBecomesEverySetUpsTarget) {
  ModeFixture f;
  camera_test::ScriptedCar car;
  f.director.OnFocusedCarChanged(&car);
  // All three set-ups get the target, not just the current mode's, so a later mode switch finds
  // its camera already on the car. The set-up keeps the car, while its controller gets the car's
  // camera target.
  for (int mode = 0; mode < 3; ++mode) {
    EXPECT_EQ(f.carCamera->GetDef(mode)->GetTarget(), &car);
    EXPECT_EQ(f.carCamera->GetDef(mode)->GetController()->GetTarget(), car.GetCameraTarget());
  }
  // The old target must be cleared here and not kept, or the cameras would go on following a car
  // that has lost the focus.
  GameEntity notACar(nullptr);
  f.director.OnFocusedCarChanged(&notACar);
  EXPECT_EQ(f.carCamera->GetDef(0)->GetTarget(), nullptr) << "an entity that is no car gives no target";
}

TEST(CameraDirectorTest, DeletedSetUpsAndEntitiesLeaveTheSlotsAndTheManager) {
  DirectorFixture f;
  camera_test::AddClass(f.records, "CameraCarDef", camera_test::ChaseKeys());
  level_test::FolderWriter top("Top");
  top.AddEntity("CameraCarDef", camera_test::Entity("central", camera_test::ChaseKeys()));
  ASSERT_TRUE(f.records.Load(top));
  CameraCarDef* def = f.records.FindAs<CameraCarDef>("central");
  ASSERT_NE(def->GetController(), nullptr);
  f.listener.Name(def->GetController(), "central");
  f.director.SetSlotCamera(0, def->GetController(), 0);
  f.director.SetSlotActive(0, true, 0);
  EXPECT_EQ(f.listener.Take(), Log{"push central 0"});
  // Deletes the set-up, and with it the controller that slot 0 and the manager still point to.
  // Both must have let go by the time this returns, or the next update would use freed memory.
  f.records.database.Clear();
  EXPECT_EQ(f.director.GetSlot(0).controller, nullptr) << "the set-up released its controller";
  EXPECT_EQ(f.manager.GetActiveController(), nullptr);
  // Just one pop, although the controller was held in two places.
  EXPECT_EQ(f.listener.Take(), Log{"pop central"});
}

// The Hollywood rig's camera entity, from a record, with a camera the test binds, and (when
// asked) the rig's movie of movieMs milliseconds.
struct RigFixture : DirectorFixture {
  explicit RigFixture(int32_t movieMs = 0) {
    camera_test::AddClass(records, "CameraCinematic", {camera_test::PathKey("CinematicDeco", "")});
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraCinematic", camera_test::Entity(CameraDirector::kRigCameraName,
                                                         {camera_test::PathKey("CinematicDeco", "")}));
    // With the default length of 0 no movie is made, so the rig stays on until a test disables it.
    if (movieMs > 0) top.AddMovie(orlet::test::MovieWriter(CameraDirector::kRigMovieName, 0, movieMs, 0));
    EXPECT_TRUE(records.Load(top));
    rig = records.FindAs<CameraCinematicEntity>(CameraDirector::kRigCameraName);
    // The entity takes ownership of the controller, which only borrows modelCamera, so the camera
    // has to live as long as the controller is used.
    rig->SetController(std::make_unique<kovo::CinematicCamera>(&modelCamera));
    listener.Name(rig->GetController(), "rig");
    director.SetSlotCamera(0, &a, 0);
    director.SetSlotActive(0, true, 0);
    listener.Take();
  }
  kovo::scene::Camera modelCamera;
  CameraCinematicEntity* rig = nullptr;
};

TEST(CameraDirectorTest, HollywoodCameraGivesTheGameplayCameraBack) {
  struct Step {
    std::function<void(RigFixture&)> call;
    Log log;
    const char* saved;  // name of the saved camera, "" for none
  };
  struct Case {
    const char* why;
    std::vector<Step> steps;
  };
  // Builds a step for a given blend. The blend is captured by value, since the step runs long
  // after this call has returned.
  const auto enable = [](int32_t blend) {
    return [blend](RigFixture& f) { f.director.EnableHollywoodCamera(kovo::String("anim"), blend); };
  };
  const auto disable = [](int32_t blend) { return [blend](RigFixture& f) { f.director.DisableHollywoodCamera(blend); }; };
  // Enabling moves slot 0's camera into the saved place and puts the rig in the slot; disabling
  // moves it back and clears the saved place. A second enable must not save again, or it would
  // store the rig and lose A. Releasing the saved camera clears the pointer, so the disabling that
  // follows has nothing to push.
  const Case cases[] = {
      {"enable pushes the rig, disable gives the gameplay camera back",
       {{enable(400), {"push rig 400"}, "A"}, {disable(250), {"push A 250"}, ""}}},
      {"enabled twice keeps the gameplay camera to give back",
       {{enable(400), {"push rig 400"}, "A"}, {enable(100), {}, "A"}, {disable(0), {"push A 0"}, ""}}},
      {"disabled while idle does nothing", {{disable(0), {}, ""}}},
      {"a saved camera removed while playing is not given back; slot 0 keeps the rig",
       {{enable(0), {"push rig 0"}, "A"},
        {[](RigFixture& f) { f.director.ReleaseController(&f.a); }, {"pop A"}, ""},
        {disable(0), {}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RigFixture f;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i].call(f);
      EXPECT_EQ(f.listener.Take(), c.steps[i].log) << "step " << i;
      EXPECT_EQ(f.listener.NameOf(f.director.GetSavedController()), f.director.GetSavedController() != nullptr
                                                                         ? std::string(c.steps[i].saved)
                                                                         : std::string("?"))
          << "step " << i;
      if (std::string(c.steps[i].saved).empty()) {
        EXPECT_EQ(f.director.GetSavedController(), nullptr);
      }
    }
  }
}

// A camera that counts its updates.
class CountingCamera : public DirectCamera {
 public:
  CountingCamera() : DirectCamera(Vec3(), Quaternion()) {}
  // Hands the time on to the base class first, so it still behaves as a direct camera, and then
  // adds it up. The sum shows how much time reached the camera even if it came in several updates.
  void Update(uint32_t elapsedMs) override {
    DirectCamera::Update(elapsedMs);
    updatedMs += elapsedMs;
  }
  uint32_t updatedMs = 0;
};

TEST(CameraDirectorTest, HollywoodMovieKeepsTheGameplayCameraTrackingAndItsEndRestoresIt) {
  RigFixture f(2000);
  CountingCamera gameplay;
  f.listener.Name(&gameplay, "gameplay");
  // Replaces the fixture's camera A as the one to be saved; the push this causes is thrown away
  // below.
  f.director.SetSlotCamera(0, &gameplay, 0);
  f.listener.Take();
  camera_test::ScriptedCar car;
  car.SetPosition(Vec3(5, 6, 7));
  f.director.EnableHollywoodCamera(kovo::String("anim"), 300);
  EXPECT_EQ(f.listener.Take(), Log{"push rig 300"});
  // The movie already runs without a focused car, so this time counts towards its 2000 ms.
  f.director.Update(500);
  EXPECT_EQ(f.rig->GetPosition(), Vec3()) << "no focused car: the rig keeps its place";
  f.director.OnFocusedCarChanged(&car);
  f.director.Update(500);
  EXPECT_EQ(f.rig->GetPosition(), Vec3(5, 6, 7)) << "the rig stands at the focused car";
  EXPECT_EQ(f.rig->GetController()->GetPosition(), Vec3(5, 6, 7)) << "and its camera plays about the car";
  // Both updates of 500 ms arrived, although the rig holds slot 0. Only the director is updated
  // here, so it is the one that feeds the saved camera.
  EXPECT_EQ(gameplay.updatedMs, 1000u) << "the saved camera keeps tracking while the movie plays";
  EXPECT_TRUE(f.director.IsHollywoodActive());
  // 500 + 500 + 1100 is 2100 ms, past the movie's 2000. The end is only reached here; the camera
  // is given back by the next update, however short.
  f.director.Update(1100);  // the movie reaches its end
  EXPECT_TRUE(f.listener.Take().empty());
  f.director.Update(20);
  // The blend is 0 and not the 300 used for enabling.
  EXPECT_EQ(f.listener.Take(), Log{"push gameplay 0"}) << "a movie that stops gives the camera back at once";
  EXPECT_FALSE(f.director.IsHollywoodActive());
}

// The rig's deco plays an animation of two seconds (250 ticks of 8 ms): the rig's movie, five
// seconds long on its own, runs as long as the animation, and the gameplay camera comes back when
// the animation ends. Without the deco the movie keeps its own length.
TEST(CameraDirectorTest, HollywoodMovieRunsAsLongAsTheDecosAnimation) {
  struct Case {
    bool deco;
    uint32_t givenBackAfterMs;
  };
  // The movie record is 5000 ms long in both cases, so an end after 2000 can only come from the
  // animation.
  for (const Case& c : {Case{true, 2000}, Case{false, 5000}}) {
    SCOPED_TRACE(c.deco ? "with the deco's animation" : "without a deco");
    kovo::stream::testing::TestFolder folder;
    namespace scene_test = kovo::scene::test;
    scene_test::ModelDesc model = scene_test::OneMeshModel({scene_test::SubMeshDesc()});
    model.nodes.push_back(scene_test::NodeDesc());
    model.nodes[1].name = "camera";
    // The node hangs below the model's first node. Its name is what the animation's track refers
    // to, so the two must stay the same.
    model.nodes[1].parent = 0;
    folder.Write("rig.pig", scene_test::WriteModelFile(model).bytes);
    kovo::anim::test::AnimDesc animation;
    // The last key is at tick 250, and 250 x 8 ms is the 2000 ms expected with the deco.
    animation.nodeTracks.push_back(scene_test::PositionTrack("camera", {0, 250}, {{0, 0, 0}, {0, 0, 4}}));
    folder.Write("sweep.anim", kovo::anim::test::WriteAnimationFile(animation).bytes);
    // Mounted before anything is loaded, so that "rig.pig" and "sweep.anim" can be found by their
    // bare names.
    auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    kovo::anim::AnimationMgr::GetInstance();
    {
      // Inside a block of its own, so that the entities, which use the model and the animation,
      // are gone before the managers are destroyed below.
      DirectorFixture f;
      camera_test::AddClass(f.records, "CameraCinematic", {camera_test::PathKey("CinematicDeco", "")});
      const std::vector<camera_test::RecordKey> decoKeys = {
          {"Model", orlet::test::kTString, {orlet::test::element::Str("rig.pig")}}};
      if (c.deco) camera_test::AddClass(f.records, "deco", decoKeys);
      level_test::FolderWriter top("Top");
      top.AddEntity("CameraCinematic", camera_test::Entity(CameraDirector::kRigCameraName,
                                                           {camera_test::PathKey("CinematicDeco", "")}));
      if (c.deco) top.AddEntity("deco", camera_test::Entity(CameraDirector::kRigDecoName, decoKeys));
      top.AddMovie(orlet::test::MovieWriter(CameraDirector::kRigMovieName, 0, 5000, 0));
      ASSERT_TRUE(f.records.Load(top));
      if (c.deco) {
        Deco* deco = f.records.FindAs<Deco>(CameraDirector::kRigDecoName);
        ASSERT_NE(deco, nullptr);
        // Without a loaded model there would be no animation to take the length from, and the test
        // would fail later for a less obvious reason.
        ASSERT_NE(deco->GetModel(), nullptr);
      }
      auto* rig = f.records.FindAs<CameraCinematicEntity>(CameraDirector::kRigCameraName);
      ASSERT_NE(rig, nullptr);
      kovo::scene::Camera modelCamera;
      rig->SetController(std::make_unique<kovo::CinematicCamera>(&modelCamera));
      f.listener.Name(rig->GetController(), "rig");
      f.director.SetSlotCamera(0, &f.a, 0);
      f.director.SetSlotActive(0, true, 0);
      // Here the name is a real file in the mounted folder, which the deco plays when there is
      // one.
      f.director.EnableHollywoodCamera(kovo::String("sweep.anim"), 0);
      f.listener.Take();
      uint32_t elapsed = 0;
      // The limit, twice the longest movie, ends the loop if the camera is never given back. With
      // the deco, twenty updates of 100 ms reach 2000 and the twenty-first gives the camera back,
      // so elapsed ends at 2100.
      while (f.director.IsHollywoodActive() && elapsed < 10000) {
        f.director.Update(100);
        elapsed += 100;
      }
      EXPECT_EQ(f.listener.Take(), Log{"push A 0"});
      // The movie's clock passes its end in one update, and the next one gives the camera back.
      EXPECT_EQ(elapsed, c.givenBackAfterMs + 100);
      if (c.deco) {
        // Stopped halfway, the deco's animation stops too: its own update no longer advances it.
        kovo::scene::AnimationPlayer* player = f.records.FindAs<Deco>(CameraDirector::kRigDecoName)->GetModel()->GetPlayer();
        // Started a second time on the same fixture, so the rig must be usable again after a movie
        // that ended by itself.
        f.director.EnableHollywoodCamera(kovo::String("sweep.anim"), 0);
        f.director.Update(100);
        ASSERT_NE(player->playing, 0);
        f.director.DisableHollywoodCamera(0);
        EXPECT_EQ(player->playing, 0);
      }
    }
    // The managers are dropped after each case, so the second one does not start with what the
    // first loaded. The folder is unmounted last.
    kovo::anim::AnimationMgr::Destroy();
    kovo::scene::ModelMgr::Destroy();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount);
  }
}

}  // namespace

namespace {

// The rig the game installs, through the real level: its default camera, the focused car and
// the car camera the factory makes all reach the director.
TEST(CameraRigTest, TheLevelDrivesTheDirectorThroughTheRig) {
  // Comes before the level is made, because the level gets its rig from the maker this installs.
  InstallCameraRig();
  {
    camera_test::TestClocks clocks;
    level_test::TestLevel level;
    auto* rig = dynamic_cast<CameraRig*>(level.GetCameraRig());
    ASSERT_NE(rig, nullptr);
    CameraDirector& director = rig->GetDirector();
    EXPECT_EQ(CameraDirector::GetCurrent(), &director);
    // No test code fills a slot here: the checks below hold only if starting the race sends the
    // default camera through the rig into the director.
    level.StartRace();
    EXPECT_TRUE(director.GetSlot(CameraDirector::kGameplaySlot).enabled);
    ASSERT_NE(director.GetSlot(CameraDirector::kGameplaySlot).controller, nullptr);
    EXPECT_EQ(level.GetCameraManager()->GetActiveController(), director.GetSlot(0).controller)
        << "the level's default camera went through slot 0";

    level_test::StubRacer car;
    level.SetFocusedCar(&car);
    EXPECT_EQ(director.GetFocusedCar(), &car);
    // Switched on first, so that the 0 expected after the focus change is a real change and not
    // the starting value.
    level.SetCrashCameraMode(1);
    EXPECT_EQ(rig->GetCrashCameras().GetMode(), 1);
    // Also takes the local car out of the level and the director before it is destroyed, which
    // happens before the level goes.
    level.SetFocusedCar(nullptr);
    EXPECT_EQ(director.GetFocusedCar(), nullptr);
    EXPECT_EQ(rig->GetCrashCameras().GetMode(), 0) << "a focus change switches the crash camera off";

    level_test::RecordFixture records;
    // The record has a lane switch delay but no paths to set-ups, so the car camera is loaded
    // without any chase controller.
    const std::vector<camera_test::RecordKey> carKeys = {camera_test::FloatKey("LaneSwitchDelay", 0.5f)};
    camera_test::AddClass(records, "CameraCar", carKeys);
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraCar", camera_test::Entity("carCamera", carKeys));
    ASSERT_TRUE(records.Load(top));
    EXPECT_EQ(director.GetCarCameraEntity(), records.FindAs<CameraCarEntity>("carCamera"));
    // The mode is accepted and the call returns true, as it does with no car camera at all; the
    // missing set-up must not be used.
    EXPECT_TRUE(director.SetCarCameraMode(1, -1)) << "a car camera without set-ups switches nothing";
  }
  // Takes the maker out again once the level is gone, so that levels made by later tests are not
  // given this rig.
  GameLevel::SetCameraRigMaker(nullptr);
}

}  // namespace

namespace {

// The events that switch cameras, each as its callers will make the calls, from a level whose
// default camera A is in slot 0.
TEST(CameraDirectorTest, EventsTableRowByRow) {
  using Call = std::function<void(ModeFixture&)>;
  struct Row {
    const char* event;
    std::vector<Call> calls;
    // What the whole row logs, in order, not step by step as in the slot test.
    Log log;
  };
  // Rows that return to the car camera store mode 1 first when the fixture is still in mode 0,
  // since a switch to the current mode is ignored. For the same reason the tunnel's exit, the
  // second switch to mode 0, logs nothing. Blend -1 for mode 0 becomes the fixture's delay of 1500
  // ms.
  const Row rows[] = {
      {"intro over, race on",
       {[](ModeFixture& f) { f.director.SetCarCameraModeValue(1); },
        [](ModeFixture& f) { f.director.SetCarCameraMode(0, -1); }},
       {"push central 1500"}},
      {"focused car respawned",
       {[](ModeFixture& f) { f.manager.ClearControllers(); }, [](ModeFixture& f) { f.listener.Take(); },
        [](ModeFixture& f) { f.director.SetCarCameraModeValue(1); },
        [](ModeFixture& f) { f.director.SetCarCameraMode(0, 0); },
        [](ModeFixture& f) { f.director.SetSlotActive(2, false, 0); }},
       {"push central 0"}},
      {"police chase starts, then ends",
       {[](ModeFixture& f) { f.director.SetCarCameraMode(1, 500); },
        [](ModeFixture& f) { f.director.SetDefaultCarCamera(2000); }},
       {"push police 500", "push central 2000"}},
      {"tunnel stunt: enter, half way, exit",
       {[](ModeFixture& f) { f.director.SetCarCameraMode(2, 750); },
        [](ModeFixture& f) { f.director.SetCarCameraMode(0, 1500); },
        [](ModeFixture& f) { f.director.SetCarCameraMode(0, 500); }},
       {"push pipe 750", "push central 1500"}},
      {"crash camera on and off",
       {[](ModeFixture& f) { f.director.SetSlotCamera(1, &f.b, 0); },
        [](ModeFixture& f) { f.director.SetSlotActive(1, true, 0); },
        [](ModeFixture& f) { f.director.SetSlotActive(1, false, 0); }},
       {"push B 0", "push A 0"}},
      {"script SetCamera then SetMenuCamera, menu left",
       {[](ModeFixture& f) {
          // Slot 0 is already enabled and on top, so this call pushes B and the one after it adds
          // nothing; that is why B is logged once.
          f.director.SetSlotCamera(0, &f.b, 200);
          f.director.SetSlotActive(0, true, 200);
        },
        [](ModeFixture& f) {
          // Here it is the other way round: slot 3 is still off, so C waits and the enabling
          // pushes it with its own blend.
          f.director.SetSlotCamera(3, &f.c, 100);
          f.director.SetSlotActive(3, true, 100);
        },
        [](ModeFixture& f) { f.director.SetSlotActive(3, false, 300); }},
       {"push B 200", "push C 100", "push B 300"}},
      {"race intro: the intro camera in slot 0, slot 3 off and empty",
       {[](ModeFixture& f) {
          // Sets the scene only: the push of C is discarded with the rest of the log further down.
          f.director.SetSlotCamera(3, &f.c, 0);
          f.director.SetSlotActive(3, true, 0);
        },
        [](ModeFixture& f) {
          // Empties the manager but not the director's slots, so slot 3 still counts as enabled
          // and on top afterwards.
          f.manager.ClearControllers();
          f.listener.Take();
          // Slot 3 still covers slot 0, so B is stored without a push.
          f.director.SetSlotCamera(0, &f.b, 0);
          f.director.SetSlotActive(0, true, 0);
          // Uncovers slot 0, and this is the call that pushes B, with its blend of 0.
          f.director.SetSlotActive(3, false, 0);
          // C left the manager when the controllers were cleared, so emptying its slot logs no
          // pop.
          f.director.RemoveSlotCamera(3, &f.c);
        }},
       {"push B 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    ModeFixture f;
    for (const Call& call : row.calls) call(f);
    EXPECT_EQ(f.listener.Take(), row.log);
  }
  // A new fixture that goes straight to mode 2, without ever having switched to mode 0. The reset
  // must therefore leave central running beside pipe, which it does not stop.
  ModeFixture f;
  f.director.SetCarCameraMode(2, 0);
  f.director.ResetCarCamera();
  EXPECT_EQ(f.ActiveDefs(), "central pipe") << "a race reset keeps the mode-0 set-up running";
}

}  // namespace
