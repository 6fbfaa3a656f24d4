/*
 * Builds small models in memory and checks the ModelUtils helpers that mark passes as blended,
 * collect and set material parameters, bind reflections and move an entity to a model's Car node.
 * MaterialModel makes the shared base, a Model is created on it, and GiveTechniques must run
 * before a test looks at passes. Several helpers return a count even when they change nothing, and
 * null models give 0.
 */
#include "game/app/model_utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/scene/model.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "libs/orlet/entity.h"

namespace {

using kovo::String;
namespace scene = kovo::scene;

// A model of one node per material name (each with a mesh drawn in that material), plus a "Car"
// node at (1, 2, 3) below the root when asked.
std::shared_ptr<scene::ModelBase> MaterialModel(const std::vector<std::string>& materials, bool withCar) {
  scene::test::ModelDesc desc;
  desc.nodes.resize(1);
  desc.nodes[0].name = "root";
  for (size_t i = 0; i < materials.size(); ++i) {
    scene::test::NodeDesc node;
    node.name = "mesh" + std::to_string(i);
    node.parent = 0;
    desc.nodes.push_back(node);
    scene::test::SubMeshDesc sub;
    sub.material = materials[i];
    scene::test::MeshSlotDesc slot;
    // Node 0 is the root, so the mesh for material i hangs on node i + 1.
    slot.node = static_cast<uint32_t>(i + 1);
    slot.meshes.resize(1);
    slot.meshes[0].subMeshes = {sub};
    desc.slots.push_back(slot);
  }
  if (withCar) {
    scene::test::NodeDesc car;
    car.name = "Car";
    car.parent = 0;
    car.position[0] = 1, car.position[1] = 2, car.position[2] = 3;
    // Added last, so with one material the root is node 0, the mesh node 1 and the car node 2.
    desc.nodes.push_back(car);
  }
  return scene::test::LoadBase(desc);
}

// Every material drawn in the default tag (0) and a second one.
void GiveTechniques(scene::Model& model) {
  for (size_t i = 0; i < model.GetMaterialCount(); ++i) {
    kovo::video::Material material;
    // The tags follow pass order: GetPass(0) is the one in the default tag 0 and GetPass(1) the
    // one in tag 3.
    material.SetTechnique(scene::test::MakeTechnique({0, 3}));
    model.SetMaterial(i, material);
  }
}

TEST(ModelUtils, BlendingSkipsTheEffectMaterials) {
  // "rfx_nightX" differs from "RFX_NIGHT" in case and by one more letter, so it must not be taken
  // for an effect material.
  const std::vector<std::string> names = {"RFX_NIGHT", "rfx_nightX", "paint", "fx_LensFlares", "shadowPlane"};
  auto base = MaterialModel(names, false);
  ASSERT_NE(base, nullptr);
  scene::Model model(base);
  GiveTechniques(model);
  // The result counts all five materials, the three skipped ones included, so it does not tell how
  // many were changed.
  EXPECT_EQ(ModelUtils::MarkMeshPassesSkippingFx(&model), static_cast<int32_t>(names.size()));
  struct Case {
    const char* name;
    bool blended;
  };
  const Case cases[] = {{"RFX_NIGHT", false}, {"rfx_nightX", true}, {"paint", true}, {"fx_LensFlares", false},
                        {"shadowPlane", false}};
  for (const Case& c : cases) {
    const int32_t index = model.FindMaterialIndex(String(c.name));
    ASSERT_GE(index, 0) << c.name;
    const kovo::video::Material& material = model.GetMaterial(static_cast<size_t>(index));
    EXPECT_EQ(material.GetPass(0).renderState.Has(kovo::video::RenderState::kBlending), c.blended) << c.name;
    EXPECT_FALSE(material.GetPass(1).renderState.Has(kovo::video::RenderState::kBlending))
        << c.name << ": a pass outside the default tag keeps its state";
    EXPECT_TRUE(material.GetPass(0).renderState.Has(kovo::video::RenderState::kDepthTest)) << "other flags kept";
  }
  EXPECT_EQ(ModelUtils::MarkMeshPassesSkippingFx(nullptr), 0);
}

TEST(ModelUtils, CollectingAnAbsentParameterChangesNothing) {
  auto base = MaterialModel({"paint"}, false);
  scene::Model model(base);
  GiveTechniques(model);
  // Starts with one slot so that a helper which cleared the list, as well as one which added to
  // it, would be noticed.
  std::vector<ModelUtils::MaterialParameterSlot> slots(1);
  // Returns 2 though no slot was added, so the result must not be read as the number of slots
  // found.
  EXPECT_EQ(ModelUtils::CollectParameterSlots(&model, String("nothing"), slots), 2);
  EXPECT_EQ(slots.size(), 1u);
  EXPECT_EQ(ModelUtils::CollectParameterSlots(nullptr, String("nothing"), slots), 0);
  // The two calls differ only in the material name, so the false comes from the missing material
  // and not from the parameter.
  EXPECT_FALSE(ModelUtils::SetMaterialFloat(&model, String("absent"), String("x"), 1.0f));
  EXPECT_TRUE(ModelUtils::SetMaterialFloat(&model, String("paint"), String("x"), 1.0f));
}

TEST(ModelUtils, ReflectionBindingNeedsOneOfTheSamplers) {
  auto base = MaterialModel({"paint", "glass"}, false);
  scene::Model model(base);
  EXPECT_EQ(ModelUtils::BindParaboloidReflection(&model, nullptr), 2) << "no sampler: nothing bound, count kept";
  EXPECT_EQ(ModelUtils::BindParaboloidReflection(nullptr, nullptr), 0);
}

TEST(ModelUtils, SyncMovesTheEntityToTheCarNodeAndResetsThePose) {
  auto base = MaterialModel({"paint"}, true);
  scene::Model model(base);
  const int32_t car = model.FindNodeIndex(String("Car"));
  ASSERT_GE(car, 0);
  // The root moves to x = 10 and the car's own x is 1, which puts the car at 11 in the world.
  // Resetting the pose before reading that position would give 1 instead. The mesh node is moved
  // as well, to show that the reset reaches nodes other than the car.
  model.GetNode(0)->SetPosition({10.0f, 0.0f, 0.0f});
  model.GetNode(1)->SetPosition({5.0f, 5.0f, 5.0f});
  orlet::Entity entity(nullptr);
  entity.SetPosition({-1.0f, -1.0f, -1.0f});
  ModelUtils::SyncEntityToCarNode(&entity, &model);
  EXPECT_FLOAT_EQ(entity.GetPosition().x, 11.0f) << "the world position before the reset";
  EXPECT_FLOAT_EQ(entity.GetPosition().z, 3.0f);
  EXPECT_FLOAT_EQ(model.GetNode(1)->GetPosition().x, 0.0f) << "back in the file's pose";

  auto bare = MaterialModel({"paint"}, false);
  scene::Model noCar(bare);
  // Set again because the first sync moved the entity; otherwise an unchanged position could not
  // be told from the earlier result.
  entity.SetPosition({-1.0f, -1.0f, -1.0f});
  ModelUtils::SyncEntityToCarNode(&entity, &noCar);
  EXPECT_FLOAT_EQ(entity.GetPosition().x, -1.0f) << "without a Car node the entity stays";
}

}  // namespace
