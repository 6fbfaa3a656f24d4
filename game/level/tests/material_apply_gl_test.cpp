// Material records applied to model materials on Mesa, with techniques, textures and models made
// by the test: the receive-shadow switch, the local-light flag, texture bindings by slot name, and
// the road sampler set-up of decorations.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/tests/image_fixtures.h"
#include "engine/video/texture_loader.h"
#include "game/level/deco.h"
#include "game/level/level_settings.h"
#include "game/level/material_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

namespace v = kovo::video;
namespace scene_test = kovo::scene::test;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using render_test::MaterialRecord;
using render_test::PassRecord;
namespace element = orlet::test::element;

// Size given to the offscreen window. The tests read material state and no pixels, so a tiny one
// is enough.
constexpr int kSize = 8;

// A uniform of a technique: its GLSL type, name and default text.
struct Uniform {
  // The value is pasted as it stands into the default attribute, with commas between components:
  // "0,0,0" for a vec3.
  std::string type, name, value;
};

// A technique of passCount passes with the given uniforms (the last pass also lastPassUniforms) and
// samplers. The fragment shader reads every one of them: the driver binds only active inputs.
std::string Technique(int passCount, const std::vector<Uniform>& uniforms, const std::vector<std::string>& samplers,
                      const std::vector<Uniform>& lastPassUniforms = {}) {
  // Builds the XML pass by pass. Each input is written twice, once as a var element that the
  // technique reader sees and once as a GLSL declaration, and both must carry the same name.
  std::string text = "<technique>";
  for (int pass = 0; pass < passCount; ++pass) {
    std::vector<Uniform> passUniforms = uniforms;
    // With one pass the last is also the first, so lastPassUniforms would land in pass 0. A test
    // that needs a uniform missing from the first pass has to ask for at least two.
    if (pass == passCount - 1) {
      passUniforms.insert(passUniforms.end(), lastPassUniforms.begin(), lastPassUniforms.end());
    }
    std::string declared, declarations, sum = "vec4 c = vec4(0.0);";
    for (const Uniform& u : passUniforms) {
      declared += "<var name=\"" + u.name + "\" type=\"" + u.type + "\" default=\"" + u.value + "\"/>";
      declarations += "uniform " + u.type + " " + u.name + ";";
      // GLSL ES has no implicit int to float conversion, hence float(). The vec3() constructor
      // takes a vec3 as it is and drops the fourth component of a vec4, so one form serves both
      // types.
      sum += u.type == "int" ? " c.x += float(" + u.name + ");" : " c.xyz += vec3(" + u.name + ");";
    }
    std::string samplerList;
    // The list keeps the caller's order. The tests count on it: they expect binding j to belong to
    // samplers[j].
    for (const std::string& name : samplers) {
      samplerList += "<var name=\"" + name + "\"/>";
      declarations += "uniform sampler2D " + name + ";";
      sum += " c += texture2D(" + name + ", vec2(0.5));";
    }
    // CDATA lets the shader text stand in the XML without escaping. The fragment shader needs the
    // precision line because GLSL ES gives floats no default precision there.
    text += "<pass name=\"p" + std::to_string(pass) + "\"><uniforms>" + declared +
            "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
            "<samplers>" + samplerList + "</samplers>"
            "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
            "<fshader><![CDATA[precision mediump float; " + declarations + " void main() { " + sum +
            " gl_FragColor = c; }]]></fshader></shader></pass>";
  }
  return text + "</technique>";
}

// Numbered names from 0: ("s_tex", 2) gives s_tex0 and s_tex1.
std::vector<std::string> Samplers(const char* stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i));
  return names;
}

// A 4 x 4 RGBA texture file.
std::vector<uint8_t> TextureFile() {
  // The PVR version 3 pixel format of uncompressed data: the channel letters fill the low 32 bits
  // from the lowest byte up, and the high 32 bits hold the bit count of each channel, 8 for all
  // four. The cast makes the shift of 'a' a 64-bit one.
  const uint64_t rgba8888 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  // 4 x 4 pixels of 4 bytes each make the 64 bytes of data.
  return v::testing::MakePvr3(rgba8888, 4, 4, 1, 1, std::vector<uint8_t>(64, 0x80));
}

// A model file of one mesh whose sub-meshes use the named materials with their texture names.
std::vector<uint8_t> ModelFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& materials) {
  // One sub-mesh per pair, in the given order. The tests index the model's materials by that
  // order: in three.pig, a is 0, b is 1 and c is 2.
  std::vector<scene_test::SubMeshDesc> subs;
  for (const auto& [name, textures] : materials) {
    scene_test::SubMeshDesc sub;
    sub.material = name;
    sub.textures = textures;
    subs.push_back(sub);
  }
  scene_test::ModelDesc desc = scene_test::OneMeshModel(subs);
  return scene_test::WriteModelFile(desc).bytes;
}

// Like Samplers, with the file ending added: ("t", 2) gives t0.pvr and t1.pvr. The same call names
// the files in the folder and the textures in the model files, which keeps the two in step.
std::vector<std::string> Names(const char* stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i) + ".pvr");
  return names;
}

// Gives each test a driver on an offscreen window and a mounted folder of techniques, textures and
// models. A test loads material records into records_, creates a model by file name, applies the
// records to it through a GameEntity or a Deco, and then reads the techniques, parameters and
// bindings the model ended up with.
class MaterialApplyGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    // These settings outlive a test and one test changes the anisotropy, so they are reset here
    // and again in TearDown.
    GetFallbackLevelSettings() = PerformanceSettings();
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(kSize);
    v::SetCurrentWindow(window_.get());
    ASSERT_TRUE(driver_->Init(window_.get()));
    v::TextureLoader::GetInstance();  // made at start-up in the game
    // The default 7 differs from the 1 and 0 that the shadow switch writes, so an untouched
    // parameter can be told from a written one.
    const std::vector<Uniform> shadows = {{"int", "ReceiveShadows", "7"}};
    const std::vector<Uniform> light = {{"vec3", "_inLocalLightPos", "0,0,0"}};
    const std::vector<Uniform> tint = {{"vec4", "u_tint", "0,0,0,0"}};
    folder_.Write("shadowed.xml", Technique(2, shadows, Samplers("s_tex", 2)));
    folder_.Write("lit.xml", Technique(1, light, {}));
    // Both passes have the tint, but the light position is in pass 1 alone. This is the technique
    // for the case where the first pass lacks it.
    folder_.Write("lit_later_pass.xml", Technique(2, tint, {}, light));
    // Fourteen samplers, one for each of t0 to t13 and one more than the thirteen slot names the
    // binding test supplies, so the last binding has no slot name at all.
    folder_.Write("slots.xml", Technique(1, tint, Samplers("s_tex", 14)));
    // Five samplers that the road set-up changes, and s_other, which it must leave as it was.
    const std::vector<std::string> road = {"samplerDiffuseMap", "AsphaltClean", "AsphaltCracks",
                                           "AsphaltSand",       "asphaltMap",   "s_other"};
    folder_.Write("staticlm_asphalt_simple.xml", Technique(1, tint, road));
    // Same contents as the road technique under another name, so a difference in the outcome can
    // come only from which technique it is.
    folder_.Write("plain_ground.xml", Technique(1, tint, road));
    for (const std::string& name : Names("t", 14)) folder_.Write(name, TextureFile());
    // The folder holds lower-case names; the model file names them in its own spelling.
    for (const char* name : {"road_atlas.pvr", "clean.pvr", "cracks_atlas.pvr", "sand.pvr", "map.pvr", "other.pvr"}) {
      folder_.Write(name, TextureFile());
    }
    folder_.Write("one.pig", ModelFile({{"a", Names("t", 14)}}));
    folder_.Write("two_names.pig", ModelFile({{"a", Names("t", 2)}}));
    folder_.Write("three.pig", ModelFile({{"a", Names("t", 1)}, {"b", Names("t", 1)}, {"c", Names("t", 1)}}));
    // The textures stand in the order of the road samplers: road_ATLAS.pvr goes to
    // samplerDiffuseMap, Cracks_Atlas.pvr to AsphaltCracks and other.pvr to s_other. The mixed
    // case tests both the file lookup and the search for "atlas" in the name.
    folder_.Write("road.pig", ModelFile({{"asphalt", {"road_ATLAS.pvr", "clean.pvr", "Cracks_Atlas.pvr", "sand.pvr",
                                                      "map.pvr", "other.pvr"}}}));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    AddClasses(records_);
  }
  // Static and given its target, because the decoration test fills a new RecordFixture for each
  // case. The field order of the deco class is the order in which its entities must write their
  // parameters.
  static void AddClasses(RecordFixture& records) {
    render_test::RenderClasses(records.library);
    records.library.AddClass("deco", 0,
                             {{"Model", orlet::test::kTString},
                              {"UseMultiMaterials", orlet::test::kTInt8},
                              {"Materials", orlet::test::kTPath}});
  }
  // The order matters: models go back to their manager and the records are unloaded before the
  // managers are destroyed, and the managers go while the window and driver still exist, so that
  // what they free can still reach GL.
  void TearDown() override {
    for (kovo::scene::Model* model : models_) kovo::scene::ModelMgr::GetInstance().Release(model);
    records_.database.UnloadLevel();
    GetFallbackLevelSettings() = PerformanceSettings();
    kovo::scene::ModelMgr::Destroy();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
  }

  // Notes the model for release in TearDown, so callers never release it themselves. A failed
  // creation is reported here and still returns null, which is why the tests assert on the result
  // before using it.
  kovo::scene::Model* Model(const char* name) {
    kovo::scene::Model* model = kovo::scene::ModelMgr::GetInstance().Create(name);
    EXPECT_NE(model, nullptr) << name;
    if (model != nullptr) models_.push_back(model);
    return model;
  }
  // Looks in the fixture's own records, so a test must load them first.
  MaterialEntity* Material(const char* name) { return records_.FindAs<MaterialEntity>(name); }
  static int32_t IntParameter(const v::Material& material, uint32_t pass, const char* name) {
    const int32_t index = material.FindParameter(pass, name);
    // A missing parameter gives -1000, which no case expects, so it fails the comparison instead
    // of passing for a 0.
    if (index < 0) return -1000;
    int32_t value = 0;
    // The parameter data is raw bytes, so the integer is copied out of it rather than read through
    // a cast pointer.
    std::memcpy(&value, material.GetParameterData(pass, index), sizeof(value));
    return value;
  }
  // A binding without a texture gives the empty string, which the expected lists write as "".
  static std::string TextureName(const v::Material& material, size_t binding) {
    const v::TexturePtr& texture = material.GetBinding(binding).texture;
    return texture != nullptr ? texture->GetName().ToStdString() : std::string();
  }

  // Members are destroyed from the last to the first: the records go before the mount and the
  // folder, and the level and application, which entities may still ask for, go last.
  level_test::TestApplication app_;
  level_test::TestLevel level_;
  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  RecordFixture records_;
  std::vector<kovo::scene::Model*> models_;
};

// Runs each mode on a technique of two passes and reads both, so a switch that wrote to the first
// pass alone would fail.
TEST_F(MaterialApplyGLTest, TheReceiveShadowModeSetsEveryPass) {
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("shadowed", MaterialRecord{"shadowed.xml", {}, {}}));
  ASSERT_TRUE(records_.Load(top));
  ASSERT_EQ(Material("shadowed")->GetMaterial().GetPassCount(), 2u);
  struct Case {
    const char* why;
    int32_t mode;
    int32_t expected;
  };
  const Case cases[] = {
      {"0 leaves the technique's value", 0, 7},
      {"1 receives", 1, 1},
      {"2 does not", 2, 0},
      {"any other value does not", -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::scene::Model* model = Model("one.pig");
    ASSERT_NE(model, nullptr);
    GameEntity entity(nullptr);
    entity.SetReceiveShadows(c.mode);
    // A single pair goes to all the model's materials whatever its name, so the name can stay
    // empty.
    entity.ApplyMaterials(model, {{kovo::String(), Material("shadowed")}});
    const v::Material& applied = model->GetMaterial(0);
    // Without this a failed apply would show up as a puzzling parameter value, read from the
    // technique the model came with.
    ASSERT_EQ(applied.GetTechnique(), Material("shadowed")->GetMaterial().GetTechnique());
    EXPECT_EQ(IntParameter(applied, 0, "ReceiveShadows"), c.expected);
    EXPECT_EQ(IntParameter(applied, 1, "ReceiveShadows"), c.expected);
    // The mode must be written to the model's copy. If it reached the record, one entity's setting
    // would leak into the next one that uses the same material.
    EXPECT_EQ(IntParameter(Material("shadowed")->GetMaterial(), 0, "ReceiveShadows"), 7) << "the record is unchanged";
  }
}

TEST_F(MaterialApplyGLTest, PairsGoToTheirMaterials) {
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("shadowed", MaterialRecord{"shadowed.xml", {}, {}}))
      .AddEntity("material", render_test::WriteMaterial("lit", MaterialRecord{"lit.xml", {}, {}}));
  ASSERT_TRUE(records_.Load(top));
  const v::RenderTechnique* shadowed = Material("shadowed")->GetMaterial().GetTechnique();
  const v::RenderTechnique* lit = Material("lit")->GetMaterial().GetTechnique();
  // Null stands for "unchanged" in the expected lists; the loop below replaces it with the
  // technique the model had before the call.
  const v::RenderTechnique* none = nullptr;  // the model's own technique
  struct Case {
    const char* why;
    const char* model;
    MaterialList list;
    std::vector<const v::RenderTechnique*> expected;  // nullptr: the model's own
  };
  // The number of pairs decides how they are used. One pair covers the whole model, so even the
  // name "nothing" gives lit three times. From two pairs on the names count: c to lit and a to
  // shadowed gives shadowed, unchanged, lit for a, b and c, whatever the order of the pairs.
  const Case cases[] = {
      {"no pair changes nothing", "three.pig", {}, {none, none, none}},
      {"one pair goes to every material, its name unused", "three.pig",
       {{kovo::String("nothing"), Material("lit")}}, {lit, lit, lit}},
      {"two pairs by their names", "three.pig",
       {{kovo::String("c"), Material("lit")}, {kovo::String("a"), Material("shadowed")}}, {shadowed, none, lit}},
      {"two pairs on one material: only the first is used", "one.pig",
       {{kovo::String("a"), Material("lit")}, {kovo::String("a"), Material("shadowed")}}, {lit}},
      {"an unknown name and a null record do nothing", "three.pig",
       {{kovo::String("zzz"), Material("lit")}, {kovo::String("b"), nullptr}, {kovo::String("c"), Material("lit")}},
       {none, none, lit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::scene::Model* model = Model(c.model);
    ASSERT_NE(model, nullptr);
    std::vector<const v::RenderTechnique*> own;
    // Has to be read before ApplyMaterials, which replaces the techniques.
    for (size_t i = 0; i < model->GetMaterialCount(); ++i) own.push_back(model->GetMaterial(i).GetTechnique());
    GameEntity entity(nullptr);
    entity.ApplyMaterials(model, c.list);
    ASSERT_EQ(model->GetMaterialCount(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(model->GetMaterial(i).GetTechnique(), c.expected[i] != nullptr ? c.expected[i] : own[i])
          << "material " << i;
    }
  }
}

TEST_F(MaterialApplyGLTest, TheLocalLightFlagLooksThroughEveryMaterialsFirstPass) {
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("plain", MaterialRecord{"shadowed.xml", {}, {}}))
      .AddEntity("material", render_test::WriteMaterial("lit", MaterialRecord{"lit.xml", {}, {}}))
      .AddEntity("material", render_test::WriteMaterial("litLater", MaterialRecord{"lit_later_pass.xml", {}, {}}));
  ASSERT_TRUE(records_.Load(top));
  struct Case {
    const char* why;
    std::vector<const char*> materials;  // for a, b and c
    bool expected;
  };
  // The flag is about the whole entity: one material with the light parameter in its first pass is
  // enough, wherever it stands in the list. litLater has the parameter in pass 1 only and so does
  // not count.
  const Case cases[] = {
      {"no material has it", {"plain", "plain", "plain"}, false},
      {"only the last of three has it", {"plain", "plain", "lit"}, true},
      {"only the first has it", {"lit", "plain", "plain"}, true},
      {"only in a later pass", {"plain", "litLater", "plain"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::scene::Model* model = Model("three.pig");
    ASSERT_NE(model, nullptr);
    MaterialList list;
    const char* names[] = {"a", "b", "c"};
    // Three pairs, so they are matched by name and a, b and c each get their own material.
    for (size_t i = 0; i < 3; ++i) list.emplace_back(kovo::String(names[i]), Material(c.materials[i]));
    GameEntity entity(nullptr);
    entity.ApplyMaterials(model, list);
    EXPECT_EQ(entity.HasLocalLight(), c.expected);
  }
  // Once set, the flag stays when later materials lack the parameter.
  kovo::scene::Model* model = Model("three.pig");
  ASSERT_NE(model, nullptr);
  GameEntity entity(nullptr);
  entity.ApplyMaterials(model, {{kovo::String(), Material("lit")}});
  // The single pair replaces lit on a, b and c alike, so a flag worked out afresh from the current
  // materials would be false here.
  entity.ApplyMaterials(model, {{kovo::String(), Material("plain")}});
  EXPECT_TRUE(entity.HasLocalLight());
}

TEST_F(MaterialApplyGLTest, TexturesBindBySlotNameOrPosition) {
  // Binding j of the pass carries slot name j; the model file's material "a" names t0 .. t13.
  PassRecord named;
  // The names stand in the reverse of their slot numbers, from <DISPLACEMENT> at 11 down to
  // <diffuse> at 0. Binding j therefore expects texture 11 - j, and binding by position would give
  // a different texture for each of the twelve.
  named.textures = {"<DISPLACEMENT>", "<refraction>", "<Reflection>", "<filtercol>", "<OPACITY>", "<SelfIllum>",
                    "<glossiness>", "<SpecularLvl>", "<specularcol>", "<BUMP>", "<Ambient>", "<diffuse>",
                    "<Unknown>"};
  FolderWriter top("Top");
  top.AddEntity("renderpass", render_test::WritePass("named", named))
      .AddEntity("material", render_test::WriteMaterial("byName", MaterialRecord{"slots.xml", {"named"}, {}}))
      .AddEntity("material", render_test::WriteMaterial("byPosition", MaterialRecord{"slots.xml", {}, {}}));
  ASSERT_TRUE(records_.Load(top));
  struct Case {
    const char* why;
    const char* model;
    const char* material;
    std::vector<std::string> expected;  // per binding, "" for none
  };
  // In the last case the model file has just t0 and t1. <BUMP> at binding 9 asks for number 2 and
  // gets nothing, <Ambient> at 10 gets t1 and <diffuse> at 11 gets t0; bindings 12 and 13 fall
  // back to their positions, which are past the end too.
  const Case cases[] = {
      {"the twelve names in mixed case, then an unknown one and a missing one at their positions", "one.pig",
       "byName",
       {"t11.pvr", "t10.pvr", "t9.pvr", "t8.pvr", "t7.pvr", "t6.pvr", "t5.pvr", "t4.pvr", "t3.pvr", "t2.pvr",
        "t1.pvr", "t0.pvr", "t12.pvr", "t13.pvr"}},
      {"without slot names each binding takes its position", "one.pig", "byPosition", Names("t", 14)},
      {"more bindings than the model file's names: only the names it has", "two_names.pig", "byPosition",
       {"t0.pvr", "t1.pvr", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"slot numbers past the model file's names bind nothing", "two_names.pig", "byName",
       {"", "", "", "", "", "", "", "", "", "", "t1.pvr", "t0.pvr", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::scene::Model* model = Model(c.model);
    ASSERT_NE(model, nullptr);
    GameEntity entity(nullptr);
    entity.ApplyMaterials(model, {{kovo::String(), Material(c.material)}});
    const v::Material& applied = model->GetMaterial(0);
    ASSERT_EQ(applied.GetBindingCount(), c.expected.size());
    for (size_t j = 0; j < c.expected.size(); ++j) EXPECT_EQ(TextureName(applied, j), c.expected[j]) << "binding " << j;
  }
}

// The samplers of the road techniques and their settings after the set-up.
struct SamplerSettings {
  // The tests fill this by position, so the order of the fields is part of the expected values.
  uint8_t anisotropy, maxLevel, filter, wrapS, wrapT;
  bool operator==(const SamplerSettings&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SamplerSettings& s) {
  // Lets a failed comparison print readable values. The int() casts are needed because a stream
  // writes a uint8_t as a character.
  return out << "anisotropy " << int(s.anisotropy) << " maxLevel " << int(s.maxLevel) << " filter " << int(s.filter)
             << " wrap " << int(s.wrapS) << "," << int(s.wrapT);
}

TEST_F(MaterialApplyGLTest, DecorationsSetUpTheRoadSamplers) {
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("road", MaterialRecord{"staticlm_asphalt_simple.xml", {}, {}}))
      .AddEntity("material", render_test::WriteMaterial("ground", MaterialRecord{"plain_ground.xml", {}, {}}));
  // Writes the parameters in the order AddClasses declares them: Model, UseMultiMaterials,
  // Materials. With 0 for the second, Materials is a single path instead of a list.
  auto deco = [](const char* name, const char* material) {
    return EntityWriter(name)
        .Param(ParamWriter().Str("road.pig"))
        .Param(ParamWriter().Int8(0))
        .Param(ParamWriter().Element(element::Path(material)));
  };
  top.AddEntity("deco", deco("onRoad", "road")).AddEntity("deco", deco("onGround", "ground"));
  // The settings of a sampler that the set-up has not touched.
  const SamplerSettings plain{0, 255, 1, 0, 0};
  const SamplerSettings road{4, DecoModel::kRoadMaxLevel, DecoModel::kRoadFilterValue, 0, 0};
  // Differs from road in the two wrap values alone, where 1 is clamping.
  const SamplerSettings atlas{4, DecoModel::kRoadMaxLevel, DecoModel::kRoadFilterValue, 1, 1};
  const char* samplers[] = {"samplerDiffuseMap", "AsphaltClean", "AsphaltCracks", "AsphaltSand", "asphaltMap",
                            "s_other"};
  struct Case {
    const char* why;
    int32_t anisotropy;
    const char* deco;
    std::vector<SamplerSettings> expected;  // per sampler above
  };
  // The technique, the sampler's name and the texture's name all play a part. On the road
  // technique AsphaltCracks clamps because its texture is Cracks_Atlas.pvr, AsphaltSand with
  // sand.pvr keeps its wrapping, and s_other stays plain since its name is not one of the road
  // samplers.
  const Case cases[] = {
      {"anisotropy 3 rounds up to 4; textures named with atlas in any case clamp", 3, "onRoad",
       {atlas, road, atlas, road, road, plain}},
      {"anisotropy 1 changes nothing", 1, "onRoad", {plain, plain, plain, plain, plain, plain}},
      {"another technique is left alone", 3, "onGround", {plain, plain, plain, plain, plain, plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Set before the records load, since the test merely reads the decoration after that.
    GetFallbackLevelSettings().textureAnisotropy = c.anisotropy;
    // New records for each case, so that the decoration is built again under that case's
    // anisotropy.
    RecordFixture records;
    AddClasses(records);
    ASSERT_TRUE(records.Load(top));
    Deco* entity = records.FindAs<Deco>(c.deco);
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->GetModel(), nullptr);
    v::Material& material = entity->GetModel()->GetMaterialForWrite(0);
    // The texture keeps the model file's spelling although the file in the folder is lower-case,
    // so the search for "atlas" has to ignore case.
    EXPECT_EQ(TextureName(material, 0), "road_ATLAS.pvr");
    for (size_t i = 0; i < std::size(samplers); ++i) {
      const v::SamplerBinding* binding = material.FindSampler(0, samplers[i]);
      ASSERT_NE(binding, nullptr) << samplers[i];
      const SamplerSettings got{binding->anisotropy, binding->maxLevel, binding->filter, binding->wrapS,
                                binding->wrapT};
      EXPECT_EQ(got, c.expected[i]) << samplers[i];
    }
    records.database.UnloadLevel();
  }
}

}  // namespace
