/*
 * Checks what an effect's blend type, technique and texture list turn into when the effect is
 * loaded. The fade test calls GetFadeTexts directly; the fixture tests write an emitter record to
 * bytes, load it and inspect the material held by the emitter's definition. The technique comes
 * from a temporary folder mounted for the test and the textures from a recording source, so both
 * are in place before LoadEffect runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ps/particle_material.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/material.h"
#include "engine/video/tests/recording_fakes.h"

namespace ps {
namespace {

using test::EmitterRecord;

// RecordingSource is a free function with no object to hold state, so the names it is asked for
// collect here in request order. SetUp empties the list, otherwise one test would see the requests
// of another.
std::vector<std::string> g_requested;

std::shared_ptr<kovo::video::Texture> RecordingSource(const kovo::String& name) {
  g_requested.push_back(name.ToStdString());
  return std::make_shared<kovo::video::testing::NamedTexture>(name);
}

TEST(ParticleFadeTextTest, BlendTypesChooseTheirFadeForms) {
  // Types 0 and 5 blend with a source factor of one, so a lower alpha would not dim them and the
  // colour itself is scaled. Type 1 weighs the source by its alpha, so scaling alpha is enough.
  const struct {
    uint32_t type;
    const char* vertexForm;
    const char* fragmentForm;
  } cases[] = {
      {0, "color.rgb *= _ps_computeFadeFactor_()", "color.rgb *= softDepth"},
      {1, "color.a *= _ps_computeFadeFactor_()", "color.a *= softDepth"},
      {2, "color.rgb *= _ps_computeFadeFactor_()", "color.rgb *= softDepth"},
      {5, "color.rgb *= _ps_computeFadeFactor_()", "color.rgb *= softDepth"},
  };
  for (const auto& c : cases) {
    kovo::String vertex, fragment;
    GetFadeTexts(c.type, &vertex, &fragment);
    EXPECT_NE(vertex.View().find("uniform highp vec2 _ps_min_camera_distances_;"), std::string_view::npos);
    EXPECT_NE(vertex.View().find(c.vertexForm), std::string_view::npos) << c.type;
    EXPECT_NE(fragment.View().find(c.fragmentForm), std::string_view::npos) << c.type;
  }
  kovo::String vertex, fragment;
  GetFadeTexts(6, &vertex, &fragment);
  EXPECT_EQ(vertex.View().find("_ps_fadeOut_"), std::string_view::npos) << "the header alone";
  EXPECT_TRUE(fragment.IsEmpty());
}

class ParticleMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ParticleRandom::Seed(4);
    g_requested.clear();
    SetTextureSource(&RecordingSource);
    // The test name and process id keep tests that run at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("ps_material_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the folder is mounted. Its one pass has one sampler, which limits the material to one
    // binding.
    std::ofstream(folder_ / "ps_one_sampler.xml")
        << "<technique><pass name=\"p\"><samplers><var name=\"tex0\"/></samplers></pass></technique>";
    factory_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.string().c_str()), kovo::String());
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    SetTextureSource(nullptr);
    kovo::stream::StreamMgr::GetInstance().Unmount(factory_);
    // The overload taking an error code does not throw, so a folder that cannot be removed does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> factory_;
};

TEST_F(ParticleMaterialTest, TexturesBeyondTheSamplersAreNotBound) {
  EmitterRecord record;
  record.def.technique = "ps_one_sampler";
  // Textures pair with samplers by position: entry 0 goes to tex0, and entries 1 and 2 have no
  // partner.
  record.def.textures = {"unused", "b.tga", "c.tga"};
  ParticleSystemPtr system = test::LoadEffect(test::WriteEffect({record}));
  ASSERT_NE(system, nullptr);
  const kovo::video::Material& material = *system->GetEmitter(0)->GetDef()->material;
  ASSERT_EQ(material.GetPassCount(), 1u);
  ASSERT_EQ(material.GetBindingCount(), 1u);
  EXPECT_EQ(material.GetBinding(0).texture, nullptr) << "\"unused\" binds nothing";
  EXPECT_TRUE(g_requested.empty()) << "textures 1 and 2 have no sampler to go to";

  record.def.textures = {"a.tga", "- None -"};
  // Assigning the new system may free the first one, so the reference taken from it above must not
  // be used from here on.
  system = test::LoadEffect(test::WriteEffect({record}));
  ASSERT_NE(system, nullptr);
  const kovo::video::Material& second = *system->GetEmitter(0)->GetDef()->material;
  ASSERT_NE(second.GetBinding(0).texture, nullptr);
  EXPECT_STREQ(second.GetBinding(0).texture->GetName().c_str(), "a.tga");
  EXPECT_EQ(g_requested, std::vector<std::string>{"a.tga"});
}

TEST_F(ParticleMaterialTest, BlendTypesSetTheFirstPassState) {
  using kovo::video::BlendFunc;
  // Each row gives the source factor twice, then the destination factor twice. Type 4 therefore
  // yields dst * src + dst: a source of 0.5 over 0.4 gives 0.2 + 0.4 = 0.6. Type 5 replaces the
  // destination although blending stays on, and the unlisted type 9 leaves blending off with a
  // default function.
  const struct {
    uint32_t type;
    bool blending;
    BlendFunc func;
  } cases[] = {
      {0, true, {kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendOne, 0}},
      {1, true, {kovo::video::kBlendSrcAlpha, kovo::video::kBlendSrcAlpha, kovo::video::kBlendInvSrcAlpha,
                 kovo::video::kBlendInvSrcAlpha, 0}},
      {4, true, {kovo::video::kBlendDstColor, kovo::video::kBlendDstColor, kovo::video::kBlendOne,
                 kovo::video::kBlendOne, 0}},
      {5, true, {kovo::video::kBlendOne, kovo::video::kBlendOne, kovo::video::kBlendZero, kovo::video::kBlendZero, 0}},
      {9, false, BlendFunc()},
  };
  for (const auto& c : cases) {
    EmitterRecord record;
    record.def.technique = "ps_one_sampler";
    record.def.blendType = c.type;
    // Only the type 1 row is double-sided, so the same loop also covers culling in both states.
    record.def.doubleSided = c.type == 1 ? 1 : 0;
    ParticleSystemPtr system = test::LoadEffect(test::WriteEffect({record}));
    ASSERT_NE(system, nullptr);
    const ParticleDef& def = *system->GetEmitter(0)->GetDef();
    EXPECT_EQ(def.blendType, c.type);
    const kovo::video::RenderState& state = def.material->GetPass(0).renderState;
    EXPECT_EQ(state.Has(kovo::video::RenderState::kBlending), c.blending) << c.type;
    EXPECT_TRUE(state.blendFunc == c.func) << c.type;
    EXPECT_EQ(state.Has(kovo::video::RenderState::kCulling), c.type != 1) << "double-sided turns culling off";
  }
}

TEST_F(ParticleMaterialTest, AnUnknownTechniqueLeavesAnEmptyMaterial) {
  EmitterRecord record;
  record.def.technique = "no_such_technique";
  record.def.textures = {"a.tga"};
  ParticleSystemPtr system = test::LoadEffect(test::WriteEffect({record}));
  ASSERT_NE(system, nullptr);
  const ParticleDef& def = *system->GetEmitter(0)->GetDef();
  // A missing technique does not fail the load. The material exists but has no passes, so callers
  // have to check GetPassCount before they touch pass 0.
  ASSERT_NE(def.material, nullptr);
  EXPECT_EQ(def.material->GetPassCount(), 0u);
  EXPECT_EQ(def.fadeDistancesUniform, -1);
  EXPECT_TRUE(g_requested.empty());
}

}  // namespace
}  // namespace ps
