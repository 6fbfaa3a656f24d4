// The drawn car in the real level's frame on Mesa: its model is what the level's paraboloid
// reflection and GPU-particle passes draw around, and its reflections take the render targets
// the game keeps for them.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/material.h"
#include "engine/video/texture_loader.h"
#include "game/app/performance_settings.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/tests/level_fakes.h"
#include "data/writers/post_effect_techniques.h"

namespace kovo::cars::test {
namespace {

namespace v = kovo::video;

// A technique of one pass sampling one texture of that name.
v::RenderTechniquePtr SamplingTechnique(const char* sampler) {
  auto technique = std::make_shared<v::RenderTechnique>();
  auto pass = std::make_unique<v::RenderPass>(technique.get());
  v::SamplerInput input;
  input.bound = true;  // as a compiled program that reads it
  pass->materialInputs.samplers.Add(String(sampler), input);
  technique->passes.push_back(std::move(pass));
  technique->tagMask |= technique->passes.back()->GetTagBit();
  return technique;
}

// Post effects and HDR on (the GPU-particle pass needs both), shadows and the rest off.
PerformanceSettings FrameSettings() {
  PerformanceSettings settings;
  settings.shadowQuality = 0;
  settings.hdr = true;
  settings.paraboloidReflection = true;
  settings.optionBytes[PerformanceSettings::kPostEffectsOption] = true;
  settings.optionBytes[PerformanceSettings::kRadialBlurOption] = false;
  settings.optionBytes[PerformanceSettings::kFxaaOption] = false;
  settings.optionBytes[PerformanceSettings::kDirectionalShaftsOption] = false;
  return settings;
}

// The game's screen, the car models and the level's post-effect techniques in one mounted
// folder, and the records of the fake track for the car's definition.
class CarLevelFrameTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(track.loaded);
    GetFallbackLevelSettings() = PerformanceSettings();
    const std::vector<post_effect_test::TechniqueFile> files = post_effect_test::PostEffectFiles();
    for (const post_effect_test::TechniqueFile& file : files) {
      models.Add(file.name, std::vector<uint8_t>(file.text.begin(), file.text.end()));
    }
  }
  void TearDown() override {
    // The level's teardown frees the records: the car definition made of them goes first.
    track.custom.reset();
    level_.reset();
    CarVisualEntity::SetReflectionTextures({});
    scene::ModelMgr::Destroy();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    OffscreenFrameTest::TearDown();
    GetFallbackLevelSettings() = PerformanceSettings();
  }

  v::RenderTargetPtr AddTarget(const char* name) {
    v::RenderTargetPtr target = driver_->CreateRenderTarget();
    EXPECT_TRUE(target->Setup(String(name), String("T8888 D16"), {8, 8}));
    driver_->RegisterRenderTarget(target);
    return target;
  }
  // A garage-mode car (its model only) drawn from a model file.
  std::unique_ptr<CarVisualEntity> MakeCar(const char* model) {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({0.0f, 0.0f, 2.0f});
    car->Setup(*track.custom, true);
    def_ = std::make_unique<CarVisualDef>(nullptr);
    def_->model = String(model);
    car->ApplyVisualDef(def_.get());
    return car;
  }
  void RenderFrame(GameLevel& level) {
    DrawFrame([&level] { level.Render(); });
  }

  // The real level with the frame's settings, one for the whole test: its teardown clears the
  // records the cars are made of.
  GameLevel& Level() {
    if (level_ == nullptr) {
      const PerformanceSettings settings = FrameSettings();
      level_ = std::make_unique<GameLevel>(&settings);
      level_->OnLevelLoaded();
    }
    return *level_;
  }

  CarModelFolder models;
  FakeTrack track{{ChunkKind::kStraight}};
  std::unique_ptr<GameLevel> level_;
  std::unique_ptr<CarVisualDef> def_;
};

TEST_F(CarLevelFrameTest, TheLevelsReflectionAndParticlePassesDrawAroundTheFocusedDrawnCar) {
  struct Case {
    const char* why;
    const char* model;
    bool gameplay;
    uint32_t paraboloidPasses, particlePasses;
  };
  const Case cases[] = {
      {"in gameplay: both passes, the view above the model's \"Car\" node", "car.mdl", true, 1, 1},
      {"a model without the \"Car\" node: no view point, particles still", "bare.mdl", true, 0, 1},
      {"outside gameplay: neither", "car.mdl", false, 0, 0},
  };
  AddTarget("ParaboloidReflectionMap");
  level_test::CallLog log;
  level_test::RecordingRaceLink link(log);
  level_test::FakeGameplay gameplay;
  gameplay.particleEffects = true;
  GameLevel& level = Level();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    link.gameplay = c.gameplay ? &gameplay : nullptr;
    const uint32_t paraboloidBefore = level.GetParaboloidPassCount();
    const uint32_t particlesBefore = level.GetGpuParticlePassCount();
    std::unique_ptr<CarVisualEntity> car = MakeCar(c.model);
    ASSERT_NE(car->GetModel(), nullptr);
    EXPECT_EQ(car->GetRenderModel(), car->GetModel()) << "the level asks the racer for the drawn model";
    level.SetFocusedCar(car.get());
    RenderFrame(level);
    EXPECT_EQ(level.GetParaboloidPassCount() - paraboloidBefore, c.paraboloidPasses);
    EXPECT_EQ(level.GetGpuParticlePassCount() - particlesBefore, c.particlePasses);
    if (c.paraboloidPasses > 0) {
      const int32_t node = car->GetModel()->FindNodeIndex(String("Car"));
      ASSERT_GE(node, 0);
      const math::Vec3 eye = car->GetModel()->GetNode(node)->GetWorldPosition() + math::Vec3(0.0f, 0.0f, 1.0f);
      const std::vector<float> view = GlobalFloats("ParaboloidViewMatrix", 16);
      ASSERT_EQ(view.size(), 16u);
      EXPECT_FLOAT_EQ(view[12], -eye.x);
      EXPECT_FLOAT_EQ(view[13], -eye.y);
      EXPECT_FLOAT_EQ(view[14], -eye.z);
    }
    level.SetFocusedCar(nullptr);
  }
}

// Without shadow maps the car's planar shadow is a pass of its own: the driver submits what was
// queued before it, then the shadow, so that its sorting cannot mix the shadow in with the rest.
TEST_F(CarLevelFrameTest, WithoutShadowMapsThePlanarShadowIsSubmittedApartFromTheRest) {
  struct FlushCounter : v::DriverListener {
    void OnDriverEvent() override { ++flushes; }
    int flushes = 0;
  };
  GameLevel& level = Level();
  (void)level;
  int flushes[2] = {0, 0};
  for (const bool shadowMaps : {true, false}) {
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetName("car");
    car->SetPosition({0.0f, 0.0f, 2.0f});
    CarVisualOptions options;
    options.shadowMaps = shadowMaps;
    car->SetOptions(options);
    car->Setup(*track.custom, true);
    def_ = std::make_unique<CarVisualDef>(nullptr);
    def_->model = String("car.mdl");
    car->ApplyVisualDef(def_.get());
    ASSERT_NE(car->GetModel(), nullptr);
    FlushCounter counter;
    driver_->AddFlushListener(&counter);
    DrawFrame([&car] { car->Render(); });
    driver_->RemoveFlushListener(&counter);
    flushes[shadowMaps ? 0 : 1] = counter.flushes;
  }
  EXPECT_EQ(flushes[1] - flushes[0], 2) << "one submission before the shadow, one after it";
}

TEST_F(CarLevelFrameTest, ReflectionTexturesAreTheGamesTargetsUnlessSet) {
  struct Case {
    const char* why;
    bool targets, overridden;
  };
  const Case cases[] = {
      {"no targets, nothing set: none", false, false},
      {"the driver's targets", true, false},
      {"set textures win over the targets", true, true},
  };
  v::RenderTargetPtr paraboloid;
  v::RenderTargetPtr license;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.targets && paraboloid == nullptr) {
      paraboloid = AddTarget("ParaboloidReflectionMap");
      license = AddTarget("LicenseTarget");
      ASSERT_NE(paraboloid->GetColorTexture(), nullptr);
      ASSERT_NE(license->GetColorTexture(), nullptr);
    }
    CarVisualEntity::ReflectionTextures set;
    if (c.overridden) {
      // Any other textures: the licence target's in place of the map and the reverse.
      set.paraboloid = license->GetColorTexture();
      set.license = paraboloid->GetColorTexture();
    }
    CarVisualEntity::SetReflectionTextures(set);
    const CarVisualEntity::ReflectionTextures textures = CarVisualEntity::GetReflectionTextures();
    if (!c.targets) {
      EXPECT_EQ(textures.paraboloid, nullptr);
      EXPECT_EQ(textures.license, nullptr);
    } else if (!c.overridden) {
      EXPECT_EQ(textures.paraboloid, paraboloid->GetColorTexture());
      EXPECT_EQ(textures.license, license->GetColorTexture());
    } else {
      EXPECT_EQ(textures.paraboloid, set.paraboloid);
      EXPECT_EQ(textures.license, set.license);
    }
    EXPECT_EQ(textures.fallback, nullptr) << "without a game there is no basic reflection texture";
  }
}

TEST_F(CarLevelFrameTest, TheCarsReflectiveMaterialsTakeTheGamesTargets) {
  // The car model with a licence plate.
  scene::test::ModelDesc plated = CarModelDesc();
  plated.slots.push_back(MeshAt(kCar, "license"));
  models.Add("plated.mdl", scene::test::WriteModelFile(plated).bytes);
  const v::RenderTargetPtr paraboloid = AddTarget("ParaboloidReflectionMap");
  const v::RenderTargetPtr license = AddTarget("LicenseTarget");
  struct Case {
    const char* why;
    bool levelOption, gameOption;
    bool paraboloidBound;
  };
  const Case cases[] = {
      {"the level and the game want the map", true, true, true},
      {"the level definition turns it off", false, true, false},
      {"the game's option is off", true, false, false},
  };
  Level();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<CarVisualEntity> car = MakeCar("plated.mdl");
    scene::Model* model = car->GetModel();
    ASSERT_NE(model, nullptr);
    const int32_t paint = model->FindMaterialIndex(String("exterior"));
    const int32_t plate = model->FindMaterialIndex(String("license"));
    ASSERT_GE(paint, 0);
    ASSERT_GE(plate, 0);
    v::Material reflective;
    reflective.SetTechnique(SamplingTechnique("reflectionMap"));
    model->SetMaterial(static_cast<size_t>(paint), reflective);
    v::Material plateMaterial;
    plateMaterial.SetTechnique(SamplingTechnique("diffuseMap"));
    model->SetMaterial(static_cast<size_t>(plate), plateMaterial);
    CarVisualOptions options;
    options.levelParaboloidReflection = c.levelOption;
    options.paraboloidReflection = c.gameOption;
    car->SetOptions(options);
    car->BindReflectionMaps();
    const v::SamplerBinding* reflection =
        model->GetMaterialForWrite(static_cast<size_t>(paint)).FindSampler(0, String("reflectionMap"));
    ASSERT_NE(reflection, nullptr);
    // Otherwise the default reflection texture: without a game there is none, and the material
    // keeps its own (none here).
    EXPECT_EQ(reflection->texture, c.paraboloidBound ? paraboloid->GetColorTexture() : nullptr);
    const v::SamplerBinding* plateSampler =
        model->GetMaterialForWrite(static_cast<size_t>(plate)).FindSampler(0, String("diffuseMap"));
    ASSERT_NE(plateSampler, nullptr);
    EXPECT_EQ(plateSampler->texture, license->GetColorTexture()) << "the licence plate shows the game's target";
  }
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// With the main model as its reflection, the mirrored copy leaves the default tag for the level's
// reflection tag in its materials as well as in their first passes, so that the scene lists it
// under that tag when the car is drawn.
TEST_F(CarLevelFrameTest, TheMirroredMainModelIsListedUnderTheReflectionTag) {
  const std::string technique = post_effect_test::FxaaTechnique();
  models.Add("_default3d.xml", std::vector<uint8_t>(technique.begin(), technique.end()));
  GameLevel& level = Level();
  const int32_t tag = static_cast<int32_t>(level.GetRoadReflectionTag());
  ASSERT_GT(tag, 0) << "the reflection has a tag of its own";
  auto car = std::make_unique<CarVisualEntity>(nullptr);
  car->SetName("car");
  car->SetPosition({0.0f, 0.0f, 2.0f});
  CarVisualOptions options;
  options.reflectionPass = true;
  car->SetOptions(options);
  car->SetReflectionUsesMainModel(true);
  car->Setup(*track.custom, true);
  def_ = std::make_unique<CarVisualDef>(nullptr);
  def_->model = String("car.mdl");
  car->ApplyVisualDef(def_.get());
  scene::Model* mirrored = car->GetReflectedModel();
  ASSERT_NE(mirrored, nullptr);
  ASSERT_NE(mirrored, car->GetModel()) << "a second instance";
  ASSERT_GT(mirrored->GetMaterialCount(), 0u);
  const v::Material& material = mirrored->GetMaterial(0);
  ASSERT_GT(material.GetPassCount(), 0u);
  EXPECT_EQ(material.GetPass(0).tagMask, 1u << tag);
  EXPECT_EQ(material.GetTagMask(), 1u << tag);
  EXPECT_EQ(mirrored->GetMaterialTagMask() & 1u, 0u) << "the copy is not drawn with the car";
  scene::SceneMgr* scene = level.GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  const size_t listed = scene->GetCount(tag);
  car->Render();
  EXPECT_EQ(scene->GetCount(tag), listed + 1) << "the mirrored copy is listed under the reflection tag";
}

}  // namespace
}  // namespace kovo::cars::test
