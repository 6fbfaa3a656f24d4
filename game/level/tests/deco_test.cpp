/*
 * Loads decoration records into a test level and checks what they become: the model, its
 * materials, their place in the level's lists and the passes they render to. Model files are
 * written to a temporary folder that is mounted as a stream source, and records are written with
 * unnamed parameters that match the class definitions by position. A test loads the records, which
 * also starts the entities, and then calls the decoration and reads its model. The fallback level
 * settings and the stream and model managers are shared by the whole process, so the fixture
 * resets them around each test. Tests that loop over cases build a level and record set per case,
 * so that nothing carries over between them.
 */
#include "game/level/deco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/level/level_settings.h"
#include "game/level/material_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::TestApplication;
using level_test::TestLevel;
using orlet::test::kTFloat;
using orlet::test::kTInt8;
using orlet::test::kTPath;
using orlet::test::kTString;
namespace element = orlet::test::element;
namespace scene_test = kovo::scene::test;

// A model file of one mesh whose sub-meshes use the named materials, in a box of the given size.
std::vector<uint8_t> ModelFile(const std::vector<std::string>& materials, const Vec3& half) {
  std::vector<scene_test::SubMeshDesc> subs;
  for (const std::string& material : materials) {
    scene_test::SubMeshDesc sub;
    sub.material = material;
    sub.textures = {material + ".pvr"};
    subs.push_back(sub);
  }
  scene_test::ModelDesc desc = scene_test::OneMeshModel(subs);
  scene_test::MeshDesc& mesh = desc.slots[0].meshes[0];
  // half is the distance from the centre to each face, so (2, 3, 1) gives a box of 4 by 6 by 2.
  const float lo[3] = {-half.x, -half.y, -half.z};
  const float hi[3] = {half.x, half.y, half.z};
  std::copy(lo, lo + 3, mesh.boxMin);
  std::copy(hi, hi + 3, mesh.boxMax);
  // Adds a child node one unit along X from the root. Node lookups by name rely on it: with the
  // root at x = 1 the door must be found at x = 2.
  desc.nodes.push_back(scene_test::NodeDesc());
  desc.nodes[1].name = "door";
  desc.nodes[1].parent = 0;
  desc.nodes[1].position[0] = 1.0f;
  return scene_test::WriteModelFile(desc).bytes;
}

// A scene manager that records what is handed to it, in order.
class RecordingScene : public kovo::scene::SceneMgr {
 public:
  // The two overloads log with different prefixes, so an expected list also shows whether a pass
  // was chosen by number or by name. The renderable is neither kept nor drawn.
  void AddToTag(int32_t tag, kovo::scene::Renderable*) override { calls.push_back("tag " + std::to_string(tag)); }
  void AddToTag(const kovo::String& tagName, kovo::scene::Renderable*) override {
    calls.push_back("pass " + tagName.ToStdString());
  }
  std::vector<std::string> calls;
};

// Model files in a mounted folder, a level, and the record classes of the decorations.
class DecoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetFallbackLevelSettings() = PerformanceSettings();
    // This is the model a decoration falls back to when its own cannot be made, so it has to exist
    // even for tests that never name it.
    folder_.Write("box.pig", ModelFile({"grey"}, Vec3(0.5f, 0.5f, 0.5f)));
    folder_.Write("house.pig", ModelFile({"wall", "roof", "glass"}, Vec3(2, 3, 1)));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    // Lets Material records be created as MaterialEntity, which the material lookups cast to.
    // Record sets built inside a test have their own factory and must add the key again if they
    // hold Material records.
    records_.factory.AddKey("Material", [](const orlet::RecordClass* c) -> orlet::DataEntity* {
      return new MaterialEntity(c);
    });
    // The order here is a contract with DecoRecord, which writes values without names. Adding or
    // moving an entry needs the same change there, or values land in the wrong parameter.
    const std::vector<orlet::test::LibraryFileWriter::Def> decoDefs = {
        {"HideOnLowEnd", kTInt8},      {"Model", kTString},           {"UseMultiMaterials", kTInt8},
        {"Materials", kTPath},         {"OverrideLODs", kTInt8},      {"LOD1ScreenSize", kTFloat},
        {"LOD2ScreenSize", kTFloat},   {"LOD3ScreenSize", kTFloat},   {"LOD4ScreenSize", kTFloat},
        {"CollisionGeometry", kTPath}, {"Def", kTPath},
    };
    records_.library.AddClass("deco", 0, decoDefs)
        .AddClass("DecoInstance", 0, {{"Def", kTPath}})
        .AddClass("SnapshotDeco", 0, decoDefs)
        .AddClass("Material", 0, {})
        .AddClass("marker", 0, {});
  }
  // Runs before the fixture's members are destroyed. The settings are put back because the low-end
  // test changes them, and the managers are destroyed so that the next test does not find models
  // or mounts from this one.
  void TearDown() override {
    GetFallbackLevelSettings() = PerformanceSettings();
    kovo::scene::ModelMgr::Destroy();
    kovo::stream::StreamMgr::DestroyInstance();
  }

  // Keeps "absent" apart from "zero": -1 or an empty string leaves the parameter unwritten, while
  // 0 is written as a real value. Tests use this to show that a missing flag acts like a cleared
  // one.
  struct DecoParams {
    int hideOnLowEnd = -1;  // -1: absent
    std::string model = "house.pig";
    bool multi = false;
    std::vector<std::pair<std::string, std::string>> materials;  // (label, path); one unlabelled path when !multi
    int overrideLods = -1;
    std::vector<float> lods;
    std::string collision;
  };
  // Writes one Param call per definition, in their order. A value that is absent still gets an
  // empty ParamWriter, since leaving the call out would shift every later value by one.
  static EntityWriter DecoRecord(const char* name, const DecoParams& p) {
    EntityWriter record(name);
    record.Position({10, 20, 30}).Scale({1, 1, 1});
    record.Param(p.hideOnLowEnd < 0 ? ParamWriter() : ParamWriter().Int8(static_cast<int8_t>(p.hideOnLowEnd)));
    record.Param(p.model.empty() ? ParamWriter() : ParamWriter().Str(p.model));
    record.Param(ParamWriter().Int8(p.multi ? 1 : 0));
    ParamWriter materials;
    for (const auto& [label, path] : p.materials) {
      if (p.multi) {
        materials.Labelled(label, element::Path(path));
      } else {
        materials.Element(element::Path(path));
      }
    }
    record.Param(materials);
    record.Param(p.overrideLods < 0 ? ParamWriter() : ParamWriter().Int8(static_cast<int8_t>(p.overrideLods)));
    // Writes all four screen sizes even when lods is shorter: with two values given, the third and
    // fourth become empty parameters.
    for (size_t i = 0; i < 4; ++i) record.Param(i < p.lods.size() ? ParamWriter().Float(p.lods[i]) : ParamWriter());
    record.Param(p.collision.empty() ? ParamWriter() : ParamWriter().Element(element::Path(p.collision)));
    // The Def parameter stays empty, so the record is read from its own values and not from a
    // definition.
    record.Param(ParamWriter());
    return record;
  }
  // Puts two materials and a collider beside the decoration so that paths such as "red" or
  // "collider" resolve. The key selects the record class; DecoRecord suits both deco and
  // SnapshotDeco because they share one definition list. Returns null when loading fails, so
  // callers assert on the result before using it.
  Deco* LoadDeco(const DecoParams& p, const char* key = "deco") {
    FolderWriter top("Top");
    top.AddEntity("Material", EntityWriter("red"))
        .AddEntity("Material", EntityWriter("blue"))
        .AddEntity("marker", EntityWriter("collider"))
        .AddEntity(key, DecoRecord("d", p));
    if (!records_.Load(top)) return nullptr;
    return records_.FindAs<Deco>("d");
  }
  MaterialEntity* Material(const char* name) { return records_.FindAs<MaterialEntity>(name); }

  // Members are destroyed in reverse order, so the records and their entities go before the level
  // whose lists they were registered in.
  TestApplication app_;
  TestLevel level_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  RecordFixture records_;
};

// Four records are loaded but each list holds one entry, so the materials and the collider do not
// register themselves. Moving the decoration must move the model's root node too, and node
// positions must follow: the door's own offset of 1 is added to the new x of 1.
TEST_F(DecoTest, AGoodModelIsPlacedRegisteredAndSized) {
  Deco* deco = LoadDeco({});
  ASSERT_NE(deco, nullptr);
  ASSERT_NE(deco->GetModel(), nullptr);
  EXPECT_STREQ(deco->GetTypeName(), "Deco");
  EXPECT_TRUE(deco->IsKindOf(AutoActivatedEntity::GetStaticTypeId()));
  EXPECT_EQ(deco->GetModel()->GetMaterialCount(), 3u);
  EXPECT_EQ(deco->GetModel()->applyAtRender, 2u);
  EXPECT_EQ(deco->GetModel()->GetNode(0)->GetPosition(), Vec3(10, 20, 30));
  EXPECT_EQ(level_.updateList.size(), 1u);
  EXPECT_EQ(level_.renderList.size(), 1u);
  const Vec3 extent = deco->GetModelExtent();
  EXPECT_NEAR(deco->GetActivationRadius(), 0.5f * extent.Length(), 1e-5f);
  EXPECT_GT(extent.Length(), 0.0f);
  deco->SetPosition(Vec3(1, 2, 3));
  EXPECT_EQ(deco->GetModel()->GetNode(0)->GetPosition(), Vec3(1, 2, 3));
  Vec3 door;
  EXPECT_TRUE(deco->GetNodeTransform("door", &door, nullptr));
  EXPECT_NEAR(door.x, 2.0f, 1e-5f);
  EXPECT_FALSE(deco->GetNodeTransform("nothing", &door, nullptr));
}

TEST_F(DecoTest, AModelThatCannotBeMadeFallsBackToTheBox) {
  DecoParams params;
  params.model = "missing.pig";
  Deco* deco = LoadDeco(params);
  ASSERT_NE(deco, nullptr);
  ASSERT_NE(deco->GetModel(), nullptr);
  EXPECT_EQ(deco->GetModel()->GetBase()->GetName(), "box.pig");
}

TEST_F(DecoTest, WithoutAnyModelEveryOperationRunsClean) {
  // The fallback file has to be gone, and the streams rescanned, before the record is loaded;
  // otherwise the decoration would get the box.
  std::filesystem::remove(folder_.Path() + "/box.pig");
  kovo::stream::StreamMgr::GetInstance().RescanAll();
  DecoParams params;
  params.model = "missing.pig";
  // A material is named on purpose, so that starting with materials but no model to put them on is
  // covered as well.
  params.materials = {{"", "red"}};
  Deco* deco = LoadDeco(params);
  ASSERT_NE(deco, nullptr);
  EXPECT_EQ(deco->GetModel(), nullptr);
  EXPECT_EQ(level_.updateList.size(), 1u) << "Start still registers it";
  RecordingScene scene;
  deco->Update();
  deco->Render();
  deco->PlayAnimation("walk", true, 2);
  deco->SetPosition(Vec3(4, 4, 4));
  deco->SetTexAnimation("water");
  deco->SetAnimationSpeed(2.0f);
  deco->SetAnimationFrame(5);
  deco->SetMaterial("wall", Material("blue"));
  deco->SetAllMaterials(Material("blue"));
  deco->UpdateActivationRadius();
  EXPECT_EQ(deco->GetModelExtent(), Vec3());
  EXPECT_EQ(deco->GetBoundingRadius(), 0.0f);
  EXPECT_EQ(deco->GetActivationRadius(), 0.0f);
  Vec3 where;
  // Without a model the lookup succeeds for a node name and answers with the entity's own
  // position. With a model, an unknown name returns false.
  EXPECT_TRUE(deco->GetNodeTransform("door", &where, nullptr));
  EXPECT_EQ(where, Vec3(4, 4, 4));
  EXPECT_TRUE(scene.calls.empty());
}

TEST_F(DecoTest, HideOnLowEndHidesOnlyOnLowEndDevices) {
  struct Case {
    int hide;
    bool lowEnd;
    bool hidden;
  };
  // Hiding needs both the flag and a low-end device. The -1 case leaves the parameter out, which
  // counts as not hiding.
  const Case cases[] = {{1, true, true}, {1, false, false}, {0, true, false}, {-1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hide) + (c.lowEnd ? " low end" : " high end"));
    TestLevel level;
    RecordFixture records;
    // This class declares two parameters, so the record below writes two and does not use
    // DecoRecord.
    records.library.AddClass("deco", 0, {{"HideOnLowEnd", kTInt8}, {"Model", kTString}});
    // Must be set before Load, because the choice to make a model or not is taken while the record
    // is loaded and started.
    GetFallbackLevelSettings().lowEnd = c.lowEnd;
    EntityWriter record("d");
    record.Param(c.hide < 0 ? ParamWriter() : ParamWriter().Int8(static_cast<int8_t>(c.hide)))
        .Param(ParamWriter().Str("house.pig"));
    FolderWriter top("Top");
    top.AddEntity("deco", record);
    ASSERT_TRUE(records.Load(top));
    Deco* deco = records.FindAs<Deco>("d");
    ASSERT_NE(deco, nullptr);
    EXPECT_EQ(deco->IsHiddenOnLowEnd(), c.hidden);
    EXPECT_EQ(deco->GetModel() == nullptr, c.hidden) << "a hidden decoration makes no model";
    // Asking for visibility must not bring back a hidden decoration, so the flag is expected to
    // stay clear when c.hidden is true.
    deco->SetVisible(true);
    EXPECT_EQ(deco->HasFlag(orlet::DataEntity::FlagVisible), !c.hidden);
    EXPECT_EQ(level.updateList.empty(), c.hidden) << "a hidden decoration is not started";
  }
}

// The same four sizes are written in each case and the flag alone differs. When it is missing or 0
// the sizes are ignored and the model keeps its default thresholds.
TEST_F(DecoTest, LodOverridesNeedTheOverrideFlag) {
  struct Case {
    const char* why;
    int overrideLods;
    bool applied;
  };
  const Case cases[] = {{"override set", 1, true}, {"override missing", -1, false}, {"override off", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    RecordFixture records;
    records.library = records_.library;
    records.factory.AddKey("Material", [](const orlet::RecordClass* rc) -> orlet::DataEntity* {
      return new MaterialEntity(rc);
    });
    DecoParams params;
    params.overrideLods = c.overrideLods;
    params.lods = {0.5f, 0.25f, 0.125f, 0.0625f};
    FolderWriter top("Top");
    top.AddEntity("deco", DecoRecord("d", params));
    ASSERT_TRUE(records.Load(top));
    Deco* deco = records.FindAs<Deco>("d");
    ASSERT_NE(deco, nullptr);
    ASSERT_NE(deco->GetModel(), nullptr);
    for (int32_t lod = 1; lod <= 4; ++lod) {
      // Levels count from 1 and the vector from 0, so level 1 is compared with lods[0].
      const float expected = c.applied ? params.lods[lod - 1] : kovo::scene::Model::GetDefaultLodThreshold(lod);
      EXPECT_FLOAT_EQ(deco->GetModel()->GetLodThreshold(lod), expected) << lod;
    }
  }
}

TEST_F(DecoTest, AnimationSpeedIsClampedAndFixedPoint) {
  Deco* deco = LoadDeco({});
  ASSERT_NE(deco, nullptr);
  // Speeds are held within 0.1 to 10 and stored in 1/65536 units. 0 becomes 0.1 * 65536 = 6553.6,
  // rounded to 6554; 50 becomes 10 * 65536 = 655360; values inside the range are just scaled.
  const std::pair<float, int32_t> cases[] = {{0.0f, 6554}, {1.0f, 65536}, {50.0f, 655360}, {0.5f, 32768}};
  for (const auto& [speed, fixed] : cases) {
    deco->SetAnimationSpeed(speed);
    EXPECT_EQ(deco->GetModel()->GetPlayer()->speed, fixed) << speed;
  }
  // The end frame is set by hand to give the clamp a known limit: 70 is cut to 40, while 12 lies
  // inside and is kept.
  deco->GetModel()->GetPlayer()->endFrame = 40;
  deco->SetAnimationFrame(70);
  EXPECT_EQ(deco->GetModel()->GetPlayer()->frame, 40);
  deco->SetAnimationFrame(12);
  EXPECT_EQ(deco->GetModel()->GetPlayer()->frame, 12);
}

// A texture animation of the house's roof: its offset moves over 1000 ticks.
std::vector<uint8_t> RoofAnimationFile() {
  kovo::anim::test::AnimDesc desc;
  kovo::anim::test::TextureChannelDesc channel;
  channel.offset.times = {0, 1000};
  channel.offset.values = {{0.0f, 0.0f}, {1.0f, 0.0f}};
  // The track is bound by material name, so "roof" must match a material of house.pig for the
  // animation to have something to move.
  desc.materialTracks = {{"roof", {channel}}};
  return kovo::anim::test::WriteAnimationFile(desc).bytes;
}

TEST_F(DecoTest, SetTexAnimationOfTheCurrentNameRestartsIt) {
  folder_.Write("roof.anim", RoofAnimationFile());
  folder_.Write("other.anim", RoofAnimationFile());
  // Both files were written after SetUp mounted the folder, so the mount has to look again before
  // they can be found by name.
  mount_->Rescan();
  kovo::anim::AnimationMgr::GetInstance();  // the game makes it at start
  Deco* deco = LoadDeco({});
  ASSERT_NE(deco, nullptr);
  kovo::scene::Model* model = deco->GetModel();
  ASSERT_NE(model, nullptr);
  deco->SetTexAnimation("roof.anim");
  kovo::scene::AnimationPlayer* player = model->GetMaterialPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->playing, 1);
  // Moves the player off frame 0; without this the restart check below would pass even if nothing
  // was rewound.
  player->Advance(400);
  EXPECT_GT(player->frame, 0);
  // The same name again: back to the first frame.
  deco->SetTexAnimation("roof.anim");
  EXPECT_EQ(player->frame, 0);
  // Another name binds the other animation, rewound.
  player->Advance(300);
  deco->SetTexAnimation("other.anim");
  // The player is fetched anew because binding another animation may replace it, which would leave
  // the earlier pointer stale.
  EXPECT_EQ(model->GetMaterialPlayer()->frame, 0);
  EXPECT_EQ(model->GetMaterialPlayer()->playing, 1);
  // The fixture's TearDown does not destroy this manager, so the test that made it does.
  kovo::anim::AnimationMgr::Destroy();
}

TEST_F(DecoTest, RenderSubmitsTheMainSceneThenTheTaggedPasses) {
  // A value other than 0 keeps the level's reflection tag apart from the main scene's "tag 0" in
  // the recorded list.
  level_.roadReflectionTag = 9;
  Deco* deco = LoadDeco({});
  ASSERT_NE(deco, nullptr);
  // Render takes no scene argument, so constructing this object is what makes it receive the
  // calls. It has to exist before Render runs.
  RecordingScene scene;
  deco->Render();
  const std::vector<std::string> expected = {"tag 0", "tag 9", "pass ParaboloidReflection", "pass lod1", "pass shadowmap"};
  EXPECT_EQ(scene.calls, expected);
}

// Expected colours follow the order of the model's materials: wall, roof, glass. With multi off,
// the single unlabelled path is spread over all of them; with multi on, each label picks its
// material by name and an unknown label is passed over. For a label given twice the first pair
// wins, so box.pig ends up red.
TEST_F(DecoTest, MaterialsGoToTheirSlots) {
  struct Case {
    const char* why;
    std::string model;
    bool multi;
    std::vector<std::pair<std::string, std::string>> materials;
    std::vector<uint32_t> colours;  // per model material afterwards
  };
  const uint32_t untouched = 0xFFFFFFFFu;
  const uint32_t red = 0xFF0000FFu, blue = 0x0000FFFFu;
  const std::vector<Case> cases = {
      {"no pairs", "house.pig", false, {}, {untouched, untouched, untouched}},
      {"one pair goes to every material", "house.pig", false, {{"", "red"}}, {red, red, red}},
      {"one unresolved pair changes nothing", "house.pig", false, {{"", "nowhere"}}, {untouched, untouched, untouched}},
      {"pairs go by their slot names", "house.pig", true, {{"roof", "red"}, {"glass", "blue"}}, {untouched, red, blue}},
      {"an unknown slot name is skipped", "house.pig", true, {{"door", "red"}, {"wall", "blue"}}, {blue, untouched, untouched}},
      {"two pairs on one material use the first", "box.pig", true, {{"grey", "red"}, {"grey", "blue"}}, {red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    RecordFixture records;
    records.library = records_.library;
    records.factory.AddKey("Material", [](const orlet::RecordClass* rc) -> orlet::DataEntity* {
      return new MaterialEntity(rc);
    });
    DecoParams params;
    params.model = c.model;
    params.multi = c.multi;
    params.materials = c.materials;
    // The material records get their colours before the decoration starts.
    FolderWriter top("Top");
    top.AddEntity("Material", EntityWriter("red")).AddEntity("Material", EntityWriter("blue"));
    // The load is done step by step instead of through records.Load, which would start the
    // entities at once. The colours can be set only after the level is loaded, and must be set
    // before InitAndStart, because starting is what copies the materials onto the model.
    ASSERT_TRUE(orlet::test::LoadLibraryBytes(records.database, records.library.Bytes(), &records.factory));
    top.AddEntity("deco", DecoRecord("d", params));
    records.levelBytes = orlet::test::DocumentWriter("Level", top).Bytes();
    ASSERT_TRUE(orlet::test::LoadLevelBytes(records.database, records.levelBytes, &records.factory));
    records.FindAs<MaterialEntity>("red")->GetMaterial().SetColor(red);
    records.FindAs<MaterialEntity>("blue")->GetMaterial().SetColor(blue);
    orlet::test::InitAndStart(records.database);
    Deco* deco = records.FindAs<Deco>("d");
    ASSERT_NE(deco, nullptr);
    ASSERT_NE(deco->GetModel(), nullptr);
    ASSERT_EQ(deco->GetModel()->GetMaterialCount(), c.colours.size());
    for (size_t i = 0; i < c.colours.size(); ++i) EXPECT_EQ(deco->GetModel()->GetMaterial(i).GetColor(), c.colours[i]) << i;
    // A record's passes are built when it is applied, and only then.
    for (const auto& [name, colour] : {std::pair<const char*, uint32_t>{"red", red}, {"blue", blue}}) {
      // A record counts as applied if its colour appears in the expected list. With the duplicate
      // label, blue lost to red, so blue's passes must not have been loaded.
      const bool applied = std::find(c.colours.begin(), c.colours.end(), colour) != c.colours.end();
      EXPECT_EQ(records.FindAs<MaterialEntity>(name)->ArePassesLoaded(), applied) << name;
    }
  }
}

// The label list read from the record decides what can be replaced. Wall and roof have entries and
// glass has none, so a call for glass is ignored, even with a null material. Blue gets its colour
// before it is put on a slot, as the model shows the colour it has at that moment.
TEST_F(DecoTest, SetMaterialReplacesOneSlotAndReapplies) {
  DecoParams params;
  params.multi = true;
  params.materials = {{"wall", "red"}, {"roof", "red"}};
  Deco* deco = LoadDeco(params);
  ASSERT_NE(deco, nullptr);
  Material("blue")->GetMaterial().SetColor(0x0000FFFFu);
  deco->SetMaterial("roof", Material("blue"));
  EXPECT_EQ(deco->GetModel()->GetMaterial(1).GetColor(), 0x0000FFFFu);
  deco->SetMaterial("glass", nullptr);  // no such entry: ignored
  deco->SetAllMaterials(Material("blue"));
  // Wall still had red from loading, so a blue wall shows that the call reached more than the slot
  // changed above.
  EXPECT_EQ(deco->GetModel()->GetMaterial(0).GetColor(), 0x0000FFFFu);
}

// The model and screen sizes come from the definition, but the place is the instance's own: the
// definition stands at (10, 20, 30) and the copy's root node at (5, 0, 0).
TEST_F(DecoTest, ADecoInstanceReadsEverythingFromItsDefinition) {
  DecoParams defParams;
  defParams.overrideLods = 1;
  defParams.lods = {0.3f, 0.2f, 0.1f, 0.05f};
  FolderWriter top("Top");
  top.AddEntity("deco", DecoRecord("houseDef", defParams))
      .AddEntity("DecoInstance", EntityWriter("copy").Position({5, 0, 0}).Param(ParamWriter().Element(element::Path("houseDef"))))
      .AddEntity("DecoInstance", EntityWriter("orphan").Param(ParamWriter().Element(element::Path("nothing"))));
  ASSERT_TRUE(records_.Load(top));
  DecoInstance* copy = records_.FindAs<DecoInstance>("copy");
  ASSERT_NE(copy, nullptr);
  // The instance class does not derive from Deco, so code that casts to Deco will not find these
  // entities.
  EXPECT_FALSE(copy->IsKindOf(Deco::GetStaticTypeId()));
  ASSERT_NE(copy->GetDefinition(), nullptr);
  ASSERT_NE(copy->GetModel(), nullptr);
  EXPECT_EQ(copy->GetModel()->GetBase()->GetName(), "house.pig");
  // Level 2 is the second value of the definition's list, which also shows that its override flag
  // was honoured.
  EXPECT_FLOAT_EQ(copy->GetModel()->GetLodThreshold(2), 0.2f);
  EXPECT_EQ(copy->GetModel()->GetNode(0)->GetPosition(), Vec3(5, 0, 0));
  EXPECT_TRUE(copy->IsUpdateListed());
  DecoInstance* orphan = records_.FindAs<DecoInstance>("orphan");
  ASSERT_NE(orphan, nullptr);
  // The path "nothing" resolves to no record. The entity itself is still created, with neither a
  // model nor a place in the update list.
  EXPECT_EQ(orphan->GetModel(), nullptr);
  EXPECT_FALSE(orphan->IsUpdateListed()) << "without a definition Start does nothing";
}

// The record starts at (10, 20, 30) and moves to (15, 20, 30), a difference of (5, 0, 0). The
// collider's record gives no position, and it must end at that difference, not at the decoration's
// own position. Rotation is handed over as it is, not as a difference.
TEST_F(DecoTest, ASnapshotDecoCarriesItsCollisionEntity) {
  DecoParams params;
  params.collision = "collider";
  Deco* deco = LoadDeco(params, "SnapshotDeco");
  auto* snapshot = kovo::TypeCast<SnapshotDeco>(deco);
  ASSERT_NE(snapshot, nullptr);
  orlet::Entity* collider = snapshot->GetCollisionEntity();
  ASSERT_NE(collider, nullptr);
  snapshot->SetPosition(Vec3(15, 20, 30));
  EXPECT_EQ(collider->GetPosition(), Vec3(5, 0, 0)) << "the offset of the move";
  EXPECT_TRUE(collider->HasFlag(orlet::DataEntity::FlagEnabled));
  const kovo::math::Quaternion turned = kovo::math::Quaternion::FromAxisAngle(Vec3(0, 0, 1), 0.5f);
  snapshot->SetRotation(turned);
  EXPECT_TRUE(kovo::math::NearlyEqual(collider->GetRotation(), turned));

  // A second level and record set hold a decoration without a collision path. Its collision entity
  // is null, and moving it must still work.
  TestLevel level;
  RecordFixture records;
  records.library = records_.library;
  FolderWriter top("Top");
  top.AddEntity("SnapshotDeco", DecoRecord("alone", DecoParams()));
  ASSERT_TRUE(records.Load(top));
  auto* alone = records.FindAs<SnapshotDeco>("alone");
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GetCollisionEntity(), nullptr);
  alone->SetPosition(Vec3(1, 1, 1));
  EXPECT_EQ(alone->GetPosition(), Vec3(1, 1, 1));
}

}  // namespace
