// The textures the game makes for the drawn cars, on Mesa through the real Game: the licence
// plate (the Game's 2D painter, its "LicenseTarget" and font manager, the real level's frame and
// the race session's route to the player's profile), read back from the target a drawn car's
// plate material samples; and the basic reflection texture the level loads by name, which the
// car's reflective materials fall back to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/text/loader_font_textures.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/fixture_level_writer.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/race/game_scoring.h"
#include "game/race/race_session.h"
#include "source/platform/host/system_info.h"

namespace {

namespace fs = std::filesystem;
namespace v = kovo::video;

constexpr int kScreen = 16;
constexpr int kPicture[3] = {0, 0, 255};  // the plate picture: blue
constexpr const char* kOwnReflection = "#color #ff0000ff 8";
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The plate picture drawn as it is, opaque.
constexpr const char* kPictureTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
    "<samplers><var name=\"s_picture\" filter=\"nearest\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec2 a_uv; uniform mat4 u_proj; varying vec2 v_uv;"
    " void main() { v_uv = a_uv; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_picture; varying vec2 v_uv;"
    " void main() { gl_FragColor = texture2D(s_picture, v_uv); }]]></fshader>"
    "</shader></pass></technique>";

// The text white where the glyph page covers at least half a pixel, nothing elsewhere.
constexpr const char* kTextTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
    "<samplers><var name=\"s_page\" filter=\"nearest\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec2 a_uv; uniform mat4 u_proj; varying vec2 v_uv;"
    " void main() { v_uv = a_uv; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_page; varying vec2 v_uv;"
    " void main() { if (texture2D(s_page, v_uv).a < 0.5) discard; gl_FragColor = vec4(1.0); }]]></fshader>"
    "</shader></pass></technique>";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The profile as the race reaches it: a plate text, or none (the player has no profile yet).
class PlateProfile : public RaceProfileLink {
 public:
  PlateProfile() { RaceProfileLink::Set(this); }
  ~PlateProfile() override {
    if (RaceProfileLink::Get() == this) RaceProfileLink::Set(nullptr);
  }
  bool GetLicensePlate(std::string* text) override {
    *text = plate;
    ++asked;
    return true;
  }
  std::string plate;
  int asked = 0;
};

// The game's graphics set-up on the test's driver: the render targets it asks for are made there.
class TargetVideo : public GameVideo {
 public:
  bool HasCapability(int) override { return true; }
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override {
    v::Driver* driver = v::GetCurrentDriver();
    if (driver == nullptr || width < 1 || height < 1) return false;
    v::RenderTargetPtr target = driver->CreateRenderTarget();
    const v::RenderTargetSize size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    if (target == nullptr || !target->Setup(kovo::String(name), kovo::String(format), size)) return false;
    driver->RegisterRenderTarget(target);
    return true;
  }
};

uint64_t g_nowMs = 1000;
uint64_t FakeNow() { return g_nowMs; }

// What a read-back plate shows.
struct PlatePixels {
  int size = 0;
  std::vector<std::array<uint8_t, 4>> rgba;  // rows from the bottom
  const std::array<uint8_t, 4>& At(int x, int row) const { return rgba[static_cast<size_t>(row * size + x)]; }
  bool IsWhite(int x, int row) const {
    const auto& p = At(x, row);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
};

// The white pixels of a band of rows: their count and bounding box.
struct Ink {
  int count = 0;
  int left = 1 << 20, right = -1, bottom = 1 << 20, top = -1;
  int CentreX() const { return (left + right) / 2; }
  int CentreRow() const { return (bottom + top) / 2; }
  int Width() const { return right - left + 1; }
};

Ink InkOf(const PlatePixels& plate, int fromRow, int toRow) {
  Ink ink;
  for (int row = fromRow; row < toRow; ++row) {
    for (int x = 0; x < plate.size; ++x) {
      if (!plate.IsWhite(x, row)) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.bottom = std::min(ink.bottom, row);
      ink.top = std::max(ink.top, row);
    }
  }
  return ink;
}

// A real Game on the test's driver (its painters, font manager and "LicenseTarget"), the plate's
// data in a mounted folder, the car records and level of the fake track, and a race session.
class CarTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    std::ifstream font(kFontFile, std::ios::binary);
    fontBytes_.assign(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>());
    ASSERT_GT(fontBytes_.size(), 1000u) << "fonts-dejavu-core is not installed";
    GetFallbackLevelSettings() = PerformanceSettings();
    kovo::scene::SetScreenSource([] { return kovo::scene::ScreenInfo{kScreen, kScreen, 0, true}; });
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(kScreen);
    v::SetCurrentWindow(window_.get());
    kovo::scene::InstallCameraHooks();
    ASSERT_TRUE(driver_->Init(window_.get()));

    char pattern[] = "/tmp/car_textures_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldFolder_ = fs::current_path();
    fs::create_directories(root_ / "bundle" / "data");
    fs::current_path(root_ / "bundle");
    kovo::platform::SetDocumentsPath((root_ / "documents/").c_str());
    kovo::platform::SetCachesPath((root_ / "caches/").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetVideo(&video_);
    game_ = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), game_.get(), kovo::String());
    game_->SetEditorLinkPort(0);
    game_->SetTimeSource(&FakeNow);
    game_->SetPacing(false);
    game_->SetupFileSystem(0);
    ASSERT_TRUE(game_->InitGame());
    // The game's video set-up gives the fonts their page textures through the texture loader.
    kovo::text::InstallLoaderFontTextureSource();

    // The game's file system came first: the plate's data and the car models are mounted after.
    models_ = std::make_unique<kovo::cars::test::CarModelFolder>();
    models_->Add("_default2d.xml", Bytes(kPictureTechnique));
    models_->Add("_cl_text.xml", Bytes(kTextTechnique));
    models_->Add("car_licenseplates_256.tga", Bytes(fixture_level::SolidTgaBytes(4, 4, kPicture)));
    models_->Add(GameLevel::kPlateFontName, fontBytes_);
    track_ = std::make_unique<kovo::cars::test::FakeTrack>(
        std::vector<kovo::cars::test::ChunkKind>{kovo::cars::test::ChunkKind::kStraight});
    ASSERT_TRUE(track_->loaded);
    session_ = std::make_unique<RaceSession>();
    target_ = driver_->GetRenderTarget(kovo::String("LicenseTarget"));
    ASSERT_NE(target_, nullptr) << "the game makes the licence-plate target";
    plateSize_ = game_->GetPerformanceSettings().licenseTargetWidth;
    ASSERT_EQ(target_->GetSize().width, static_cast<uint32_t>(plateSize_));
  }
  void TearDown() override {
    kovo::cars::CarVisualEntity::SetReflectionTextures({});
    session_.reset();
    def_.reset();
    track_.reset();
    game_.reset();
    Game::SetVideo(nullptr);
    models_.reset();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    target_.reset();
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
    v::SetCameraSnapshotFiller(nullptr);
    v::SetPainterCameraFiller(nullptr);
    kovo::scene::SetScreenSource(nullptr);
    GetFallbackLevelSettings() = PerformanceSettings();
    if (!root_.empty()) {
      fs::current_path(oldFolder_);
      fs::remove_all(root_);
    }
  }

  GameLevel& Level() { return track_->level; }
  // The target filled red, so a pass that draws nothing leaves it red.
  void FillTargetRed() {
    ASSERT_TRUE(target_->Bind());
    glViewport(0, 0, plateSize_, plateSize_);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void RenderFrame() {
    ASSERT_TRUE(driver_->BeginFrame());
    Level().Render();
    driver_->FlushJobs();
    driver_->EndFrame();
  }
  PlatePixels ReadPlate() {
    PlatePixels plate;
    plate.size = plateSize_;
    plate.rgba.resize(static_cast<size_t>(plateSize_ * plateSize_));
    EXPECT_TRUE(target_->Bind());
    EXPECT_TRUE(driver_->ReadPixels(0, 0, plateSize_, plateSize_, plate.rgba.front().data()));
    return plate;
  }

  // A garage car on the car model with a licence plate; its paint samples "reflectionMap" and
  // its plate "diffuseMap", bound as the car binds its reflection textures.
  std::unique_ptr<kovo::cars::CarVisualEntity> MakeCar() {
    if (!platedModel_) {
      kovo::scene::test::ModelDesc plated = kovo::cars::test::CarModelDesc();
      plated.slots.push_back(kovo::cars::test::MeshAt(kovo::cars::test::kCar, "license"));
      models_->Add("plated.mdl", kovo::scene::test::WriteModelFile(plated).bytes);
      platedModel_ = true;
    }
    auto car = std::make_unique<kovo::cars::CarVisualEntity>(nullptr);
    car->SetName("car");
    car->Setup(*track_->custom, true);
    def_ = std::make_unique<kovo::cars::CarVisualDef>(nullptr);
    def_->model = kovo::String("plated.mdl");
    car->ApplyVisualDef(def_.get());
    kovo::scene::Model* model = car->GetModel();
    if (model == nullptr) return car;
    const struct {
      const char* material;
      const char* sampler;
    } samplers[] = {{"exterior", "reflectionMap"}, {"license", "diffuseMap"}};
    for (const auto& entry : samplers) {
      const int32_t index = model->FindMaterialIndex(kovo::String(entry.material));
      if (index < 0) continue;
      v::Material material;
      material.SetTechnique(SamplingTechnique(entry.sampler));
      // The paint's own reflection, from its material file.
      if (v::SamplerBinding* own = material.GetSampler(0, kovo::String("reflectionMap"))) {
        own->texture = v::TextureLoader::GetInstance().Get(kovo::String(kOwnReflection));
      }
      model->SetMaterial(static_cast<size_t>(index), material);
    }
    car->BindReflectionMaps();
    return car;
  }
  static const v::SamplerBinding* Sampler(kovo::scene::Model* model, const char* material, const char* sampler) {
    const int32_t index = model->FindMaterialIndex(kovo::String(material));
    if (index < 0) return nullptr;
    return model->GetMaterialForWrite(static_cast<size_t>(index)).FindSampler(0, kovo::String(sampler));
  }
  // A technique of one pass sampling one texture of that name.
  static v::RenderTechniquePtr SamplingTechnique(const char* sampler) {
    auto technique = std::make_shared<v::RenderTechnique>();
    auto pass = std::make_unique<v::RenderPass>(technique.get());
    v::SamplerInput input;
    input.bound = true;  // as a compiled program that reads it
    pass->materialInputs.samplers.Add(kovo::String(sampler), input);
    technique->passes.push_back(std::move(pass));
    technique->tagMask |= technique->passes.back()->GetTagBit();
    return technique;
  }

  std::vector<uint8_t> fontBytes_;
  bool platedModel_ = false;
  std::unique_ptr<kovo::cars::CarVisualDef> def_;
  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  TargetVideo video_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<kovo::cars::test::CarModelFolder> models_;
  std::unique_ptr<kovo::cars::test::FakeTrack> track_;
  std::unique_ptr<RaceSession> session_;
  v::RenderTargetPtr target_;
  int plateSize_ = 0;
  fs::path root_;
  fs::path oldFolder_;
};

TEST_F(CarTexturesTest, ARequestDrawsThePlatePictureAndTheProfilesTextOnce) {
  struct Case {
    const char* why;
    bool request;
    bool profile;
    const char* text;
    bool drawn;   // the picture covers the target
    bool inked;   // both lines of text are on it
  };
  const Case cases[] = {
      {"no request: the target is left alone", false, true, "KV 35", false, false},
      {"no profile: nothing to draw", true, false, "KV 35", false, false},
      {"a profile without a plate text: the picture only", true, true, "", true, false},
      {"the profile's plate text on the picture", true, true, "KV 35", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<PlateProfile> profile = c.profile ? std::make_unique<PlateProfile>() : nullptr;
    if (profile != nullptr) profile->plate = c.text;
    FillTargetRed();
    const uint32_t passes = Level().GetPlatePassCount();
    if (c.request) Level().RequestPlateRefresh();
    RenderFrame();
    EXPECT_EQ(Level().GetPlatePassCount() - passes, c.drawn ? 1u : 0u);
    const PlatePixels plate = ReadPlate();
    const std::array<uint8_t, 4> corner = plate.At(1, 1);
    EXPECT_EQ(corner[0], c.drawn ? 0 : 255);
    EXPECT_EQ(corner[2], c.drawn ? 255 : 0);
    const int middle = plateSize_ / 2;
    // The first line (60 pixels) centred at (0.49 s, 0.76 s) from the top, the second (48 pixels)
    // at (0.54 s, 0.4 s): rows from the bottom, 0.24 s and 0.6 s.
    const Ink first = InkOf(plate, 0, middle);
    const Ink second = InkOf(plate, middle, plateSize_);
    if (!c.inked) {
      EXPECT_EQ(first.count + second.count, 0);
      continue;
    }
    ASSERT_GT(first.count, 100);
    ASSERT_GT(second.count, 100);
    EXPECT_NEAR(first.CentreX(), 0.49f * plateSize_, 8);
    EXPECT_NEAR(second.CentreX(), 0.54f * plateSize_, 8);
    EXPECT_NEAR(first.CentreRow(), 0.24f * plateSize_, 16);
    EXPECT_NEAR(second.CentreRow(), 0.6f * plateSize_, 16);
    EXPECT_GT(first.Width(), second.Width()) << "the first line's font is the larger";
    EXPECT_LT(first.top - first.bottom, 60);
    EXPECT_LT(second.top - second.bottom, 48);

    // Drawn once: the next frame asks the profile nothing and leaves the target.
    const int asked = profile->asked;
    FillTargetRed();
    RenderFrame();
    EXPECT_EQ(profile->asked, asked);
    EXPECT_EQ(ReadPlate().At(1, 1)[0], 255);
  }
}

TEST_F(CarTexturesTest, TheDrawnCarsPlateSamplesTheDrawnTarget) {
  PlateProfile profile;
  profile.plate = "KV 35";
  FillTargetRed();
  Level().RequestPlateRefresh();
  RenderFrame();

  std::unique_ptr<kovo::cars::CarVisualEntity> car = MakeCar();
  kovo::scene::Model* model = car->GetModel();
  ASSERT_NE(model, nullptr);
  const v::SamplerBinding* sampler = Sampler(model, "license", "diffuseMap");
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->texture, target_->GetColorTexture()) << "the plate shows the game's licence target";
  // What that texture holds is the drawn plate: the picture and the text.
  const PlatePixels pixels = ReadPlate();
  EXPECT_EQ(pixels.At(1, 1)[2], 255);
  EXPECT_GT(InkOf(pixels, 0, plateSize_).count, 200);
}

TEST_F(CarTexturesTest, TheCarsReflectiveMaterialsFallBackToTheGamesBasicReflectionTexture) {
  struct Case {
    const char* why;
    const char* load;  // the name the level loads, or none
    bool loads;
    bool setOwn;       // a texture set on the cars wins
    const char* shown; // the name of the reflection sampler's texture (empty: none)
  };
  const Case cases[] = {
      {"nothing loaded: the material keeps its own", nullptr, false, false, kOwnReflection},
      {"the level's texture", "#color #ff00ff00 8", true, false, "#color #ff00ff00 8"},
      {"a name that does not load keeps the one before", "missing_reflection.tga", false, false,
       "#color #ff00ff00 8"},
      {"a texture set on the cars wins", nullptr, false, true, "#color #ffff0000 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.load != nullptr) {
      EXPECT_EQ(Level().LoadBasicReflectionTexture(kovo::String(c.load)), c.loads);
    }
    kovo::cars::CarVisualEntity::ReflectionTextures own;
    if (c.setOwn) own.fallback = v::TextureLoader::GetInstance().Get(kovo::String("#color #ffff0000 8"));
    kovo::cars::CarVisualEntity::SetReflectionTextures(own);
    std::unique_ptr<kovo::cars::CarVisualEntity> car = MakeCar();
    ASSERT_NE(car->GetModel(), nullptr);
    const v::SamplerBinding* reflection = Sampler(car->GetModel(), "exterior", "reflectionMap");
    ASSERT_NE(reflection, nullptr);
    // The loader's cached texture of that name.
    const v::TexturePtr expected =
        *c.shown != '\0' ? v::TexturePtr(v::TextureLoader::GetInstance().Get(kovo::String(c.shown))) : nullptr;
    EXPECT_EQ(reflection->texture, expected);
  }
  kovo::cars::CarVisualEntity::SetReflectionTextures({});
  game_->SetBasicReflectionTexture(nullptr);
}

}  // namespace
