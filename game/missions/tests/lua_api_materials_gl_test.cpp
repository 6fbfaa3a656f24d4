// The scripts' material calls on Mesa, with techniques whose programs are built: a shader value set
// in every pass of a decoration's model, and material records swapped into its named slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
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
#include "engine/video/texture_loader.h"
#include "game/level/deco.h"
#include "game/level/level_settings.h"
#include "game/level/material_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"
#include "game/missions/lua_game_api.h"

namespace {

namespace v = kovo::video;
namespace scene_test = kovo::scene::test;
namespace element = orlet::test::element;
using Lines = std::vector<std::string>;

// A technique of passCount passes; every pass declares the float uniforms named, the first pass also
// firstPassOnly. The fragment shader reads each (the driver binds only active inputs).
std::string Technique(int passCount, const std::vector<std::string>& uniforms, const std::string& firstPassOnly = "") {
  // Technique(2, {"u_value"}, "u_first") gives pass p0 both uniforms and pass p1 u_value alone,
  // which is how a test gets a parameter that the last pass lacks.
  std::string text = "<technique>";
  for (int pass = 0; pass < passCount; ++pass) {
    std::vector<std::string> names = uniforms;
    if (pass == 0 && !firstPassOnly.empty()) names.push_back(firstPassOnly);
    std::string declared, declarations, sum = "vec4 c = vec4(0.0);";
    for (const std::string& name : names) {
      // The default of 0.5 is what an untouched parameter reads back as; the tests write other
      // values so that a write can be told from the default.
      declared += "<var name=\"" + name + "\" type=\"float\" default=\"0.5\"/>";
      declarations += "uniform float " + name + ";";
      sum += " c.x += " + name + ";";
    }
    text += "<pass name=\"p" + std::to_string(pass) + "\"><uniforms>" + declared +
            "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes><samplers></samplers>"
            "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
            "<fshader><![CDATA[precision mediump float; " + declarations + " void main() { " + sum +
            " gl_FragColor = c; }]]></fshader></shader></pass>";
  }
  return text + "</technique>";
}

// Builds a real driver, two technique files and a model with two material slots, then loads a
// decoration that wears the record "paint" in both. Scripts run through Run, and the helpers read
// the result back from the model.
class LuaMaterialsGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(8);
    v::SetCurrentWindow(window_.get());
    ASSERT_TRUE(driver_->Init(window_.get()));
    v::TextureLoader::GetInstance();
    folder_.Write("tinted.xml", Technique(2, {"u_value"}, "u_first"));
    folder_.Write("glossy.xml", Technique(1, {"u_value"}));
    // Two submeshes with different material names give the model two slots, body at index 0 and
    // glass at index 1; the tests use these indexes.
    scene_test::SubMeshDesc body;
    body.material = "body";
    scene_test::SubMeshDesc glass;
    glass.material = "glass";
    folder_.Write("hero.pig", scene_test::WriteModelFile(scene_test::OneMeshModel({body, glass})).bytes);
    // The folder must be mounted before the records are loaded, since the decoration and the
    // material records name their files without a path.
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());

    render_test::RenderClasses(records_.library);
    // The parameters have no names in the entity below, so its three Param calls must keep this
    // order: model, multi-material flag, materials.
    records_.library.AddClass("deco", 0,
                              {{"Model", orlet::test::kTString},
                               {"UseMultiMaterials", orlet::test::kTInt8},
                               {"Materials", orlet::test::kTPath}});
    level_test::FolderWriter top("Top");
    // The two records use files with different pass counts, two for paint and one for gloss, so a
    // slot's technique also decides which passes can be read.
    top.AddEntity("material", render_test::WriteMaterial("paint", render_test::MaterialRecord{"tinted.xml", {}, {}}))
        .AddEntity("material", render_test::WriteMaterial("gloss", render_test::MaterialRecord{"glossy.xml", {}, {}}))
        .AddEntity("deco", level_test::EntityWriter("hero")
                               .Param(orlet::test::ParamWriter().Str("hero.pig"))
                               .Param(orlet::test::ParamWriter().Int8(1))
                               .Param(orlet::test::ParamWriter()
                                          .Labelled("body", element::Path("paint"))
                                          .Labelled("glass", element::Path("paint"))));
    ASSERT_TRUE(records_.Load(top));
    vm_.SetDebugOutput([this](std::string_view line) { log_.emplace_back(line); });
    LuaGameApi::Register(&vm_);
    hero_ = records_.FindAs<Deco>("hero");
    ASSERT_NE(hero_, nullptr);
    ASSERT_NE(hero_->GetModel(), nullptr);
    ASSERT_EQ(hero_->GetModel()->GetMaterialCount(), 2u);
  }
  void TearDown() override {
    // Users go before what they use: the level's records, then the shared models, textures and
    // techniques, then the mount. The window and driver go last, because GL objects can be deleted
    // only while their context exists. hero_ must not be used after the first step.
    records_.database.UnloadLevel();
    kovo::scene::ModelMgr::Destroy();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
  }

  Lines Run(const std::string& chunk) {
    // Clearing first makes the answer hold this chunk's lines alone.
    log_.clear();
    EXPECT_TRUE(vm_.DoString(chunk.c_str())) << chunk;
    return log_;
  }
  // A float parameter of a pass of the model's material; NaN when the pass has none.
  float Value(size_t material, uint32_t pass, const char* name) const {
    // The index is looked up in the given pass, since passes of one technique can declare
    // different uniforms; an index from one pass says nothing about another.
    const v::Material& m = hero_->GetModel()->GetMaterial(material);
    const int32_t index = m.FindParameter(pass, kovo::String(name));
    // NaN equals no number, so a parameter that is missing by mistake fails a float comparison
    // instead of passing as 0.
    if (index < 0) return std::nanf("");
    float value = 0.0f;
    std::memcpy(&value, m.GetParameterData(pass, index), sizeof(value));
    return value;
  }
  // Techniques are compared by address: a slot wears a record when both return the same pointer.
  const v::RenderTechnique* TechniqueOf(size_t material) const {
    return hero_->GetModel()->GetMaterial(material).GetTechnique();
  }
  const v::RenderTechnique* RecordTechnique(const char* name) {
    return records_.FindAs<MaterialEntity>(name)->GetMaterial().GetTechnique();
  }

  level_test::TestApplication app_;
  level_test::TestLevel level_;
  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  level_test::RecordFixture records_;
  GameLuaVM vm_;
  Lines log_;
  Deco* hero_ = nullptr;
};

// The value reaches every pass of every material; the answer is that of the last pass set, so a
// uniform of the first pass only is set there and answered false.
TEST_F(LuaMaterialsGLTest, AShaderValueReachesEveryPassAndTheLastPassAnswers) {
  // The slot must wear the two-pass technique, or the cases below would have no second pass to
  // read.
  ASSERT_EQ(TechniqueOf(0), RecordTechnique("paint"));
  ASSERT_EQ(hero_->GetModel()->GetMaterial(0).GetPassCount(), 2u);
  struct Case {
    const char* why;
    const char* chunk;
    Lines printed;
    const char* uniform;
    float first, second;  // the first pass's value and the second's (NaN: none)
  };
  const float none = std::nanf("");
  // The rows share one model and run in order. The second row finds 0.25 from the first, so
  // reading 0 proves that the omitted argument was written as 0 and not skipped. The third writes
  // 2 into pass 0, finds no u_first in pass 1, and so prints false.
  const Case cases[] = {
      {"every pass has it", "print(SetUniformFloat('hero', 'u_value', 0.25))", {"true"}, "u_value", 0.25f, 0.25f},
      {"the value defaults to 0", "print(SetUniformFloat('hero', 'u_value'))", {"true"}, "u_value", 0.0f, 0.0f},
      {"the first pass only", "print(SetUniformFloat('hero', 'u_first', 2))", {"false"}, "u_first", 2.0f, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Run(c.chunk), c.printed);
    // Both slots wear the same technique, so each row reads four values: two materials by two
    // passes.
    for (size_t material = 0; material < 2; ++material) {
      EXPECT_FLOAT_EQ(Value(material, 0, c.uniform), c.first) << material;
      // NaN is not even equal to itself, so an expected absence needs a test of its own.
      if (std::isnan(c.second)) {
        EXPECT_TRUE(std::isnan(Value(material, 1, c.uniform))) << material;
      } else {
        EXPECT_FLOAT_EQ(Value(material, 1, c.uniform), c.second) << material;
      }
    }
  }
  // After three rows of writes to the model the record still reads 0.5, so the model's parameter
  // data is separate from the record's.
  float recordValue = 0.0f;
  const v::Material& record = records_.FindAs<MaterialEntity>("paint")->GetMaterial();
  std::memcpy(&recordValue, record.GetParameterData(0, record.FindParameter(0, kovo::String("u_value"))),
              sizeof(recordValue));
  EXPECT_FLOAT_EQ(recordValue, 0.5f) << "the material record keeps its default";
}

// A material path names the decoration, its parameter and a slot: that slot takes the record and
// the model is dressed again; a missing slot, a parameter the decoration lacks or no material
// change nothing. SetAllMaterials dresses every slot.
TEST_F(LuaMaterialsGLTest, MaterialRecordsGoIntoTheNamedSlots) {
  const v::RenderTechnique* paint = RecordTechnique("paint");
  const v::RenderTechnique* gloss = RecordTechnique("gloss");
  ASSERT_NE(paint, nullptr);
  ASSERT_NE(gloss, nullptr);
  // With one shared technique a swap would leave the pointers equal and the table could not see
  // it.
  ASSERT_NE(paint, gloss);
  struct Case {
    const char* why;
    const char* chunk;
    const v::RenderTechnique* body;
    const v::RenderTechnique* glass;
  };
  // Nothing is reset between rows. The four calls that must change nothing come first, while both
  // slots are paint; then glass and body turn to gloss one at a time, and the last row has two
  // changed slots to bring back.
  const Case cases[] = {
      {"a missing slot", "SetMaterial('hero/Materials/roof', 'gloss')", paint, paint},
      {"a folder is no decoration", "SetMaterial('Top/Materials/glass', 'gloss')", paint, paint},
      {"a parameter the decoration lacks", "SetMaterial('hero/Wheels/glass', 'gloss')", paint, paint},
      {"not a material", "SetMaterial('hero/Materials/glass', 'hero')", paint, paint},
      {"the glass slot", "SetMaterial('hero/Materials/glass', 'gloss')", paint, gloss},
      {"the body slot too", "SetMaterial('hero/Materials/body', 'gloss')", gloss, gloss},
      {"every slot", "SetAllMaterials('hero', 'paint')", paint, paint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The chunks print nothing themselves, so an empty log also shows that a refused call writes
    // no line to the debug output.
    EXPECT_EQ(Run(c.chunk), Lines{});
    EXPECT_EQ(TechniqueOf(0), c.body);
    EXPECT_EQ(TechniqueOf(1), c.glass);
  }
  // The last row left both slots with paint. Pass 1 of the glass slot exists only with that
  // two-pass technique, so reading 3 there shows that the value reached the newly set material.
  EXPECT_EQ(Run("print(SetUniformFloat('hero', 'u_value', 3))"), Lines{"true"}) << "the swapped materials' passes";
  EXPECT_FLOAT_EQ(Value(1, 1, "u_value"), 3.0f);
}

}  // namespace
