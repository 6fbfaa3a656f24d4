// Lens flares: definitions with their elements, flare entities, the manager's visibility test
// against a real physics world and the elements it draws.
#include "game/level/lens_flare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/scene/camera.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/missions/lua_game_api.h"
#include "game/level/light_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::FolderWriter;
using level_test::RecordFixture;
using level_test::TestApplication;
using level_test::TestLevel;
using render_test::FlareElementRecord;

// Drives the lens flare code from written records to drawn elements: a test loads definitions and
// flares into a record database, lists the flares in a manager, calls Update until a visibility
// test runs and then looks at what Draw recorded. The fixture's camera, physics world, sprites and
// painter are shared by these steps, so a moved camera or an added box shows in the next
// visibility test. Records have to be loaded before flares are looked up, and the manager has to
// be switched on before Draw lists an element. Two tests need no fixture: one maps blending texts
// to modes, the other switches the manager from Lua.
class CameraLevel : public TestLevel {
 public:
  // Hands out the member itself rather than a copy, so a test that moves the camera moves the one
  // the manager measures from.
  kovo::scene::Camera* GetCamera() override { return &camera; }
  kovo::scene::Camera camera;
};

// The gameplay state as the flares see it.
class GameplayLink : public LightLevelLink {
 public:
  // Registers the object as the global link for as long as it lives, and the destructor clears it
  // again. Declare it before the Update and Draw calls that need it, and keep only one alive at a
  // time, because destroying either of two would clear the link for both.
  GameplayLink() { LightLevelLink::Set(this); }
  ~GameplayLink() override { LightLevelLink::Set(nullptr); }
  void SetGlobalLightPosition(const Vec3&) override {}
  kovo::scene::Camera* GetShadowCamera() override { return nullptr; }
  int32_t GetShadowSetting() override { return 0; }
  GameEntity* GetFocusedCar() override { return nullptr; }
  bool HasPlayerCar() override { return false; }
  int32_t GetGameplaySubState() override { return subState; }
  bool GetCarCameraPosition(Vec3*) override { return false; }
  void SetLightPalette(const kovo::video::TexturePtr&) override {}
  // The other answers are null, zero or false, so this value is the one piece of state a flare can
  // read from the link.
  int32_t subState = 2;
};

class LensFlareTest : public ::testing::Test {
 protected:
  // The order matters: the sprite file must be in the folder before the sprite is looked up, and
  // the record classes must be registered before a test calls Load.
  void SetUp() override {
    folder_.Write("flare.bsprite", kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
    sprites_.SetSource(kovo::stream::CreateStreamFactory(kovo::String(folder_.Path().c_str()), kovo::String("*")));
    ASSERT_NE(sprites_.GetSprite(kovo::String("flare")), nullptr);
    // The page texture is put in by hand, so no image file has to be loaded for the sprite.
    sprites_.GetSprite(kovo::String("flare"))->AddPage(std::make_shared<kovo::video::testing::NamedTexture>(kovo::String("page")));
    render_test::RenderClasses(records_.library);
    // Wide enough that points ahead along the camera's forward axis also lie inside the view.
    level_.camera.SetFov(2.5f);
    level_.camera.SetNearPlane(1.0f);
    level_.camera.SetFarPlane(1000.0f);
    // The corners are inclusive: 0 to 639 and 0 to 479 make 640 by 480 pixels, whose middle (320,
    // 240) the drawing test uses as the screen centre.
    level_.camera.SetViewport(0, 0, 639, 479);
    // Only Draw and WarmUp are run on this manager with a painter. The tests that build a manager
    // of their own just call Update or read its switch and set none.
    manager_.SetPainter(&painter_);
  }
  // Runs before the members are destroyed, so the physics world is still there. A body leaves the
  // world before it is destroyed, since the world would otherwise keep a pointer to a dead body.
  void TearDown() override {
    for (kovo::physics::PhysicsRigidBody* body : bodies_) {
      level_.physics.GetWorld()->RemoveObject(body);
      level_.physics.DestroyRigidBody(body);
    }
    // The scale is static and would carry over into later tests after the drawing test sets it to
    // 1.5.
    kovo::Sprite::SetGlobalScale(1.0f);
  }
  // A static box of half size 1 at position in the physics group.
  void AddBox(const Vec3& position, uint16_t group) {
    // Held by unique_ptr so that the definition keeps its address when the vector grows, and kept
    // in the fixture so that it outlives the shape made from it.
    defs_.push_back(std::make_unique<kovo::physics::ShapeDef>());
    const std::string xml = R"(<def><shape type="box" width="2" length="2" height="2"/></def>)";
    // A failed assertion leaves only AddBox, not the calling test, which would then go on without
    // a box.
    ASSERT_TRUE(defs_.back()->LoadFromText(xml.data(), xml.size()));
    kovo::physics::PhysicsRigidBody* body = level_.physics.CreateRigidBody(level_.physics.CreateShape(defs_.back().get(), 1));
    body->SetTransform(position, Quaternion(0, 0, 0, 1));
    // The mask has all 16 bits set, so the group alone decides whether the box blocks a flare's
    // line of sight.
    body->SetCollisionFilter(group, 0xFFFF);
    level_.physics.GetWorld()->AddObject(body);
    bodies_.push_back(body);
  }
  // The definition "def" with two elements, and the flares.
  bool Load(FolderWriter& top, std::optional<bool> followsCamera = {}) {
    // These records follow whatever the test has already put into top, so a flare may name "def"
    // ahead of its definition. The text "flare 0" is a sprite name and a frame index. Since "def"
    // lists e1 before e2, the drawing test expects the additive element first and the multiplying
    // one second.
    top.AddEntity("LensFlareElement", render_test::WriteFlareElement("e1", {"flare 0", "Additive", 0.0f, 2.0f}))
        .AddEntity("LensFlareElement", render_test::WriteFlareElement("e2", {"flare 1", "multiply", 0.5f, 0.5f}))
        .AddEntity("LensFlareDef", render_test::WriteFlareDef("def", followsCamera, {"e1", "e2"}))
        .AddEntity("LensFlareDef", render_test::WriteFlareDef("empty", {}, {}));
    return records_.Load(top);
  }
  LensFlareEntity* Flare(const char* name) { return records_.FindAs<LensFlareEntity>(name); }
  // The default of ten updates brings one visibility test, and twenty bring two. The 33 ms passed
  // here is also the step by which later Draw calls advance a fade.
  void RunTests(int updates = 10) {
    for (int i = 0; i < updates; ++i) manager_.Update(33);
  }

  // Members are destroyed in reverse order, so the driver and the application outlive everything
  // declared below them.
  kovo::video::testing::RecordingDriver driver_;
  TestApplication application_;
  CameraLevel level_;
  kovo::stream::testing::TestFolder folder_;
  kovo::SpriteMgr sprites_;
  // Declared before the manager, so the manager is destroyed first and its flares are still alive
  // at that moment.
  RecordFixture records_;
  LensFlareMgr manager_;
  kovo::video::Painter painter_{5000, 100, 100};
  std::vector<std::unique_ptr<kovo::physics::ShapeDef>> defs_;
  // Plain pointers to bodies the physics object created and must destroy. A test that destroys one
  // itself has to take it out of this list, or TearDown would destroy it a second time.
  std::vector<kovo::physics::PhysicsRigidBody*> bodies_;
};

// An element survives only if its text names a known sprite and an existing frame number. Of the
// six listed, "flare" lacks a frame, "flare 2" lies past the last one, "ghost" is no sprite and
// "one" is no number, which leaves e2 and e1.
TEST_F(LensFlareTest, DefinitionsKeepOnlyDrawableElements) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareElement", render_test::WriteFlareElement("noFrame", {"flare", {}, 0, 1}))
      .AddEntity("LensFlareElement", render_test::WriteFlareElement("pastFrames", {"flare 2", {}, 0, 1}))
      .AddEntity("LensFlareElement", render_test::WriteFlareElement("ghost", {"ghost 0", {}, 0, 1}))
      .AddEntity("LensFlareElement", render_test::WriteFlareElement("words", {"flare one", {}, 0, 1}))
      .AddEntity("LensFlareDef", render_test::WriteFlareDef("mixed", true, {"noFrame", "e2", "pastFrames", "ghost", "words", "e1"}))
      .AddEntity("marker", level_test::EntityWriter("notADef"))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("good", {}, {}, std::string("def")))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("wrongClass", {}, {}, std::string("e1")));
  records_.library.AddClass("marker", 0, {});
  ASSERT_TRUE(Load(top));
  const LensFlareDef* mixed = records_.FindAs<LensFlareDef>("mixed");
  ASSERT_NE(mixed, nullptr);
  EXPECT_TRUE(mixed->FollowsCamera());
  ASSERT_EQ(mixed->GetElements().size(), 2u);
  // Load writes e1 before e2 while "mixed" lists e2 first, so this shows that the definition's own
  // list sets the order.
  EXPECT_EQ(mixed->GetElements()[0].frame, 1) << "e2 first: record order";
  EXPECT_EQ(mixed->GetElements()[0].blending, LensFlareDef::kModeMultiply);
  EXPECT_FLOAT_EQ(mixed->GetElements()[0].distance, 0.5f);
  EXPECT_FLOAT_EQ(mixed->GetElements()[0].scale, 0.5f);
  EXPECT_EQ(mixed->GetElements()[1].blending, LensFlareDef::kModeAdditive);
  EXPECT_EQ(Flare("good")->GetDefinition(), records_.FindAs<LensFlareDef>("def"));
  EXPECT_EQ(Flare("wrongClass")->GetDefinition(), nullptr) << "a record of another class is no definition";
  // No MinDist was written, so the default of 100 applies, kept squared: 100 * 100 = 10000.
  EXPECT_FLOAT_EQ(Flare("good")->GetMaxDistanceSquared(), 10000.0f);
  // A flare written without an Enable value counts as enabled.
  EXPECT_TRUE(Flare("good")->IsFlareEnabled());
}

// The whole text is compared without regard to case and is not trimmed, so "Additive " with a
// trailing space falls to 0. An unknown or empty text gives 0 just as "Transparent" does, so the
// result can't tell them apart.
TEST(LensFlareDefTest, BlendingTextsIgnoreCase) {
  struct Case {
    const char* text;
    int32_t mode;
  };
  const Case cases[] = {{"Additive", 4}, {"ADDITIVE", 4}, {"additive", 4}, {"Multiply", 3}, {"mULTIPLY", 3},
                        {"Transparent", 0}, {"colorburn", 0}, {"ColorBurn", 0}, {"", 0}, {"Additive ", 0}};
  for (const Case& c : cases) EXPECT_EQ(LensFlareDef::BlendingMode(kovo::String(c.text)), c.mode) << c.text;
}

// Visibility after the tenth update, one flare per row, camera at the origin looking along -y.
TEST_F(LensFlareTest, VisibilityAfterTheTenthUpdate) {
  struct Case {
    const char* why;
    Vec3 position;
    // Left empty, the parameter is not written and the default distance applies.
    std::optional<float> minDist;
    int blockGroup;  // 0: nothing in the way
    bool visible;
  };
  // The distance must be strictly below the limit. At 50 units 2500 is less than 10000 and passes,
  // while at exactly 100 units 10000 equals the limit and fails. With a MinDist of 200 the flare
  // at 150 units passes, 22500 against 40000.
  const Case cases[] = {
      {"in front and near", {0, -50, 0}, {}, 0, true},
      {"behind", {0, 50, 0}, {}, 0, false},
      {"beside the camera's plane", {50, 0, 0}, {}, 0, false},
      {"beyond 100 units", {0, -150, 0}, {}, 0, false},
      {"exactly 100 units is not tested", {0, -100, 0}, {}, 0, false},
      {"a longer MinDist reaches it", {0, -150, 0}, 200.0f, 0, true},
      {"blocked by a box of group 1024", {0, -50, 0}, {}, 1024, false},
      {"a box of another group does not block", {0, -50, 0}, {}, 1, true},
  };
  for (const Case& c : cases) {
    // Each row gets fresh records and a fresh manager, so the count to the tenth update starts at
    // zero and no visibility is left from the row before.
    RecordFixture records;
    render_test::RenderClasses(records.library);
    LensFlareMgr manager;
    FolderWriter top("Top");
    top.AddEntity("LensFlareElement", render_test::WriteFlareElement("e1", {"flare 0", "Additive", 0.0f, 1.0f}))
        .AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, {"e1"}))
        .AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, c.minDist, std::string("def")).Position(c.position));
    ASSERT_TRUE(records.Load(top)) << c.why;
    // The physics world belongs to the fixture, so a box from the previous row would still block
    // this one. The list is cleared afterwards so that TearDown does not destroy the same bodies
    // again.
    for (kovo::physics::PhysicsRigidBody* body : bodies_) {
      level_.physics.GetWorld()->RemoveObject(body);
      level_.physics.DestroyRigidBody(body);
    }
    bodies_.clear();
    // The box spans y from -24 to -26 and so cuts the line from the camera at the origin to the
    // flare at y = -50.
    if (c.blockGroup != 0) AddBox(Vec3(0, -25, 0), static_cast<uint16_t>(c.blockGroup));
    LensFlareEntity* flare = records.FindAs<LensFlareEntity>("f");
    manager.AddFlare(flare);
    // Nine updates must leave even a flare in plain view hidden; the tenth, below, runs the test.
    for (int i = 0; i < 9; ++i) manager.Update(33);
    EXPECT_FALSE(flare->IsFlareVisible()) << c.why << ": nothing before the tenth update";
    manager.Update(33);
    EXPECT_EQ(flare->IsFlareVisible(), c.visible) << c.why;
    EXPECT_EQ(manager.GetVisibleCount(), c.visible ? 1 : 0) << c.why;
  }
}

// With a following definition the flare's position counts as an offset from the camera: 1000 - 50
// = 950, which is 50 units ahead. A fixed flare stays at y = -50, out of the 100 unit range.
TEST_F(LensFlareTest, AFlareThatFollowsTheCameraIsTestedRelativeToIt) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(Load(top, true));
  level_.camera.SetPosition(Vec3(0, 1000, 0));
  manager_.AddFlare(Flare("f"));
  RunTests();
  EXPECT_TRUE(Flare("f")->IsFlareVisible()) << "50 units ahead of the camera wherever it is";

  // A second record set lets another "def", this time with the flag off, exist beside the first.
  RecordFixture records;
  render_test::RenderClasses(records.library);
  FolderWriter still("Top");
  still.AddEntity("LensFlareElement", render_test::WriteFlareElement("e1", {"flare 0", "Additive", 0.0f, 1.0f}))
      .AddEntity("LensFlareDef", render_test::WriteFlareDef("def", false, {"e1"}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("g", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(records.Load(still));
  LensFlareMgr other;
  other.AddFlare(records.FindAs<LensFlareEntity>("g"));
  for (int i = 0; i < 10; ++i) other.Update(33);
  EXPECT_FALSE(records.FindAs<LensFlareEntity>("g")->IsFlareVisible()) << "1050 units away";
}

// Being shown outranks being near: "behind" is only 10 units away, yet it comes last because it is
// hidden. The flares are added in a different order from the expected one, so an unsorted list
// would fail.
TEST_F(LensFlareTest, ShownFlaresSortFirstNearestFirst) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("far", {}, {}, std::string("def")).Position({0, -80, 0}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("behind", {}, {}, std::string("def")).Position({0, 10, 0}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("near", {}, {}, std::string("def")).Position({0, -20, 0}));
  ASSERT_TRUE(Load(top));
  for (const char* name : {"far", "behind", "near"}) manager_.AddFlare(Flare(name));
  RunTests(20);  // the second test sorts by the first one's visibility
  ASSERT_EQ(manager_.GetFlares().size(), 3u);
  EXPECT_EQ(manager_.GetFlares()[0].entity, Flare("near"));
  EXPECT_EQ(manager_.GetFlares()[1].entity, Flare("far"));
  EXPECT_EQ(manager_.GetFlares()[2].entity, Flare("behind"));
}

// Elements along the line through the screen centre, alpha 255 e^3, scaled by the sprite scale.
TEST_F(LensFlareTest, ElementsDrawnAlongTheLineWithTheirFade) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({10, -40, -40}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("bare", {}, {}, std::string("empty")).Position({0, -40, 0}));
  ASSERT_TRUE(Load(top));
  // Set before drawing because the expected element scales below contain it: 2 * 1.5 = 3 and 0.5 *
  // 1.5 = 0.75.
  kovo::Sprite::SetGlobalScale(1.5f);
  manager_.AddFlare(Flare("f"));
  manager_.AddFlare(Flare("bare"));
  manager_.SetEnabled(true);
  RunTests();
  ASSERT_TRUE(Flare("f")->IsShown());
  EXPECT_TRUE(Flare("bare")->IsShown()) << "a definition without elements still counts as visible";
  EXPECT_EQ(manager_.GetVisibleCount(), 2);

  level_.camera.Update();
  Vec3 p, c;
  ASSERT_TRUE(level_.camera.Project(Vec3(10, -40, -40), &p));
  c = Vec3(320.0f, 240.0f, 0.0f);  // the middle of the 640 x 480 viewport
  // The more a flare lies off the view axis, the dimmer it is. Here the vector has length
  // sqrt(3300), about 57.4, and 40 of it lies along the view, so the cosine is about 0.696.
  const float cosine = kovo::math::Dot(level_.camera.GetForward(), Vec3(10, -40, -40).Normalized());
  // The first Draw starts the fade towards 1; each later one advances it by the last test's
  // frame time (33 ms) of its 500 ms, eased by 1 - (1 - t)^8.
  for (int frame = 1; frame <= 18; ++frame) {
    manager_.Draw();
    const float t = std::min(1.0f, 33.0f * static_cast<float>(frame - 1) / 500.0f);
    const float fade = 1.0f - std::pow(1.0f - t, 8.0f);
    const float e = fade * cosine;
    // The cast drops the fraction. In frame 2, t is 0.066, the fade about 0.421 and e about 0.293,
    // so 255 * e^3 is about 6.4 and the alpha is 6.
    const uint32_t alpha = static_cast<uint32_t>(255.0f * e * e * e);
    std::vector<LensFlareMgr::DrawnElement> drawn;
    for (const auto& d : manager_.GetLastDrawn()) {
      if (d.flare == Flare("f")) drawn.push_back(d);
    }
    // Below this brightness the flare must list no element at all. Frame 1 takes this path,
    // because its fade is still 0.
    if (e < 1.0f / 256.0f) {
      EXPECT_TRUE(drawn.empty()) << frame;
      continue;
    }
    ASSERT_EQ(drawn.size(), 2u) << frame;
    // The same value fills all four bytes, so the fade darkens the colour as well as the alpha; an
    // alpha of 6 gives 0x06060606.
    EXPECT_EQ(drawn[0].colour, alpha << 24 | alpha << 16 | alpha << 8 | alpha) << frame;
    EXPECT_NEAR(drawn[0].x, p.x, 1e-3f) << "distance 0 sits on the flare";
    EXPECT_NEAR(drawn[0].y, p.y, 1e-3f);
    EXPECT_FLOAT_EQ(drawn[0].scale, 2.0f * 1.5f);
    EXPECT_EQ(drawn[0].mode, LensFlareDef::kModeAdditive);
    // The distance is doubled along the line from the flare to the centre: 0 stays on the flare,
    // 0.5 gives a factor of 1 and lands on c itself, and 1 would reach the point opposite.
    EXPECT_NEAR(drawn[1].x, p.x + 2.0f * 0.5f * (c.x - p.x), 1e-3f) << "distance 0.5 reaches the centre's mirror";
    EXPECT_NEAR(drawn[1].y, p.y + 2.0f * 0.5f * (c.y - p.y), 1e-3f);
    EXPECT_FLOAT_EQ(drawn[1].scale, 0.5f * 1.5f);
    EXPECT_EQ(drawn[1].mode, LensFlareDef::kModeMultiply);
  }
  EXPECT_EQ(kovo::Sprite::GetRenderMode(), 0) << "the render mode is put back";
}

// The loading's warm-up draws each element's sprite once in its render mode (a second flare of
// the same definition adds nothing), off any screen, even while the manager is off, and leaves the
// render mode, the painter's material and the drawn list as they were.
TEST_F(LensFlareTest, TheWarmUpDrawsEachElementOnceInItsModeFarOffTheScreen) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({10, -40, -40}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("g", {}, {}, std::string("def")).Position({0, -40, -40}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("bare", {}, {}, std::string("empty")).Position({0, -40, 0}));
  ASSERT_TRUE(Load(top));
  EXPECT_EQ(manager_.WarmUp(), 0) << "no flare listed";
  for (const char* name : {"f", "g", "bare"}) manager_.AddFlare(Flare(name));
  // The painter may have no material or technique yet. Both cases become an empty name, so the
  // comparison after the warm-up works for them too.
  const kovo::String before = painter_.GetMaterial() != nullptr && painter_.GetMaterial()->GetTechnique() != nullptr
                                  ? painter_.GetMaterial()->GetTechnique()->GetName()
                                  : kovo::String();
  // Clears what earlier steps submitted, so that the checks below see only the jobs of the
  // warm-up.
  driver_.jobs.clear();
  // Three flares are listed, but f and g share "def", whose two elements count once, and "empty"
  // adds none. No Update has run, so the warm-up does not depend on visibility.
  EXPECT_EQ(manager_.WarmUp(), 2) << "the additive and the multiplying element of the one definition";
  ASSERT_FALSE(driver_.jobs.empty()) << "drawn through the painter at once";
  size_t vertices = 0;
  for (const kovo::video::testing::SubmittedJob& job : driver_.jobs) {
    ASSERT_NE(job.geometry, nullptr);
    // The vertex data is raw bytes: a vertex starts at v times the stride, and its position lies
    // at the first attribute offset.
    for (uint32_t v = 0; v < job.geometry->vertexCount; ++v, ++vertices) {
      const auto* position = reinterpret_cast<const float*>(job.geometry->vertices.data() + size_t{v} * job.geometry->stride +
                                                            job.geometry->offsets[0]);
      EXPECT_LT(position[0], -1000.0f) << "far left of any screen";
      EXPECT_LT(position[1], -1000.0f);
    }
  }
  // Without this count the position checks would also pass if the submitted jobs held no vertices.
  EXPECT_GT(vertices, 0u);
  EXPECT_EQ(kovo::Sprite::GetRenderMode(), 0) << "the render mode is put back";
  const kovo::String after = painter_.GetMaterial() != nullptr && painter_.GetMaterial()->GetTechnique() != nullptr
                                 ? painter_.GetMaterial()->GetTechnique()->GetName()
                                 : kovo::String();
  EXPECT_EQ(after, before) << "the painter's material is put back";
  EXPECT_TRUE(manager_.GetLastDrawn().empty()) << "a warm-up is no frame's drawing";
}

TEST_F(LensFlareTest, AHiddenFlareFadesInAgainFromZero) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(Load(top));
  manager_.AddFlare(Flare("f"));
  manager_.SetEnabled(true);
  RunTests();
  // The first Draw only starts the fade, and the other nineteen add 19 * 33 = 627 ms, more than
  // the 500 ms it lasts.
  for (int i = 0; i < 20; ++i) manager_.Draw();
  EXPECT_FLOAT_EQ(manager_.GetFlares()[0].fade.current, 1.0f);
  // Hidden by a box at the next test, then free again.
  AddBox(Vec3(0, -25, 0), 1024);
  RunTests();
  EXPECT_FALSE(Flare("f")->IsShown());
  // A flare that fails the test drops to 0 at once instead of fading out, which is why the next
  // appearance starts from nothing.
  EXPECT_FLOAT_EQ(manager_.GetFlares()[0].fade.current, 0.0f);
  manager_.Draw();
  EXPECT_TRUE(manager_.GetLastDrawn().empty());
  // Takes the box away by hand in the same order as TearDown, and drops it from the list so that
  // TearDown leaves it alone.
  level_.physics.GetWorld()->RemoveObject(bodies_.back());
  level_.physics.DestroyRigidBody(bodies_.back());
  bodies_.pop_back();
  RunTests();
  ASSERT_TRUE(Flare("f")->IsShown());
  manager_.Draw();
  // One Draw after the flare is shown again already moves the fade a full step, to about 0.421. In
  // the drawing test the very first Draw still leaves it at 0.
  EXPECT_NEAR(manager_.GetFlares()[0].fade.current, 1.0f - std::pow(1.0f - 33.0f / 500.0f, 8.0f), 1e-5f)
      << "from 0 again, eased";
}

// The visibility test runs even while the manager is off, so the flare is shown and only the
// switch holds Draw back.
TEST_F(LensFlareTest, NothingIsDrawnWhileTheManagerIsOff) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(Load(top));
  manager_.AddFlare(Flare("f"));
  RunTests();
  ASSERT_TRUE(Flare("f")->IsShown());
  manager_.Draw();
  EXPECT_TRUE(manager_.GetLastDrawn().empty());
  manager_.SetEnabled(true);
  // No Update follows, so disabling a flare has to take effect at the very next Draw without
  // waiting for another visibility test.
  Flare("f")->SetFlareEnabled(false);
  manager_.Draw();
  EXPECT_TRUE(manager_.GetLastDrawn().empty()) << "a disabled flare";
}

TEST_F(LensFlareTest, AFollowingFlareSitsAtTheCameraInGameplay) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(Load(top, true));
  // Has to stay alive until the last Draw, since its destructor takes the link away.
  GameplayLink gameplay;
  // In this state the offset replaces the record's position: with the camera at the origin the
  // flare is drawn at (10, -30, -40), not at (0, -50, 0).
  Flare("f")->SetOffset(Vec3(10, -30, -40));
  manager_.AddFlare(Flare("f"));
  manager_.SetEnabled(true);
  RunTests();
  ASSERT_TRUE(Flare("f")->IsShown());
  // One Draw would not do, because an element is listed only once the fade has risen above 0.
  for (int i = 0; i < 20; ++i) manager_.Draw();
  level_.camera.Update();
  Vec3 p;
  ASSERT_TRUE(level_.camera.Project(Vec3(10, -30, -40), &p));
  ASSERT_FALSE(manager_.GetLastDrawn().empty());
  // The first drawn element is e1 with distance 0, so its place on the screen is that of the flare
  // itself.
  EXPECT_NEAR(manager_.GetLastDrawn()[0].x, p.x, 1e-3f);
  EXPECT_NEAR(manager_.GetLastDrawn()[0].y, p.y, 1e-3f);
}

TEST_F(LensFlareTest, ADestroyedFlareLeavesTheManager) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", {}, {}, std::string("def")).Position({0, -50, 0}));
  ASSERT_TRUE(Load(top));
  manager_.AddFlare(Flare("f"));
  manager_.AddFlare(Flare("f"));
  ASSERT_EQ(manager_.GetFlares().size(), 1u) << "listed once";
  // Unloading destroys the flare entity, which must leave the manager's list by itself; the test
  // never removes it.
  records_.database.UnloadLevel();
  EXPECT_TRUE(manager_.GetFlares().empty());
  // Nothing is compared after this point. Update and Draw only have to get through an empty list
  // without touching the destroyed flare.
  RunTests();
  manager_.SetEnabled(true);
  manager_.Draw();
}

TEST_F(LensFlareTest, TheEditorsChangesAreReadAgain) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareEntity", render_test::WriteFlare("f", false, 30.0f, std::string("def")));
  ASSERT_TRUE(Load(top));
  LensFlareEntity* flare = Flare("f");
  EXPECT_FALSE(flare->IsFlareEnabled());
  EXPECT_FLOAT_EQ(flare->GetMaxDistanceSquared(), 900.0f);
  // Changes the live flag only. The record still says false, which is what lets the test tell a
  // fresh read from an untouched value.
  flare->SetFlareEnabled(true);
  flare->OnParamChanged(kovo::String("Other"));
  EXPECT_TRUE(flare->IsFlareEnabled()) << "another parameter reads nothing";
  // Only a change of the parameter by this name reads the record again, and that overwrites the
  // flag set by code.
  flare->OnParamChanged(kovo::String("Enable"));
  EXPECT_FALSE(flare->IsFlareEnabled());
}

// The level script's switch of the flare pass, with the flags scripts pass.
TEST(LensFlareScriptTest, EnableLensFlareSwitchesThePass) {
  GameLuaVM lua;
  LuaGameApi::Register(&lua);
  // Runs before any manager exists, so the script function has to cope with finding none.
  EXPECT_TRUE(lua.DoString("EnableLensFlare(true)")) << "no manager: nothing to switch, no error";
  // Nothing here hands the manager to the script side; constructing it is enough for the calls
  // below to reach it.
  LensFlareMgr manager;
  ASSERT_FALSE(manager.IsEnabled()) << "off until a script switches it on";
  struct Case {
    const char* script;
    bool enabled;
  };
  // The number 0 switches off, although Lua itself treats 0 as true, and a missing argument counts
  // as false. The rows share one manager and alternate between on and off, so each call has to
  // change the state to pass. The last row switches on first for the same reason.
  const Case cases[] = {
      {"EnableLensFlare(true)", true}, {"EnableLensFlare(false)", false}, {"EnableLensFlare(1)", true},
      {"EnableLensFlare(0)", false},   {"EnableLensFlare(1) EnableLensFlare()", false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(lua.DoString(c.script)) << c.script;
    EXPECT_EQ(manager.IsEnabled(), c.enabled) << c.script;
  }
}

}  // namespace
