// The textures the game makes for the drawn cars, on Mesa through the real Game: the licence
// plate (the Game's 2D painter, its "LicenseTarget" and font manager, the real level's frame and
// the race session's route to the player's profile), read back from the target a drawn car's
// plate material samples; and the basic reflection texture the level loads by name, which the
// car's reflective materials fall back to.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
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
#include "engine/text/font_mgr.h"
#include "engine/text/loader_font_textures.h"
#include "engine/text/text_renderer.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/material.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/texture_loader.h"
#include "game/race/tests/neutral_profile_link.h"
#include "game/app/game.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/app/tests/test_game.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/game_level.h"
#include "game/missions/lua_game_api.h"
#include "game/level/level_settings.h"
#include "game/race/game_scoring.h"
#include "game/race/race_session.h"
#include "data/game_data.h"

namespace {

namespace v = kovo::video;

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
class PlateProfile : public NeutralProfileLink {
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

// The game's graphics on the test's driver, which may refuse to make the licence-plate target.
class PlateVideo : public game_test::TargetVideo {
 public:
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override {
    if (refusePlate && std::string(name) == "LicenseTarget") return false;
    return TargetVideo::CreateRenderTarget(name, format, width, height);
  }
  bool refusePlate = false;
};

// What a read-back plate shows.
struct PlatePixels {
  int size = 0;
  std::vector<std::array<uint8_t, 4>> rgba;  // rows from the top, as the painter's y runs
  const std::array<uint8_t, 4>& At(int x, int y) const { return rgba[static_cast<size_t>(y * size + x)]; }
  bool IsWhite(int x, int y) const {
    const auto& p = At(x, y);
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
  }
};

// The white pixels of a line of text: their count and horizontal extent.
struct Ink {
  int count = 0;
  int left = 1 << 20, right = -1;
  int Width() const { return right - left + 1; }
};

// The white pixels of the whole plate.
int CountInk(const PlatePixels& plate) {
  int count = 0;
  for (int y = 0; y < plate.size; ++y) {
    for (int x = 0; x < plate.size; ++x) count += plate.IsWhite(x, y);
  }
  return count;
}

// A real Game on the test's driver (its painters, font manager and "LicenseTarget"), the plate's
// data in a mounted folder, the car records and level of the fake track, and a race session.
class CarTexturesTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ifstream font(kFontFile, std::ios::binary);
    fontBytes_.assign(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>());
    ASSERT_GT(fontBytes_.size(), 1000u) << "fonts-dejavu-core is not installed";
    GetFallbackLevelSettings() = PerformanceSettings();
    game_test::TestGame::Options options;
    options.video = &video_;
    game_.Start(options);
    if (HasFatalFailure()) return;
    // The game's video set-up gives the fonts their page textures through the texture loader.
    kovo::text::InstallLoaderFontTextureSource();

    // The game's file system came first: the plate's data and the car models are mounted after.
    models_ = std::make_unique<kovo::cars::test::CarModelFolder>();
    models_->Add("_default2d.xml", Bytes(kPictureTechnique));
    models_->Add("_cl_text.xml", Bytes(kTextTechnique));
    models_->Add("car_licenseplates_256.tga", Bytes(game_data::SolidTgaBytes(4, 4, kPicture)));
    models_->Add(GameLevel::kPlateFontName, fontBytes_);
    track_ = std::make_unique<kovo::cars::test::FakeTrack>(
        std::vector<kovo::cars::test::ChunkKind>{kovo::cars::test::ChunkKind::kStraight});
    ASSERT_TRUE(track_->loaded);
    session_ = std::make_unique<RaceSession>();
    target_ = driver_->GetRenderTarget(kovo::String("LicenseTarget"));
    if (video_.refusePlate) {
      ASSERT_EQ(target_, nullptr);
      return;
    }
    ASSERT_NE(target_, nullptr) << "the game makes the licence-plate target";
    // A target clears itself at its first bind in a frame: reading it back in a later frame must
    // not wipe what the pass drew (or left).
    target_->SetClearColorEnabled(false);
    target_->SetClearDepthEnabled(false);
    plateSize_ = game_->GetPerformanceSettings().licenseTargetWidth;
    ASSERT_EQ(target_->GetSize().width, static_cast<uint32_t>(plateSize_));
  }
  void TearDown() override {
    kovo::cars::CarVisualEntity::SetReflectionTextures({});
    session_.reset();
    def_.reset();
    track_.reset();
    game_.Stop();
    models_.reset();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    target_.reset();
    GetFallbackLevelSettings() = PerformanceSettings();
    OffscreenFrameTest::TearDown();
  }

  GameLevel& Level() { return track_->level; }
  // The target filled red, so a pass that draws nothing leaves it red. The driver's state (the
  // colour mask a depth-only pass left, the scissor) is put back as its cache believes it to be.
  void FillTargetRed() {
    ASSERT_TRUE(target_->Bind());
    // The cache binds the target's framebuffer when it applies its state.
    ASSERT_NE(v::GLStateCache::GetCurrent(), nullptr);
    v::GLStateCache::GetCurrent()->Apply();
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, plateSize_, plateSize_);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
  }
  // Where the text renderer lays a plate line out (the fonts of the pass, at its point and
  // alignment), in the target's pixels: the painter's transform mirrors y.
  struct Box {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    bool Holds(int x, int y, int margin) const {
      return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    }
  };
  Box LineBox(const std::string& text, int pixelSize, float x, float y) {
    Box box;
    std::shared_ptr<kovo::text::Font> font =
        kovo::text::FontMgr::GetInstance()->GetTrueTypeFont(kovo::String(GameLevel::kPlateFontName), pixelSize, 256, 1);
    EXPECT_NE(font, nullptr);
    if (font == nullptr) return box;
    kovo::text::TextRenderer writer;
    writer.SetFont(font);
    std::vector<kovo::text::TextQuad> quads;
    const kovo::text::TextPoint at{static_cast<int32_t>(x * plateSize_), static_cast<int32_t>(y * plateSize_)};
    writer.LayoutText(text.c_str(), at, kovo::text::TextRenderer::kNoWrap,
                      kovo::text::TextRenderer::kAlignCenterX | kovo::text::TextRenderer::kAlignCenterY, &quads);
    for (const kovo::text::TextQuad& quad : quads) {
      for (const kovo::text::TextVertex& corner : quad.corners) {
        box.left = std::min(box.left, static_cast<int>(std::floor(corner.x)));
        box.right = std::max(box.right, static_cast<int>(std::ceil(corner.x)));
        box.top = std::min(box.top, static_cast<int>(std::floor(-corner.y)));
        box.bottom = std::max(box.bottom, static_cast<int>(std::ceil(-corner.y)));
      }
    }
    writer.SetFont(nullptr);
    kovo::text::FontMgr::GetInstance()->Release(font);
    return box;
  }
  void RenderFrame() {
    DrawFrame([this] { Level().Render(); });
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
  PlateVideo video_;
  game_test::TestGame game_;
  std::unique_ptr<kovo::cars::test::CarModelFolder> models_;
  std::unique_ptr<kovo::cars::test::FakeTrack> track_;
  std::unique_ptr<RaceSession> session_;
  v::RenderTargetPtr target_;
  int plateSize_ = 0;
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
    // Every white pixel is in one of the two lines the text renderer lays out: the first at 60
    // pixels centred on (0.49 s, 0.76 s), the second at 48 on (0.54 s, 0.4 s), y mirrored.
    const Box lines[2] = {LineBox(c.text, 60, 0.49f, -0.76f), LineBox(c.text, 48, 0.54f, -0.4f)};
    Ink ink[2];
    int stray = 0;
    for (int y = 0; y < plateSize_; ++y) {
      for (int x = 0; x < plateSize_; ++x) {
        if (!plate.IsWhite(x, y)) continue;
        int line = lines[0].Holds(x, y, 2) ? 0 : lines[1].Holds(x, y, 2) ? 1 : -1;
        if (line < 0) {
          ++stray;
          continue;
        }
        ++ink[line].count;
        ink[line].left = std::min(ink[line].left, x);
        ink[line].right = std::max(ink[line].right, x);
      }
    }
    if (!c.inked) {
      EXPECT_EQ(ink[0].count + ink[1].count + stray, 0);
      continue;
    }
    EXPECT_EQ(stray, 0) << "white outside the laid-out lines";
    for (int line = 0; line < 2; ++line) {
      SCOPED_TRACE(line == 0 ? "the 60-pixel line" : "the 48-pixel line");
      EXPECT_GT(ink[line].count, 200);
      // The ink runs across the line, from its first glyph to its last.
      EXPECT_GT(ink[line].Width(), (lines[line].right - lines[line].left) * 8 / 10);
    }
    EXPECT_GT(ink[0].Width(), ink[1].Width()) << "the first line's font is the larger";

    // Drawn once: the next frame asks the profile nothing and leaves the target.
    const int asked = profile->asked;
    FillTargetRed();
    RenderFrame();
    EXPECT_EQ(profile->asked, asked);
    EXPECT_EQ(ReadPlate().At(1, 1)[0], 255);
  }
}

// The game without its licence-plate target: a request asks the profile, draws nothing, and is
// used up.
class CarTexturesWithoutPlateTargetTest : public CarTexturesTest {
 protected:
  CarTexturesWithoutPlateTargetTest() { video_.refusePlate = true; }
};

TEST_F(CarTexturesWithoutPlateTargetTest, APlateRequestWithoutTheTargetDrawsNothing) {
  PlateProfile profile;
  profile.plate = "KV 35";
  Level().RequestPlateRefresh();
  RenderFrame();
  EXPECT_EQ(Level().GetPlatePassCount(), 0u);
  EXPECT_EQ(profile.asked, 1);
  RenderFrame();
  EXPECT_EQ(profile.asked, 1) << "the request was used";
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
  EXPECT_GT(CountInk(pixels), 400);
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
      {"the level script's texture", "SetBasicReflectionTexture('#color #ff0000ff 8')", true, false,
       "#color #ff0000ff 8"},
      {"a script naming nothing that loads keeps it", "SetBasicReflectionTexture('missing.tga')", true, false,
       "#color #ff0000ff 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.load != nullptr && std::string(c.load).rfind("SetBasicReflectionTexture", 0) == 0) {
      // Through a level script state, as a level's GlobalScript runs it, on the current level.
      GameLevel::SetCurrent(&Level());
      GameLuaVM lua;
      LuaGameApi::Register(&lua);
      EXPECT_TRUE(lua.DoString(c.load)) << "no script error";
    } else if (c.load != nullptr) {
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
