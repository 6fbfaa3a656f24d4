// Particle-system entities, occluders, sky boxes, lights and light shafts, made by the level's
// factory from records the test writes.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/light_mgr.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/particle_system.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/scene/camera.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/level/level_settings.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/level/render_pass_record.h"
#include "game/level/trail_def.h"
#include "game/level/render_entities.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::RecordFixture;
using level_test::TestApplication;
using level_test::TestLevel;

// The tolerance is absolute and applies to each component. The default still exceeds the spacing
// of floats near 300, about 0.00003, which is the largest size of coordinate compared here.
void ExpectVec(const Vec3& got, const Vec3& want, const std::string& why, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << why;
  EXPECT_NEAR(got.y, want.y, tolerance) << why;
  EXPECT_NEAR(got.z, want.z, tolerance) << why;
}

// A level with a scene camera.
class CameraLevel : public TestLevel {
 public:
  kovo::scene::Camera* GetCamera() override { return &camera; }
  kovo::scene::Camera camera;
};

// Effect files in a mounted folder, a particle manager, and the record classes.
class ParticleEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These settings are shared by the whole process, so they are reset before the particle option
    // is switched on, and again in TearDown, to keep one test's choice out of the next. The option
    // must be on before a level is loaded, because Init and Start run inside Load.
    GetFallbackLevelSettings() = PerformanceSettings();
    GetFallbackLevelSettings().optionBytes[PerformanceSettings::kParticlesOption] = true;
    // A fixed seed makes the particles come out the same on each run.
    ps::ParticleRandom::Seed(3);
    // Two effects are written: smoke.ps loops and so keeps emitting for as long as a test needs
    // it, while puff.ps does not loop and can reach its end.
    ps::test::EmitterRecord looping;
    looping.shape.loop = 1;
    looping.shape.count = 10;
    folder_.Write("smoke.ps", ps::test::WriteEffect({looping}));
    ps::test::EmitterRecord once;
    once.shape.loop = 0;
    once.shape.duration = 100;
    once.shape.windowB = 100;
    once.shape.count = 2;
    folder_.Write("puff.ps", ps::test::WriteEffect({once}));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    manager_ = std::make_unique<ps::ParticleMgr>();
    render_test::RenderClasses(records_.library);
  }
  void TearDown() override {
    GetFallbackLevelSettings() = PerformanceSettings();
    // records_ is a member, so it is destroyed only after TearDown has returned. Entities still
    // loaded in it are therefore destroyed when this manager is already gone.
    manager_.reset();
    kovo::stream::StreamMgr::DestroyInstance();
  }
  // Gives null when the load fails or when the entity is not found. Init and Start have already
  // run when it returns, so the caller sees the effect in its started state, at (1, 2, 3).
  ParticleSystemEntity* Load(const char* effect, std::optional<bool> enabled) {
    FolderWriter top("Top");
    top.AddEntity("ParticleSystem", render_test::WriteParticles("fx", std::string(effect), enabled).Position({1, 2, 3}));
    if (!records_.Load(top)) return nullptr;
    return records_.FindAs<ParticleSystemEntity>("fx");
  }
  bool Listed(const std::vector<GameEntity*>& list, GameEntity* entity) {
    return std::find(list.begin(), list.end(), entity) != list.end();
  }

  // Members are destroyed in reverse order, so records_ and its entities go first, while the level
  // whose lists name them and the driver still exist. Keep records_ last.
  kovo::video::testing::RecordingDriver driver_;
  TestApplication application_;
  TestLevel level_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  std::unique_ptr<ps::ParticleMgr> manager_;
  RecordFixture records_;
};

TEST_F(ParticleEntityTest, AStartedEffectIsListedAtTheEntity) {
  ParticleSystemEntity* fx = Load("smoke.ps", true);
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->GetSystem(), nullptr);
  EXPECT_TRUE(fx->GetSystem()->IsRendered());
  EXPECT_TRUE(fx->GetSystem()->IsUpdated());
  EXPECT_TRUE(fx->GetSystem()->IsEmitting());
  EXPECT_TRUE(Listed(level_.updateList, fx));
  ExpectVec(fx->GetSystem()->GetPosition(), Vec3(1, 2, 3), "placed at the entity");
  fx->SetPosition(Vec3(4, 5, 6));
  ExpectVec(fx->GetSystem()->GetPosition(), Vec3(4, 5, 6), "follows a move");

  ParticleSystemEntity* off = nullptr;
  {
    RecordFixture records;
    render_test::RenderClasses(records.library);
    FolderWriter top("Top");
    top.AddEntity("ParticleSystem", render_test::WriteParticles("off", std::string("smoke.ps"), false));
    ASSERT_TRUE(records.Load(top));
    off = records.FindAs<ParticleSystemEntity>("off");
    // A record with "Enabled" false still gets its particle system; it just doesn't emit and isn't
    // listed for updates. That differs from the particle option being off, where no system is
    // made.
    ASSERT_NE(off->GetSystem(), nullptr);
    EXPECT_FALSE(off->GetSystem()->IsEmitting()) << "\"Enabled\" false";
    EXPECT_FALSE(Listed(level_.updateList, off));
  }
}

TEST_F(ParticleEntityTest, WithTheSettingOffNothingIsEverMade) {
  // Cleared before Load, since the effect is made while the level is initialised and started.
  GetFallbackLevelSettings().optionBytes[PerformanceSettings::kParticlesOption] = false;
  ParticleSystemEntity* fx = Load("smoke.ps", true);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetSystem(), nullptr);
  // The second pass repeats the calls on whatever state the first one left. SetEnabled(true),
  // SetVisible(true) and Restart must each leave both flags clear, so no sequence of them can
  // bring the effect to life while the option is off.
  for (int i = 0; i < 2; ++i) {
    fx->SetEnabled(true);
    fx->SetVisible(true);
    fx->Restart(1);
    fx->Update();
    EXPECT_EQ(fx->GetSystem(), nullptr);
    EXPECT_FALSE(fx->HasFlag(orlet::DataEntity::FlagEnabled));
    EXPECT_FALSE(fx->HasFlag(orlet::DataEntity::FlagVisible));
  }
}

TEST_F(ParticleEntityTest, EnabledAndVisibleDecideTheInstance) {
  struct Case {
    const char* why;
    bool visibleFirst;  // the visibility set before the enable switch
    bool enable;
    bool listed, emitting, updateListed;
  };
  // Emitting follows the visibility and the update list follows the enable switch, each on its
  // own. A visible effect that is disabled still reports emitting but gets no more updates; a
  // hidden one that is enabled is updated but doesn't emit.
  const Case cases[] = {
      {"enabled while visible restarts", true, true, true, true, true},
      {"disabled while visible stops", true, false, true, true, false},
      {"enabled while hidden stops", false, true, true, false, true},
      {"disabled while hidden stops", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    RecordFixture records;
    render_test::RenderClasses(records.library);
    FolderWriter top("Top");
    top.AddEntity("ParticleSystem", render_test::WriteParticles("fx", std::string("smoke.ps"), true));
    ASSERT_TRUE(records.Load(top)) << c.why;
    ParticleSystemEntity* fx = records.FindAs<ParticleSystemEntity>("fx");
    ASSERT_NE(fx->GetSystem(), nullptr) << c.why;
    fx->SetVisible(c.visibleFirst);
    // Switched off by hand so that a rendered system afterwards can come only from the restart
    // inside SetEnabled. Without this the flag could be left over from the load, and the first row
    // would prove nothing.
    fx->GetSystem()->SetRendered(false);
    fx->SetEnabled(c.enable);
    const bool restarted = c.enable && c.visibleFirst;
    EXPECT_EQ(fx->GetSystem()->IsRendered(), restarted) << c.why;
    EXPECT_EQ(fx->GetSystem()->IsEmitting(), c.emitting) << c.why;
    EXPECT_EQ(Listed(level_.updateList, fx), c.updateListed) << c.why;
    EXPECT_EQ(fx->HasFlag(orlet::DataEntity::FlagEnabled), c.enable) << c.why;
  }
}

TEST_F(ParticleEntityTest, RestartAndStop) {
  ParticleSystemEntity* fx = Load("smoke.ps", true);
  ASSERT_NE(fx->GetSystem(), nullptr);
  fx->SetEnabled(false);
  EXPECT_FALSE(Listed(level_.updateList, fx));
  // Restart also enables: the effect was disabled and off the update list just above, and one call
  // brings back the flag, the list entry and the rendering. The value passed, 7, is kept by the
  // system and can be read back.
  fx->Restart(7);
  EXPECT_TRUE(fx->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_TRUE(Listed(level_.updateList, fx));
  EXPECT_TRUE(fx->GetSystem()->IsRendered());
  EXPECT_EQ(fx->GetSystem()->GetRestartValue(), 7);
  fx->Stop(1);
  EXPECT_FALSE(fx->GetSystem()->HasActiveEmitters());
}

TEST_F(ParticleEntityTest, AnEffectThatEndsDisablesItsEntity) {
  ParticleSystemEntity* fx = Load("puff.ps", true);
  ASSERT_NE(fx->GetSystem(), nullptr);
  // The loop normally ends when the entity clears its own flag. The limit of 400 frames of 50
  // comes to 20000, far beyond the emitter's duration of 100, and keeps an effect that never ends
  // from hanging the test.
  for (int frame = 0; frame < 400 && fx->HasFlag(orlet::DataEntity::FlagEnabled); ++frame) {
    // The manager goes first so that the entity's Update sees the system's state for this frame,
    // including that it has finished.
    manager_->Update(50);
    fx->Update();
  }
  EXPECT_TRUE(fx->GetSystem()->IsFinished());
  EXPECT_FALSE(fx->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_FALSE(Listed(level_.updateList, fx)) << "its updates stop";
}

TEST_F(ParticleEntityTest, AnUnknownTemplateLeavesOnlyTheEntityPart) {
  ParticleSystemEntity* fx = Load("nowhere.ps", true);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->GetSystem(), nullptr);
  // Each call here meets a null system and must still do the entity's share. At the end the flag
  // is set and the entity is listed, whereas with the particle option off the flags stay clear.
  fx->SetEnabled(true);
  fx->SetVisible(false);
  fx->SetVisible(true);
  fx->Update();
  fx->SetPosition(Vec3(9, 9, 9));
  fx->Restart(2);
  fx->Stop(1);
  EXPECT_TRUE(fx->HasFlag(orlet::DataEntity::FlagEnabled));
  EXPECT_TRUE(Listed(level_.updateList, fx));
}

TEST_F(ParticleEntityTest, DestructionTakesTheInstanceOffTheManager) {
  ParticleSystemEntity* fx = Load("smoke.ps", true);
  // This copy of the shared pointer keeps the system alive past the unload so that its state can
  // still be read. The entity itself is destroyed by UnloadLevel, so fx must not be used after
  // that call.
  std::shared_ptr<ps::ParticleSystem> system = fx->GetSystem();
  ASSERT_NE(system, nullptr);
  records_.database.UnloadLevel();
  EXPECT_FALSE(system->IsRendered());
  EXPECT_FALSE(system->IsUpdated());
}

// A placed effect drops the manager's frame buffers when it starts and when it goes; the next
// draw makes them again.
TEST_F(ParticleEntityTest, StartAndDestructionReleaseTheManagersFrameBuffers) {
  ParticleSystemEntity* fx = Load("smoke.ps", true);
  ASSERT_NE(fx, nullptr);
  ASSERT_NE(fx->GetSystem(), nullptr);
  ps::ParticleRenderParams camera;
  camera.front = Vec3(0, 1, 0);
  camera.up = Vec3(0, 0, 1);
  camera.right = Vec3(1, 0, 0);
  auto drawFrame = [&] {
    for (int step = 0; step < 4; ++step) manager_->Update(50);  // ten a second: two more particles
    manager_->Render(camera);
    return manager_->GetJobs().size();
  };
  // The count is 100 at each draw although every call adds particles, so it doesn't measure how
  // many there are. What matters is whether it is 100 or zero, that is, whether the buffers exist.
  ASSERT_EQ(drawFrame(), 100u) << "a frame with particles holds its jobs";
  {
    // A second database lets one effect start and go while the first stays loaded. Its entity is
    // destroyed at the end of the block, which is what empties the jobs checked after it, even
    // though smoke.ps is still running.
    RecordFixture other;
    render_test::RenderClasses(other.library);
    FolderWriter top("Top");
    top.AddEntity("ParticleSystem", render_test::WriteParticles("second", std::string("puff.ps"), true));
    ASSERT_TRUE(other.Load(top));
    ASSERT_NE(other.FindAs<ParticleSystemEntity>("second"), nullptr);
    EXPECT_TRUE(manager_->GetJobs().empty()) << "released when the second effect started";
    ASSERT_EQ(drawFrame(), 100u) << "made again by the next draw";
  }
  EXPECT_TRUE(manager_->GetJobs().empty()) << "released when the second effect went";
  EXPECT_EQ(drawFrame(), 100u);
}

// Occluders and the sky box ----------------------------------------------------------------------

TEST(OccluderTest, TheBoxTakesTheEntitysScaleAndPose) {
  RecordFixture records;
  render_test::RenderClasses(records.library);
  const Quaternion turn = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 0.5f);
  FolderWriter top("Top");
  top.AddEntity("Occluder", EntityWriter("wall").Position({0, 20, 0}).Rotation(turn).Scale({10, 2, 6}));
  ASSERT_TRUE(records.Load(top));
  Occluder* wall = records.FindAs<Occluder>("wall");
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->GetShape(), nullptr);
  ExpectVec(wall->GetShape()->GetPosition(), Vec3(0, 20, 0), "placed");
  Vec3 centre;
  float radius = 0.0f;
  wall->GetShape()->GetBoundingSphere(&centre, &radius);
  // The expected radius comes from a box built directly with the same three numbers, so the test
  // needn't know whether a box takes full or half sizes. It checks only that the entity hands its
  // scale over unchanged.
  kovo::scene::BoxOccluder same(Vec3(10, 2, 6));
  same.SetTransform(Vec3(0, 20, 0), turn);
  Vec3 sameCentre;
  float sameRadius = 0.0f;
  same.GetBoundingSphere(&sameCentre, &sameRadius);
  EXPECT_FLOAT_EQ(radius, sameRadius);
  wall->SetPosition(Vec3(5, 20, 0));
  ExpectVec(wall->GetShape()->GetPosition(), Vec3(5, 20, 0), "follows a move");
}

TEST(SkyBoxTest, DrawnWhereTheCameraIsInTheSameFrame) {
  TestApplication application;
  CameraLevel level;
  GetFallbackLevelSettings() = PerformanceSettings();
  RecordFixture records;
  render_test::RenderClasses(records.library);
  FolderWriter top("Top");
  top.AddEntity("SkyBox", EntityWriter("sky").Position({1, 2, 3}).Param(level_test::ParamWriter().Str("sky.pig")));
  ASSERT_TRUE(records.Load(top));
  SkyBox* sky = records.FindAs<SkyBox>("sky");
  ASSERT_NE(sky, nullptr);
  ExpectVec(sky->GetInitialPosition(), Vec3(1, 2, 3), "remembered");
  // The camera moves after the load and nothing calls Update before Render, so the new position
  // must be picked up while drawing. Taking it in an update would leave the sky one frame behind a
  // moving camera.
  level.camera.SetPosition(Vec3(40, -7, 12));
  sky->Render();
  ExpectVec(sky->GetPosition(), Vec3(40, -7, 12), "moved before drawing");
}

// Lights -----------------------------------------------------------------------------------------

// A level link that records what the lights give it.
class FakeLightLink : public LightLevelLink {
 public:
  // Installs itself for as long as it lives, and its destructor sets the link to null whichever
  // link is current. Let one go before making the next, as the loops below do by declaring it
  // inside the body.
  FakeLightLink() { LightLevelLink::Set(this); }
  ~FakeLightLink() override { LightLevelLink::Set(nullptr); }
  void SetGlobalLightPosition(const Vec3& p) override { globalPositions.push_back(p); }
  kovo::scene::Camera* GetShadowCamera() override { return &shadowCamera; }
  int32_t GetShadowSetting() override { return shadows; }
  GameEntity* GetFocusedCar() override { return focusedCar; }
  bool HasPlayerCar() override { return playerCar; }
  int32_t GetGameplaySubState() override { return subState; }
  // Leaves the output untouched when there is no car camera, so a caller must look at the result
  // before it uses the position.
  bool GetCarCameraPosition(Vec3* p) override {
    if (!carCamera) return false;
    *p = carCameraPosition;
    return true;
  }
  void SetLightPalette(const kovo::video::TexturePtr& t) override { palettes.push_back(t); }

  std::vector<Vec3> globalPositions;
  std::vector<kovo::video::TexturePtr> palettes;
  kovo::scene::Camera shadowCamera;
  // Shadows are on by default, so a test that isn't about them gets its shadow camera aimed
  // whenever a lit global light is rendered.
  int32_t shadows = 1;
  GameEntity* focusedCar = nullptr;
  bool playerCar = false;
  int32_t subState = -1;
  bool carCamera = false;
  Vec3 carCameraPosition;
};

class LightEntityTest : public ::testing::Test {
 protected:
  // The extra class "car" lets the shadow test place an ordinary entity with a position and
  // rotation for the light to aim at.
  void SetUp() override { render_test::RenderClasses(records_.library).AddClass("car", 1, {}); }
  bool Load(FolderWriter& top) { return records_.Load(top); }
  LightEntity* Light(const char* name) { return records_.FindAs<LightEntity>(name); }

  TestApplication application_;
  TestLevel level_;
  kovo::ext::LightMgr lights_;
  RecordFixture records_;
};

TEST_F(LightEntityTest, TheRecordFromTheLightRecord) {
  render_test::LightRecord sun;
  sun.global = true;
  sun.front = std::vector<float>{1.0f, 0.5f, 0.25f};
  sun.back = std::vector<float>{0.1f, 0.2f, 0.3f};
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", sun).Position({1, 2, 3}).Scale({8, 1, 1}))
      .AddEntity("light", render_test::WriteLight("lamp", {}).Position({4, 5, 6}).Scale({3, 9, 9}));
  ASSERT_TRUE(Load(top));
  const kovo::ext::Light& s = Light("sun")->GetLight();
  EXPECT_EQ(s.global, 1);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.record.kind, LightEntity::kKindPoint);
  // Only x counts: a scale of (8, 1, 1) gives radius 4, and the lamp's (3, 9, 9) gives 1.5, with
  // the nines ignored.
  EXPECT_FLOAT_EQ(s.radius, 4.0f) << "half the x scale";
  ExpectVec(s.position, Vec3(1, 2, 3), "position");
  ExpectVec(Vec3(s.record.diffuse[0], s.record.diffuse[1], s.record.diffuse[2]), Vec3(1, 0.5f, 0.25f), "front");
  ExpectVec(Vec3(s.record.ambient[0], s.record.ambient[1], s.record.ambient[2]), Vec3(0.1f, 0.2f, 0.3f), "back");
  // The test sets just the front and back colours, so white is what the specular colour holds when
  // nothing is given for it.
  ExpectVec(Vec3(s.record.specular[0], s.record.specular[1], s.record.specular[2]), Vec3(1, 1, 1), "third");
  EXPECT_FLOAT_EQ(Light("lamp")->GetLight().radius, 1.5f);
  EXPECT_EQ(Light("lamp")->GetLight().global, 0);
  // Global and local lights in their own lists of the manager; every light in the process list.
  ASSERT_EQ(lights_.GetGlobalLights().size(), 1u);
  // The manager lists the address of the light inside the entity, not a copy. Later changes to the
  // entity's light are therefore seen through the list, and the entry must be removed before the
  // entity goes.
  EXPECT_EQ(lights_.GetGlobalLights()[0], &Light("sun")->GetLight());
  ASSERT_EQ(lights_.GetLocalLights().size(), 1u);
  ASSERT_EQ(LightEntity::GetAll().size(), 2u);
  EXPECT_EQ(LightEntity::GetAll()[0], Light("sun"));
  EXPECT_EQ(LightEntity::GetAll()[1], Light("lamp"));
  EXPECT_TRUE(std::find(level_.renderList.begin(), level_.renderList.end(), Light("sun")) != level_.renderList.end());
  Light("lamp")->SetPosition(Vec3(7, 8, 9));
  ExpectVec(Light("lamp")->GetLight().position, Vec3(7, 8, 9), "moves with the entity");
}

TEST_F(LightEntityTest, EnabledAndVisibleGiveTheActiveByteAndCountChanges) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("lamp", {}));
  ASSERT_TRUE(Load(top));
  LightEntity* lamp = Light("lamp");
  struct Step {
    const char* why;
    bool setEnabled;  // else SetVisible
    bool on;
    uint8_t active;
    uint32_t changes;  // since the start
  };
  // The steps run on one lamp and build on each other, so their order matters. The light is active
  // only when both enabled and visible, and the count rises only when that result changes: off at
  // the first step (1), on when shown (2), off when hidden (3). The three steps between leave it
  // off and add nothing.
  const Step steps[] = {
      {"disabled", true, false, 0, 1},
      {"disabled again: no change", true, false, 0, 1},
      {"hidden while disabled: still off", false, false, 0, 1},
      {"enabled while hidden", true, true, 0, 1},
      {"shown", false, true, 1, 2},
      {"hidden", false, false, 0, 3},
  };
  // Loading may already have counted changes, so the steps are measured from here.
  const uint32_t start = lamp->GetChangeCount();
  for (const Step& s : steps) {
    if (s.setEnabled) {
      lamp->SetEnabled(s.on);
    } else {
      lamp->SetVisible(s.on);
    }
    EXPECT_EQ(lamp->GetLight().active, s.active) << s.why;
    EXPECT_EQ(lamp->GetChangeCount() - start, s.changes) << s.why;
  }
}

TEST_F(LightEntityTest, ADestroyedLightLeavesTheManagerAndTheList) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", {true, {}, {}, {}}))
      .AddEntity("light", render_test::WriteLight("lamp", {}));
  ASSERT_TRUE(Load(top));
  ASSERT_EQ(LightEntity::GetAll().size(), 2u);
  // The manager and the process list outlive the level. Each holds plain pointers to lights, so an
  // entry left behind would point at freed memory.
  records_.database.UnloadLevel();
  EXPECT_TRUE(LightEntity::GetAll().empty());
  EXPECT_TRUE(lights_.GetGlobalLights().empty());
  EXPECT_TRUE(lights_.GetLocalLights().empty());
}

// The shadow camera's pose for the focused car, the player car and the gameplay sub-state.
TEST_F(LightEntityTest, TheShadowCameraIsAimedAtTheFocusedCar) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", {true, {}, {}, {}}))
      .AddEntity("car", EntityWriter("car").Position({10, 20, 0}).Rotation(Quaternion::FromAxisAngle({0, 0, 1}, kovo::math::kHalfPi)));
  ASSERT_TRUE(Load(top));
  GameEntity* car = records_.Find("car");
  // The camera stands 200 units back along this direction from its target. Normalised it is about
  // (0, 0.573, -0.819), so for a target at the origin the camera is at about (0, -114.7, 163.8).
  const Vec3 d = Vec3(0.0f, 0.7f, -1.0f).Normalized();
  // The car is turned a quarter about z, which swings this offset from the y axis onto the x axis.
  // An offset applied without the car's rotation would therefore miss the expected position by a
  // wide margin.
  const Vec3 carOffset = Quaternion::Rotate(car->GetRotation(), Vec3(0, -21, 0));
  struct Case {
    const char* why;
    bool focused, player;
    int32_t subState;
    Vec3 target;
    float far;  // expected far value (the camera starts at 1000 with near 20)
  };
  const Vec3 carAt(10, 20, 0);
  // Without a player car the target is the focused car, or the origin, and the far plane is left
  // alone. With one, sub-states 1, 3 and 6 aim at the car with far 40, while 2 aims 21 units off
  // it with far 26. The last row has no car to take a pose from, so the offset is applied
  // unrotated at the origin: target (0, -21, 0), camera about (0, -135.7, 163.8).
  const Case cases[] = {
      {"no car: the origin", false, false, -1, Vec3(), 1000.0f},
      {"focused car, no player car", true, false, -1, carAt, 1000.0f},
      {"player car outside gameplay", true, true, -1, carAt + carOffset, 1000.0f},
      {"sub-state 1 comes close", true, true, 1, carAt, 40.0f},
      {"sub-state 3 comes close", true, true, 3, carAt, 40.0f},
      {"sub-state 6 comes close", true, true, 6, carAt, 40.0f},
      {"sub-state 2 stays wide", true, true, 2, carAt + carOffset, 26.0f},
      {"player car without focus", false, true, 2, Quaternion::Rotate(Quaternion(), Vec3(0, -21, 0)), 26.0f},
  };
  for (const Case& c : cases) {
    // A fresh link for each case brings a fresh camera, so a far plane of 40 or 26 can't carry
    // over into a row that expects it untouched at 1000.
    FakeLightLink link;
    link.shadowCamera.SetNearPlane(20.0f);
    link.shadowCamera.SetFarPlane(1000.0f);
    link.focusedCar = c.focused ? car : nullptr;
    link.playerCar = c.player;
    link.subState = c.subState;
    Light("sun")->Render();
    ExpectVec(link.shadowCamera.GetPosition(), c.target - d * 200.0f, c.why);
    EXPECT_FLOAT_EQ(link.shadowCamera.GetFarPlane(), c.far) << c.why;
    // One orientation serves every row: the car's turn moves the target but never tilts the shadow
    // camera.
    const Quaternion expected = LightEntity::ShadowOrientation();
    EXPECT_EQ(link.shadowCamera.GetRotation(), expected) << c.why;
  }
  // A near value above the far one wins.
  FakeLightLink link;
  // Sub-state 1 asks for a far plane of 40, but near is 50 here, so far becomes 50 and never falls
  // in front of the near plane.
  link.shadowCamera.SetNearPlane(50.0f);
  link.playerCar = true;
  link.subState = 1;
  Light("sun")->Render();
  EXPECT_FLOAT_EQ(link.shadowCamera.GetFarPlane(), 50.0f);
}

TEST_F(LightEntityTest, ShadowsOffOrADarkLightLeaveTheShadowCamera) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", {true, {}, {}, {}}).Position({5, 5, 5}));
  ASSERT_TRUE(Load(top));
  struct Case {
    const char* why;
    int32_t shadows;
    bool enabled, visible;
  };
  const Case cases[] = {{"shadows off", 0, true, true}, {"disabled", 1, false, true}, {"hidden", 1, true, false}};
  for (const Case& c : cases) {
    FakeLightLink link;
    link.shadows = c.shadows;
    // A marker position that no aiming would produce: with no car set, aiming would move the
    // camera to about (0, -114.7, 163.8).
    link.shadowCamera.SetPosition(Vec3(1, 1, 1));
    Light("sun")->SetEnabled(c.enabled);
    Light("sun")->SetVisible(c.visible);
    Light("sun")->Render();
    ExpectVec(link.shadowCamera.GetPosition(), Vec3(1, 1, 1), c.why);
    ASSERT_EQ(link.globalPositions.size(), 1u) << c.why << ": the sun's position is given all the same";
    ExpectVec(link.globalPositions[0], Vec3(5, 5, 5), c.why);
    Light("sun")->SetEnabled(true);
    Light("sun")->SetVisible(true);
  }
}

// The orientation's axes against the basis glm builds from the same vectors.
TEST(ShadowOrientationTest, MatchesGlmsBasis) {
  // Works out the basis a second time with glm, starting from the same direction. It gives side
  // (1, 0, 0) and up about (0, -0.819, -0.573).
  const glm::vec3 d = glm::normalize(glm::vec3(0.0f, 0.7f, -1.0f));
  const glm::vec3 up = glm::normalize(glm::cross(d, glm::vec3(1, 0, 0)));
  const glm::vec3 side = glm::normalize(glm::cross(up, d));
  const Quaternion q = LightEntity::ShadowOrientation();
  // The camera looks along its own negative y axis, with x to the side and z up, so those are the
  // axes rotated. Comparing axes also avoids the sign of the quaternion, since q and -q are the
  // same rotation.
  const Vec3 axes[3] = {Quaternion::Rotate(q, Vec3(1, 0, 0)), Quaternion::Rotate(q, Vec3(0, -1, 0)),
                        Quaternion::Rotate(q, Vec3(0, 0, 1))};
  const glm::vec3 expected[3] = {side, d, up};
  for (int i = 0; i < 3; ++i) {
    ExpectVec(axes[i], Vec3(expected[i].x, expected[i].y, expected[i].z), "axis " + std::to_string(i), 1e-5f);
  }
}

TEST_F(LightEntityTest, TheLastGlobalLightRenderedWins) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("a", {true, {}, {}, {}}).Position({1, 0, 0}))
      .AddEntity("light", render_test::WriteLight("b", {true, {}, {}, {}}).Position({2, 0, 0}))
      .AddEntity("light", render_test::WriteLight("local", {}).Position({3, 0, 0}));
  ASSERT_TRUE(Load(top));
  FakeLightLink link;
  // Rendered in a different order from the records, so that a, loaded first but drawn last, wins
  // by drawing order. The local light between them reports no position, which is why two are
  // expected and not three.
  Light("b")->Render();
  Light("local")->Render();
  Light("a")->Render();
  ASSERT_EQ(link.globalPositions.size(), 2u);
  ExpectVec(link.globalPositions.back(), Vec3(1, 0, 0), "a was rendered last");
}

TEST_F(LightEntityTest, AnAttachedLightFollowsTheCarCameraInXAndZ) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("lamp", {}).Position({1, 2, 3}));
  ASSERT_TRUE(Load(top));
  LightEntity* lamp = Light("lamp");
  ExpectVec(lamp->GetOffset(), Vec3(1, 2, 3), "the offset starts at the position");
  lamp->SetAttachedToCamera(true);
  // Setting the offset doesn't move the light by itself. The first Render finds no car camera,
  // because carCamera starts false, and so leaves the light at its loaded position.
  lamp->SetOffset(Vec3(1, 50, -2));
  lamp->SetDirectionValues(Vec3(0, 0, -1));
  FakeLightLink link;
  // No car camera (a garage level): the light stays.
  lamp->Render();
  ExpectVec(lamp->GetLight().position, Vec3(1, 2, 3), "no car camera");
  link.carCamera = true;
  // With the offset (1, 50, -2) this gives x 100 + 1 = 101 and z 300 - 2 = 298. The camera's
  // height of 200 is ignored and y is the offset's 50.
  link.carCameraPosition = Vec3(100, 200, 300);
  const uint32_t before = lamp->GetChangeCount();
  lamp->Render();
  ExpectVec(lamp->GetLight().position, Vec3(101, 50, 298), "x and z follow, y is the offset's");
  EXPECT_FLOAT_EQ(lamp->GetLight().record.direction[2], -1.0f);
  EXPECT_GT(lamp->GetChangeCount(), before);
  EXPECT_TRUE(lights_.IsDirty());
}

TEST_F(LightEntityTest, ThePaletteIsSetOnlyByALitLight) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("lamp", {}));
  ASSERT_TRUE(Load(top));
  LightEntity* lamp = Light("lamp");
  FakeLightLink link;
  lamp->Render();
  // The link records a null texture like any other, so an empty list shows that SetLightPalette
  // wasn't called at all, not that it was called with nothing.
  EXPECT_TRUE(link.palettes.empty()) << "no palette texture";
  // The palette as a loaded texture would give it.
  render_test::LightRecord withPalette;
  // No such file is supplied by this test, so the load has to fail quietly: the light entity is
  // still created and its texture is null.
  withPalette.palette = "palette.tga";
  RecordFixture records;
  render_test::RenderClasses(records.library);
  FolderWriter other("Top");
  other.AddEntity("light", render_test::WriteLight("p", withPalette));
  ASSERT_TRUE(records.Load(other));
  LightEntity* p = records.FindAs<LightEntity>("p");
  EXPECT_EQ(p->GetPaletteTexture(), nullptr) << "a palette that does not load is none";
}

TEST(LightShaftTest, AttachedItRidesWithTheCameraAtItsOwnHeight) {
  TestApplication application;
  CameraLevel level;
  RecordFixture records;
  render_test::RenderClasses(records.library);
  FolderWriter top("Top");
  top.AddEntity("LightShaftEntity", render_test::WriteLightShaft("shaft", 0.3f, {1, 1, 0}, {0, 0, 1}).Position({5, 6, 7}));
  ASSERT_TRUE(records.Load(top));
  LightShaftEntity* shaft = records.FindAs<LightShaftEntity>("shaft");
  ASSERT_NE(shaft, nullptr);
  EXPECT_FLOAT_EQ(shaft->GetScreenRadius(), 0.3f);
  ExpectVec(shaft->GetColorFrom(), Vec3(1, 1, 0), "from");
  ExpectVec(shaft->GetColorTo(), Vec3(0, 0, 1), "to");
  ExpectVec(shaft->GetInitialPosition(), Vec3(5, 6, 7), "initial");
  EXPECT_TRUE(std::find(level.updateList.begin(), level.updateList.end(), shaft) != level.updateList.end());

  level.camera.SetPosition(Vec3(100, 200, 300));
  // Stored while the shaft is detached, so the Update that follows must leave the shaft at (5, 6,
  // 7) even though the camera has moved.
  shaft->SetOffset(Vec3(1, 40, 2));
  shaft->Update();
  ExpectVec(shaft->GetPosition(), Vec3(5, 6, 7), "detached: stays");
  // Attaching places the shaft at once, without waiting for an Update: x 100 + 1, z 300 + 2, and y
  // is the offset's 40 whatever the camera's height.
  shaft->SetAttachedToCamera(true);
  ExpectVec(shaft->GetPosition(), Vec3(101, 40, 302), "placed at once");
  level.camera.SetPosition(Vec3(0, 0, 0));
  shaft->Update();
  ExpectVec(shaft->GetPosition(), Vec3(1, 40, 2), "follows");
  // Detaching leaves the shaft where it last stood. It does not go back to the initial position,
  // and later camera moves no longer reach it.
  shaft->SetAttachedToCamera(false);
  level.camera.SetPosition(Vec3(50, 50, 50));
  shaft->Update();
  ExpectVec(shaft->GetPosition(), Vec3(1, 40, 2), "detached again");
  shaft->SetEnabled(false);
  EXPECT_FALSE(shaft->IsShaftEnabled());
  EXPECT_TRUE(shaft->HasFlag(orlet::DataEntity::FlagEnabled)) << "only the shaft's own byte";
}

}  // namespace

namespace {

// The factory makes each render-side record's class by its type key.
TEST(RenderEntityKeys, EachKeyMakesItsClass) {
  struct Case {
    const char* key;
    kovo::TypeId type;
  };
  const Case cases[] = {
      {"SkyBox", SkyBox::GetStaticTypeId()},
      {"material", MaterialEntity::GetStaticTypeId()},
      {"renderpass", RenderPassRecord::GetStaticTypeId()},
      {"light", LightEntity::GetStaticTypeId()},
      {"LightShaftEntity", LightShaftEntity::GetStaticTypeId()},
      {"ParticleSystem", ParticleSystemEntity::GetStaticTypeId()},
      {"Occluder", Occluder::GetStaticTypeId()},
      {"LensFlareEntity", LensFlareEntity::GetStaticTypeId()},
      {"LensFlareDef", LensFlareDef::GetStaticTypeId()},
      {"LensFlareElement", LensFlareElementRecord::GetStaticTypeId()},
      {"TrailDef", TrailDef::GetStaticTypeId()},
  };
  LevelEntityFactory factory;
  for (const Case& c : cases) {
    orlet::test::LibraryFileWriter library;
    orlet::test::StandardTypes(library);
    // The class carries the key and no parameters, because only the choice of C++ class is under
    // test. The entity is never initialised or started, so no level or application is needed.
    library.AddClass(c.key, 0, {});
    orlet::Database database;
    ASSERT_TRUE(orlet::test::LoadLibraryBytes(database, library.Bytes(), &factory)) << c.key;
    const orlet::RecordClass* recordClass = database.FindRecordClass(kovo::String(c.key));
    ASSERT_NE(recordClass, nullptr) << c.key;
    // The test owns this entity, as it was created outside any level. Declared after the database,
    // it is destroyed first, while the record class it was made from still exists.
    std::unique_ptr<orlet::DataEntity> entity(factory.Create(recordClass));
    ASSERT_NE(entity, nullptr) << c.key;
    EXPECT_TRUE(entity->IsKindOf(c.type)) << c.key;
  }
}

}  // namespace
