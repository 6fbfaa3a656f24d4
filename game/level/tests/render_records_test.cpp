// Material records with their render pass records, and trail definitions, read from level
// records made by the test; techniques come from technique files in a mounted folder.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"
#include "engine/video/painter.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/recording_fakes.h"
#include "engine/video/texture_loader.h"
#include "game/level/material_entity.h"
#include "game/level/render_pass_record.h"
#include "game/level/trail_def.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::FolderWriter;
using level_test::RecordFixture;
using render_test::MaterialRecord;
using render_test::PassRecord;
using render_test::TrailRecord;
namespace v = kovo::video;

// Loads level records written by each test against technique files in a mounted folder. The
// fixture makes no video driver: the tests look at the state that the loaded entities hold rather
// than at pixels. The record classes are registered in SetUp because Load needs them to read the
// records.
class RenderRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arguments set the number of passes and of samplers in a pass, so two.xml has two passes
    // with two texture slots each, and three.xml has three passes.
    folder_.Write("two.xml", render_test::TechniqueText(2, 2));
    folder_.Write("three.xml", render_test::TechniqueText(3, 2));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    // A record of another class with a pass's parameter, which must not be taken for a pass.
    render_test::RenderClasses(records_.library).AddClass("marker", 0, {{"Blending", orlet::test::kTString}});
  }
  void TearDown() override {
    v::RenderTechniqueMgr::DestroyInstance();
    v::TextureLoader::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
  }
  bool Load(FolderWriter& top) { return records_.Load(top); }
  MaterialEntity* Material(const char* name) { return records_.FindAs<MaterialEntity>(name); }

  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  RecordFixture records_;
};

// The blend function and flags a pass gets from its "Blending" text.
TEST_F(RenderRecordsTest, BlendingPresetsAndTheirFactors) {
  struct Case {
    const char* text;  // null: absent
    bool blending;
    v::BlendFunc func;
    bool depthWrite;
  };
  // The numbers are BlendFunc's raw fields in order. The match ignores letter case, and the
  // presets also turn depth writes off. "Subtractive" in its usual spelling matches no preset: the
  // pass keeps blending off, the {1, 1, 0, 0, 0} function and depth writes on.
  const Case cases[] = {
      {"Additive", true, {1, 1, 1, 1, 0}, false},
      {"additive", true, {1, 1, 1, 1, 0}, false},
      {"TRANSPARENT", true, {6, 6, 7, 7, 0}, false},
      {"Multiply", true, {0, 0, 2, 2, 0}, false},
      {"colorburn", true, {4, 4, 1, 1, 0}, false},
      {"Screen", true, {1, 1, 3, 3, 0}, false},
      {"Substractive", true, {0, 0, 3, 3, 0}, false},
      {"Subtractive", false, {1, 1, 0, 0, 0}, true},
      {"", false, {1, 1, 0, 0, 0}, true},
      {nullptr, false, {1, 1, 0, 0, 0}, true},
  };
  FolderWriter top("Top");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string pass = "pass" + std::to_string(i);
    PassRecord p;
    // A null text leaves the optional empty, so the record carries no "Blending" value; that is a
    // separate case from a text that matches no preset.
    if (cases[i].text != nullptr) p.blending = cases[i].text;
    top.AddEntity("renderpass", render_test::WritePass(pass.c_str(), p));
    top.AddEntity("material", render_test::WriteMaterial(("m" + std::to_string(i)).c_str(), {"two.xml", {pass}, {}}));
  }
  ASSERT_TRUE(Load(top));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text != nullptr ? c.text : "(absent)");
    MaterialEntity* material = Material(("m" + std::to_string(i)).c_str());
    ASSERT_NE(material, nullptr);
    // two.xml has two passes while the material lists one record, so pass 0 shows the record's
    // effect and pass 1 serves as the untouched control.
    ASSERT_EQ(material->GetMaterial().GetPassCount(), 2u);
    const v::RenderState& state = material->GetMaterial().GetPass(0).renderState;
    EXPECT_EQ(state.Has(v::RenderState::kBlending), c.blending);
    EXPECT_EQ(state.blendFunc, c.func);
    EXPECT_EQ(state.Has(v::RenderState::kDepthWrite), c.depthWrite);
    // The second pass has no record and keeps the technique's state.
    EXPECT_EQ(material->GetMaterial().GetPass(1).renderState, material->GetMaterial().GetTechnique()->GetPass(1)->renderState);
  }
}

TEST_F(RenderRecordsTest, CullingAndTheDepthOverride) {
  struct Case {
    const char* why;
    std::optional<bool> doubleFace, overrideDepth, depthTest, depthWrite;
    bool culling, expectDepthTest, expectDepthWrite;
  };
  // Double face clears culling. The two depth switches count only when the override is present and
  // true: the rows with it false or absent ask for test and writes off and still expect both on.
  const Case cases[] = {
      {"defaults", {}, {}, {}, {}, true, true, true},
      {"double-faced", true, {}, {}, {}, false, true, true},
      {"single-faced", false, {}, {}, {}, true, true, true},
      {"no override leaves depth alone", {}, false, false, false, true, true, true},
      {"an absent override leaves depth alone", {}, {}, false, false, true, true, true},
      {"the override turns depth off", {}, true, false, false, true, false, false},
      {"the override sets each switch", {}, true, true, false, true, true, false},
  };
  FolderWriter top("Top");
  for (size_t i = 0; i < std::size(cases); ++i) {
    PassRecord p;
    p.doubleFace = cases[i].doubleFace;
    p.overrideDepth = cases[i].overrideDepth;
    p.depthTest = cases[i].depthTest;
    p.depthWrite = cases[i].depthWrite;
    const std::string pass = "pass" + std::to_string(i);
    top.AddEntity("renderpass", render_test::WritePass(pass.c_str(), p));
    top.AddEntity("material", render_test::WriteMaterial(("m" + std::to_string(i)).c_str(), {"two.xml", {pass}, {}}));
  }
  ASSERT_TRUE(Load(top));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const v::RenderState& state = Material(("m" + std::to_string(i)).c_str())->GetMaterial().GetPass(0).renderState;
    EXPECT_EQ(state.Has(v::RenderState::kCulling), c.culling) << c.why;
    EXPECT_EQ(state.Has(v::RenderState::kDepthTest), c.expectDepthTest) << c.why;
    EXPECT_EQ(state.Has(v::RenderState::kDepthWrite), c.expectDepthWrite) << c.why;
  }
}

// Entries of a material's pass list are matched to the technique's passes in order, and the
// shorter of the two lists sets how many are applied.
TEST_F(RenderRecordsTest, PassesAppliedWhileTheTechniqueHasThem) {
  PassRecord additive;
  additive.blending = "Additive";
  FolderWriter top("Top");
  // notAPass is a "marker" whose "Blending" says "Additive". If a list entry were accepted for its
  // parameter instead of its class, the material "wrong" would come out as "B-".
  top.AddEntity("renderpass", render_test::WritePass("add", additive))
      .AddEntity("renderpass", render_test::WritePass("plain", {}))
      .AddEntity("marker", level_test::EntityWriter("notAPass").Param(level_test::ParamWriter().Str("Additive")))
      .AddEntity("material", render_test::WriteMaterial("longer", {"two.xml", {"add", "add", "add"}, {}}))
      .AddEntity("material", render_test::WriteMaterial("shorter", {"three.xml", {"add"}, {}}))
      .AddEntity("material", render_test::WriteMaterial("wrong", {"two.xml", {"notAPass", "missing"}, {}}))
      .AddEntity("material", render_test::WriteMaterial("layered", {"two.xml", {"plain"}, 7}))
      .AddEntity("material", render_test::WriteMaterial("noShader", {{}, {"add"}, 7}))
      .AddEntity("material", render_test::WriteMaterial("emptyShader", {std::string(), {"add"}, 7}));
  ASSERT_TRUE(Load(top));
  // Gives one character per pass, B where blending is on, so a single comparison checks both the
  // number of passes and which of them a record changed: "B--" is three passes with only the first
  // blended.
  auto blends = [](const MaterialEntity* m) {
    std::string text;
    for (uint32_t i = 0; i < m->GetMaterial().GetPassCount(); ++i) {
      text += m->GetMaterial().GetPass(i).renderState.Has(v::RenderState::kBlending) ? "B" : "-";
    }
    return text;
  };
  EXPECT_EQ(blends(Material("longer")), "BB") << "only the technique's two passes";
  EXPECT_EQ(blends(Material("shorter")), "B--") << "the rest keep the technique's defaults";
  EXPECT_EQ(blends(Material("wrong")), "--") << "entries that are not render passes are skipped";
  // Comparing the whole state with the technique's own catches a change that the blending letters
  // do not show, such as depth writes.
  EXPECT_EQ(Material("wrong")->GetMaterial().GetPass(0).renderState,
            Material("wrong")->GetMaterial().GetTechnique()->GetPass(0)->renderState);
  EXPECT_EQ(Material("layered")->GetMaterial().GetDrawLayer(), 7);
  // Without "Shader" the material stays empty: neither passes nor the layer are read.
  EXPECT_EQ(Material("noShader")->GetMaterial().GetTechnique(), nullptr);
  EXPECT_EQ(Material("noShader")->GetMaterial().GetPassCount(), 0u);
  EXPECT_EQ(Material("noShader")->GetMaterial().GetDrawLayer(), v::Material().GetDrawLayer());
  EXPECT_EQ(Material("emptyShader")->GetMaterial().GetTechnique(), nullptr);
  EXPECT_EQ(Material("emptyShader")->GetMaterial().GetDrawLayer(), v::Material().GetDrawLayer());
}

TEST_F(RenderRecordsTest, TexturesKeepTheirSlotsForPlaceholdersAndFailures) {
  PassRecord textured;
  // Three names for a pass with two slots: a placeholder, a file that is not in the folder, and
  // one name too many.
  textured.textures = {"<Diffuse>", "missing.pvr", "extra.pvr"};
  PassRecord none;
  none.textures = {"- None -", "unused"};
  FolderWriter top("Top");
  top.AddEntity("renderpass", render_test::WritePass("textured", textured))
      .AddEntity("renderpass", render_test::WritePass("none", none))
      .AddEntity("material", render_test::WriteMaterial("m", {"two.xml", {"textured", "none", "textured"}, {}}));
  ASSERT_TRUE(Load(top));
  MaterialEntity* m = Material("m");
  ASSERT_EQ(m->GetMaterial().GetPassCount(), 2u);
  ASSERT_EQ(m->GetMaterial().GetPass(0).samplerCount, 2u);
  // What the slots held before: each keeps it.
  auto kept = std::make_shared<v::testing::NamedTexture>(kovo::String("kept"));
  // The same marker texture goes into every binding after the level has loaded, so that a slot
  // which LoadPasses overwrites or clears shows up as a pointer other than kept.
  for (size_t i = 0; i < m->GetMaterial().GetBindingCount(); ++i) m->GetMaterial().GetBinding(i).texture = kept;

  m->LoadPasses();
  EXPECT_TRUE(m->ArePassesLoaded());
  const std::vector<kovo::String> firstNames = m->GetPassSlotNames(0);
  ASSERT_EQ(firstNames.size(), 2u) << "only as many names as the pass has slots";
  EXPECT_EQ(firstNames[0], kovo::String("<Diffuse>"));
  EXPECT_EQ(firstNames[1], kovo::String("missing.pvr"));
  ASSERT_EQ(m->GetPassSlotNames(1).size(), 2u);
  // Index 2 is past the technique's last pass; asking for it gives an empty list, not a failure.
  EXPECT_TRUE(m->GetPassSlotNames(2).empty()) << "a third entry the technique has no pass for";
  for (size_t i = 0; i < m->GetMaterial().GetBindingCount(); ++i) {
    EXPECT_EQ(m->GetMaterial().GetBinding(i).texture, kept) << "binding " << i;
  }
  // A second call loads again and gives the same lists.
  m->LoadPasses();
  // Equal lists show that a repeated call replaces the names instead of adding to them.
  EXPECT_EQ(m->GetPassSlotNames(0), firstNames);
}

TEST(RenderPassRecordTest, PlaceholderNames) {
  for (const char* name : {"- None -", "unused", "<Ambient>", "<Diffuse>", "<Bump>", "<SpecularCol>", "<SpecularLvl>",
                           "<Glossiness>", "<SelfIllum>", "<Opacity>", "<FilterCol>", "<Reflection>", "<Refraction>",
                           "<Displacement>"}) {
    EXPECT_TRUE(RenderPassRecord::IsPlaceholderTexture(kovo::String(name))) << name;
  }
  // The whole name has to match as written: "<diffuse >", with its small letter and extra space,
  // and "None" without its dashes are not placeholders.
  for (const char* name : {"diffuse.pvr", "<diffuse >", "", "None"}) {
    EXPECT_FALSE(RenderPassRecord::IsPlaceholderTexture(kovo::String(name))) << name;
  }
}

// Trail definitions ------------------------------------------------------------------------------

TEST(TrailDefColour, ChannelsClampedBeforeTheyArePacked) {
  // NaN fails every ordered comparison, so a clamp built on comparisons can let it through, and
  // converting it or an infinity to an integer is undefined in C++.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* why;
    std::array<float, 4> rgba;
    uint32_t packed;
  };
  // Alpha is in the top byte, then red, green and blue: 255, 128, 0, 255 packs to FF FF 80 00.
  // Without the clamp, a red of 300 (0x12C) shifted into place would put a stray bit into alpha,
  // and 1e20 is out of range for a 32-bit integer.
  const Case cases[] = {
      {"orange", {255, 128, 0, 255}, 0xFFFF8000u},
      {"fractions truncate", {10.9f, 20.5f, 30.1f, 40.99f}, 0x280A141Eu},
      {"above 255 stays in its channel", {300, 0, 0, 255}, 0xFFFF0000u},
      {"below 0 stays in its channel", {0, -5, 0, 255}, 0xFF000000u},
      {"far beyond the integer range", {1e20f, -1e20f, 0, 255}, 0xFFFF0000u},
      {"not a number is 0", {nan, 255, 0, 255}, 0xFF00FF00u},
      {"infinities clamp", {inf, -inf, 0, inf}, 0xFFFF0000u},
  };
  for (const Case& c : cases) EXPECT_EQ(TrailDef::PackColour(c.rgba), c.packed) << c.why;
}

class TrailDefTest : public RenderRecordsTest {};

TEST_F(TrailDefTest, RecordsGiveTheFieldsWithTheirDefaults) {
  TrailRecord full;
  full.colour1 = std::vector<float>{255, 128, 0, 255};
  full.colour2 = std::vector<float>{0, 0, 255, 128};
  full.startFadeLength = 3.5f;
  full.lengthReductionSpeed = 2.0f;
  full.redFade = 0.1f;
  full.greenFade = 0.2f;
  full.blueFade = 0.3f;
  full.alphaFade = 0.4f;
  full.textureLoop = true;
  full.loopLength = 6.0f;
  full.widthMultiplier = 0.75f;
  full.enableForce = true;
  full.forceSpeed = 1.5f;
  full.twistSpeed = 2.5f;
  full.spreadSpeed = 3.5f;
  full.material = "mat";
  TrailRecord loopOff;
  // This record gives a loop length but turns looping off. Of the other two, one names an entity
  // that is not a material and one names an entity that does not exist.
  loopOff.loopLength = 6.0f;
  loopOff.textureLoop = false;
  TrailRecord badMaterial;
  badMaterial.material = "notAMaterial";
  TrailRecord missingMaterial;
  missingMaterial.material = "nowhere";

  FolderWriter top("Top");
  PassRecord additive;
  additive.blending = "Additive";
  top.AddEntity("renderpass", render_test::WritePass("add", additive))
      .AddEntity("material", render_test::WriteMaterial("mat", {"two.xml", {"add"}, {}}))
      .AddEntity("marker", level_test::EntityWriter("notAMaterial").Param(level_test::ParamWriter().Str("x")))
      .AddEntity("TrailDef", render_test::WriteTrail("full", full))
      .AddEntity("TrailDef", render_test::WriteTrail("loopOff", loopOff))
      .AddEntity("TrailDef", render_test::WriteTrail("badMaterial", badMaterial))
      .AddEntity("TrailDef", render_test::WriteTrail("missingMaterial", missingMaterial));
  ASSERT_TRUE(Load(top));

  const TrailDef::Values& f = records_.FindAs<TrailDef>("full")->GetValues();
  EXPECT_EQ(f.colour1, 0xFFFF8000u);
  EXPECT_EQ(f.colour2, 0x800000FFu);
  EXPECT_FLOAT_EQ(f.secondFadeLength, 3.5f) << "one value fills both fade lengths";
  EXPECT_FLOAT_EQ(f.startFadeLength, 3.5f);
  EXPECT_FLOAT_EQ(f.lengthReductionSpeed, 2.0f);
  EXPECT_FLOAT_EQ(f.redFadeSpeed, 0.1f);
  EXPECT_FLOAT_EQ(f.greenFadeSpeed, 0.2f);
  EXPECT_FLOAT_EQ(f.blueFadeSpeed, 0.3f);
  EXPECT_FLOAT_EQ(f.alphaFadeSpeed, 0.4f);
  EXPECT_TRUE(f.textureLoop);
  EXPECT_FLOAT_EQ(f.loopLength, 6.0f);
  EXPECT_FLOAT_EQ(f.widthMultiplier, 0.75f);
  EXPECT_TRUE(f.forceEnabled);
  EXPECT_FLOAT_EQ(f.forceSpeed, 1.5f);
  EXPECT_FLOAT_EQ(f.twistSpeed, 2.5f);
  EXPECT_FLOAT_EQ(f.spreadSpeed, 3.5f);
  ASSERT_EQ(f.material.GetPassCount(), 2u) << "the material record's material, copied at Start";
  // Blending in pass 0 comes from the pass record, not from two.xml, so finding it in the copy
  // means that the record had been applied before the trail definition copied the material.
  EXPECT_TRUE(f.material.GetPass(0).renderState.Has(v::RenderState::kBlending));
  EXPECT_TRUE(records_.FindAs<MaterialEntity>("mat")->ArePassesLoaded()) << "its passes were loaded first";

  // A record class without the parameters keeps every default.
  RecordFixture bare;
  // The class is declared with no parameters, so nothing can be read from the record and what
  // comes back are the defaults. bare is a second fixture with its own level; records_ keeps the
  // first one for the last three checks.
  bare.library.AddClass("TrailDef", 0, {});
  FolderWriter bareTop("Top");
  bareTop.AddEntity("TrailDef", level_test::EntityWriter("defaults"));
  ASSERT_TRUE(bare.Load(bareTop));
  const TrailDef::Values& d = bare.FindAs<TrailDef>("defaults")->GetValues();
  EXPECT_EQ(d.colour1, 0xFFFFFFFFu);
  EXPECT_EQ(d.colour2, 0xFFFFFFFFu);
  for (float speed : {d.redFadeSpeed, d.greenFadeSpeed, d.blueFadeSpeed, d.alphaFadeSpeed, d.lengthReductionSpeed}) {
    EXPECT_FLOAT_EQ(speed, 1.0f);
  }
  EXPECT_FLOAT_EQ(d.widthMultiplier, 0.0f);
  EXPECT_FALSE(d.forceEnabled);
  EXPECT_EQ(d.material.GetPassCount(), 0u);

  EXPECT_FLOAT_EQ(records_.FindAs<TrailDef>("loopOff")->GetValues().loopLength, 0.0f) << "read only while looping";
  // An entity of the wrong class is treated the same as a missing one: the definition's material
  // stays empty, and the level still loads.
  EXPECT_EQ(records_.FindAs<TrailDef>("badMaterial")->GetValues().material.GetTechnique(), nullptr);
  EXPECT_EQ(records_.FindAs<TrailDef>("missingMaterial")->GetValues().material.GetTechnique(), nullptr);
}

// The force direction is the up axis turned by the inverse of the entity's rotation; glm's
// quaternion of the same rotation is the conjugate of ours (ours turns v into conj(q) v q).
TEST_F(TrailDefTest, TheForceDirectionAgainstGlm) {
  // No rotation, a quarter turn about z, another angle about x, and a normalised quaternion with
  // all four components non-zero, which a wrong sign in one component would upset.
  const Quaternion rotations[] = {
      Quaternion(0, 0, 0, 1),
      Quaternion::FromAxisAngle(Vec3(0, 0, 1), kovo::math::kHalfPi),
      Quaternion::FromAxisAngle(Vec3(1, 0, 0), 0.7f),
      Quaternion::Normalized(Quaternion(0.3f, -0.5f, 0.2f, 0.8f)),
  };
  FolderWriter top("Top");
  for (size_t i = 0; i < std::size(rotations); ++i) {
    top.AddEntity("TrailDef", render_test::WriteTrail(("t" + std::to_string(i)).c_str(), {}).Rotation(rotations[i]));
  }
  ASSERT_TRUE(Load(top));
  for (size_t i = 0; i < std::size(rotations); ++i) {
    const Quaternion& q = rotations[i];
    // glm takes w first, while the engine's constructor takes it last, as the identity (0, 0, 0,
    // 1) shows. Negating x, y and z gives the conjugate, which makes glm's q v conj(q) the same
    // turn as the engine's.
    const glm::quat rotation(q.w, -q.x, -q.y, -q.z);
    const glm::vec3 expected = glm::inverse(rotation) * glm::vec3(0, 1, 0);
    const Vec3 direction = records_.FindAs<TrailDef>(("t" + std::to_string(i)).c_str())->GetValues().forceDirection;
    EXPECT_NEAR(direction.x, expected.x, 1e-5f) << i;
    EXPECT_NEAR(direction.y, expected.y, 1e-5f) << i;
    EXPECT_NEAR(direction.z, expected.z, 1e-5f) << i;
  }
  // A quarter turn about z moves the up axis onto x by the engine's rule.
  const Vec3 quarter = records_.FindAs<TrailDef>("t1")->GetValues().forceDirection;
  const Vec3 turned = Quaternion::Rotate(Quaternion::Inverse(rotations[1]), Vec3(0, 1, 0));
  // The sign is checked against the engine's own Rotate; the next line takes the absolute value
  // and checks only that the axis ends up along x.
  EXPECT_NEAR(quarter.x, turned.x, 1e-6f);
  EXPECT_NEAR(std::fabs(quarter.x), 1.0f, 1e-5f);
}

// The trail parameters take the definition's values position for position.
TEST_F(TrailDefTest, TrailParametersTakeTheBlockInOrder) {
  // The numbers given below all differ, so two fields swapped on the way into TrailParams would
  // show as a mismatch.
  TrailRecord t;
  t.colour1 = std::vector<float>{1, 2, 3, 4};
  t.colour2 = std::vector<float>{5, 6, 7, 8};
  t.redFade = 0.1f;
  t.greenFade = 0.2f;
  t.blueFade = 0.3f;
  t.alphaFade = 0.4f;
  t.lengthReductionSpeed = 0.5f;
  t.startFadeLength = 2.0f;
  t.widthMultiplier = 0.6f;
  t.textureLoop = true;
  t.loopLength = 9.0f;
  t.enableForce = true;
  t.forceSpeed = 1.1f;
  t.twistSpeed = 1.2f;
  t.spreadSpeed = 1.3f;
  FolderWriter top("Top");
  top.AddEntity("TrailDef", render_test::WriteTrail("t", t));
  ASSERT_TRUE(Load(top));
  const kovo::TrailMgr::TrailParams p = records_.FindAs<TrailDef>("t")->ToTrailParams();
  EXPECT_EQ(p.colourA, 0x04010203u);
  EXPECT_EQ(p.colourB, 0x08050607u);
  EXPECT_FLOAT_EQ(p.fadeRed, 0.1f);
  EXPECT_FLOAT_EQ(p.fadeGreen, 0.2f);
  EXPECT_FLOAT_EQ(p.fadeBlue, 0.3f);
  EXPECT_FLOAT_EQ(p.fadeAlpha, 0.4f);
  // The two types name the same value differently: lengthReductionSpeed arrives here as
  // retractSpeed, and further down widthMultiplier arrives as edgeFactor, textureLoop as
  // fixedTextureLength and enableForce as twist.
  EXPECT_FLOAT_EQ(p.retractSpeed, 0.5f);
  EXPECT_EQ(p.expandTime, 0u) << "the reserved zeros: full width at once";
  EXPECT_EQ(p.shrinkTime, 0u) << "and never narrowed";
  // The reserved words are integers that carry the bits of a float. A start fade length of 2.0
  // must arrive as 0x40000000; a numeric conversion would give 2 and fail. Both words hold it
  // because one record value fills both fade lengths.
  EXPECT_EQ(p.reserved[0], std::bit_cast<uint32_t>(2.0f));
  EXPECT_EQ(p.reserved[1], std::bit_cast<uint32_t>(2.0f));
  EXPECT_FLOAT_EQ(p.edgeFactor, 0.6f);
  EXPECT_EQ(p.layer, 0);
  EXPECT_TRUE(p.fixedTextureLength);
  EXPECT_FLOAT_EQ(p.textureLength, 9.0f);
  EXPECT_TRUE(p.twist);
  EXPECT_FLOAT_EQ(p.driftSpeed, 1.1f);
  EXPECT_FLOAT_EQ(p.spinRate, 1.2f);
  EXPECT_FLOAT_EQ(p.wideningRate, 1.3f);
  // The entity was given no rotation, so the force direction is the plain up axis.
  EXPECT_FLOAT_EQ(p.axis.y, 1.0f);
}

}  // namespace

namespace {

// A trail started with a definition's parameters draws through the trail manager with the
// definition's colours.
TEST_F(TrailDefTest, ATrailWithTheDefinitionIsDrawn) {
  TrailRecord t;
  t.colour1 = std::vector<float>{255, 128, 0, 255};
  t.colour2 = std::vector<float>{0, 0, 255, 255};
  t.widthMultiplier = 1.0f;
  // A speed of 0 keeps the trail from shortening during the updates below.
  t.lengthReductionSpeed = 0.0f;
  t.material = "mat";
  FolderWriter top("Top");
  top.AddEntity("renderpass", render_test::WritePass("plain", {}))
      .AddEntity("material", render_test::WriteMaterial("mat", {"two.xml", {"plain"}, {}}))
      .AddEntity("TrailDef", render_test::WriteTrail("t", t));
  ASSERT_TRUE(Load(top));
  kovo::TrailMgr trails;
  kovo::TrailMgr::Trail* trail = trails.AllocTrail();
  ASSERT_NE(trail, nullptr);
  trail->SetParams(records_.FindAs<TrailDef>("t")->ToTrailParams());
  // Each update gives the trail's two edge points: five steps along x from 0 to 4, with the first
  // edge at y 0 and the second at y 1. The strip is thus 4 long and 1 wide in the plane z = 0.
  for (int i = 0; i < 5; ++i) trail->Update(Vec3(static_cast<float>(i), 0, 0), Vec3(static_cast<float>(i), 1, 0));
  Vec3 boxMin, boxMax;
  ASSERT_TRUE(trails.BuildVertices(*trail, &boxMin, &boxMax));
  ASSERT_FALSE(trails.GetVertices().empty());
  bool first = false, second = false;
  for (const v::PainterVertex& vertex : trails.GetVertices()) {
    // The mask drops alpha, which has a fade speed of its own, and compares red, green and blue:
    // colour1 is FF8000 and colour2 is 0000FF. One vertex of each is enough, as |= keeps a match
    // once found.
    first |= (vertex.colour & 0x00FFFFFFu) == 0xFF8000u;
    second |= (vertex.colour & 0x00FFFFFFu) == 0x0000FFu;
  }
  EXPECT_TRUE(first) << "the first edge in the first colour";
  EXPECT_TRUE(second) << "the second edge in the second colour";
  EXPECT_FLOAT_EQ(boxMax.y, 1.0f) << "full width with a width multiplier of 1";
  EXPECT_EQ(trail->GetParams().material.GetPassCount(), 2u);
  // Above the trail, turned a quarter about x to look straight down at it.
  kovo::scene::Camera camera;
  // x 2 and y 0.5 are the middle of the strip, and z 10 puts the camera above it.
  camera.SetPosition({2, 0.5f, 10});
  // A quaternion holds half the angle: half of a quarter turn is 45 degrees, whose sine and cosine
  // are both about 0.7071.
  camera.SetRotation(kovo::math::Quaternion(-0.70710677f, 0, 0, 0.70710677f));
  camera.Update();
  // Asserted before drawing because a camera turned elsewhere could miss the trail, and the draw
  // count below would then say little.
  ASSERT_NEAR(camera.GetForward().z, -1.0f, 1e-6f) << "looking down";
  trails.Draw(&camera);
  // One draw call is expected for the trail, though its material has two passes.
  EXPECT_EQ(trails.GetDrawCalls(), 1u);
}

}  // namespace
