/*
 * Checks when a skinned mesh instance skins again, what it writes into its copy of the vertices
 * and how it computes its bounds. A test loads a three-vertex model, makes an instance of it and
 * moves its nodes; the scene then renders and submits a job to a driver that runs the skinning
 * task before it records the job. A frame counter tells whether that render skinned. The switch
 * that disables skinning is static, so the fixture turns it off before and after each test to keep
 * one test from affecting the next.
 */
#include "engine/scene/dynamic_mesh_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/scene_mgr.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/frame_counters.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::scene {
namespace {

using math::Quaternion;
using math::Vec3;

ScreenInfo Screen480() { return ScreenInfo{640, 480, 0, true}; }

// Runs each job's task at once, as the drawing thread does just before the draw.
class SkinningDriver : public video::testing::RecordingDriver {
 public:
  // The task runs before the job is recorded, so the skinned vertices are ready by the time a test
  // looks at the geometry. A job may come without a task, and its group is still noted.
  bool SubmitJob(const video::RenderJob& job, const TaskPtr& task, int group) override {
    groups.push_back(group);
    if (task != nullptr) task->Run();
    return RecordingDriver::SubmitJob(job, group);
  }
  std::vector<int> groups;
};

// Three vertices bound to the bones of nodes 1 and 2 (both children of the root).
test::ModelDesc SkinnedModel(float boneRadius = 1.0f) {
  test::SubMeshDesc sub;
  sub.values[kAttributePositions] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  sub.bones.resize(2);
  sub.bones[0].node = 1;
  sub.bones[1].node = 2;
  sub.boneIndices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  // One weight of 255 and three of 0 tie a vertex to a single bone, so vertex 0 follows the hip
  // alone and vertices 1 and 2 the knee alone.
  sub.weights = {{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}};
  test::ModelDesc desc = test::OneMeshModel({sub}, true);
  desc.nodes.resize(3);
  for (int i = 1; i < 3; ++i) {
    desc.nodes[i].name = i == 1 ? "hip" : "knee";
    desc.nodes[i].parent = 0;
    desc.nodes[i].radius = boneRadius;
  }
  return desc;
}

class DynamicMeshInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenSource(Screen480);
    camera = std::make_unique<Camera>(Vec3(0, 10, 0), Quaternion());
    scene.SetCamera(camera.get());
    DynamicMeshInstance::SetSkinningDisabled(false);
  }
  void TearDown() override {
    DynamicMeshInstance::SetSkinningDisabled(false);
    SetScreenSource(nullptr);
  }
  std::unique_ptr<Model> MakeModel(float boneRadius = 1.0f) {
    // The loaded base is kept in the fixture, while the instance made from it belongs to the
    // caller. A failed load gives null instead of an instance.
    base = test::LoadBase(SkinnedModel(boneRadius));
    if (base == nullptr) return nullptr;
    std::unique_ptr<Model> model(base->CreateInstance());
    model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({0}));
    return model;
  }
  int32_t Frame(Model* model) {
    // The counter is read before and after the render, so the result is the skinning done by this
    // frame alone: 1 if the mesh was skinned, 0 if it was not.
    const int32_t before = video::GetFrameCount(video::kCounterSkinnedSwMeshes);
    scene.AddToTag(0, model);
    scene.Render(0);
    return video::GetFrameCount(video::kCounterSkinnedSwMeshes) - before;
  }

  SkinningDriver driver;
  SceneMgr scene;
  std::unique_ptr<Camera> camera;
  std::shared_ptr<ModelBase> base;
};

TEST_F(DynamicMeshInstanceTest, SkinsOnlyWhenABoneMoves) {
  std::unique_ptr<Model> model = MakeModel();
  ASSERT_NE(model, nullptr);
  auto* instance = dynamic_cast<DynamicMeshInstance*>(model->GetMeshSlot(0)->GetInstanceForLevel(1));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(Frame(model.get()), 1) << "the first draw skins";
  ASSERT_EQ(driver.groups.size(), 1u);
  EXPECT_EQ(driver.groups[0], TaskMgr::kGroupMainVideo);
  EXPECT_EQ(Frame(model.get()), 0) << "bones still";
  EXPECT_EQ(Frame(model.get()), 0);
  model->GetNode(2)->SetPosition({0, 0, 1});
  EXPECT_EQ(Frame(model.get()), 1) << "one bone moved";
  // The skinned copy follows the moved bone.
  const video::GeometryPtr& geometry = instance->GetSubMeshState(0).job.geometry;
  ASSERT_NE(geometry, nullptr);
  const int32_t positions = 0;  // the copy's first stream
  ASSERT_EQ(geometry->GetStreamDesc(positions)->semantic, video::kSemanticPositions);
  const float* p = geometry->LockStreamWrite(positions);  // the recorder reads through its write lock
  ASSERT_NE(p, nullptr);
  // The stride is in bytes and a float takes 4, so z of vertex 1 lies at floatsPerVertex + 2: with
  // a stride of 12 that is index 5.
  const uint32_t floatsPerVertex = geometry->GetStreamDesc(positions)->stride / 4;
  EXPECT_FLOAT_EQ(p[floatsPerVertex + 2], 1.0f) << "vertex 1 is on the knee";
  EXPECT_FLOAT_EQ(p[0 + 2], 0.0f) << "vertex 0 is on the hip";
  geometry->UnlockAll();
  EXPECT_EQ(Frame(model.get()), 0);
  // A released and recreated job skins again.
  instance->ReleaseJob(0);
  // The bones are still here; losing the job alone must be enough to skin again.
  EXPECT_EQ(Frame(model.get()), 1);
}

TEST_F(DynamicMeshInstanceTest, DisableSkinningFreezesTheShape) {
  std::unique_ptr<Model> model = MakeModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Frame(model.get()), 1);
  bool value = false;
  ASSERT_TRUE(StatServer::Create().GetOptionValue(String("Disable Skinning"), value));
  StatServer::Create().SetOptionValue(String("Disable Skinning"), true);
  EXPECT_TRUE(DynamicMeshInstance::IsSkinningDisabled());
  const size_t drawn = driver.jobs.size();
  model->GetNode(2)->SetPosition({0, 0, 1});
  EXPECT_EQ(Frame(model.get()), 0);
  // The knee moved, yet the frame adds its one job without skinning, so the mesh is drawn in its
  // former shape.
  EXPECT_EQ(driver.jobs.size(), drawn + 1) << "still drawn";
}

TEST_F(DynamicMeshInstanceTest, BoundsFromBoneRadii) {
  std::unique_ptr<Model> model = MakeModel(2.0f);
  ASSERT_NE(model, nullptr);
  model->GetNode(1)->SetPosition({-3, 0, 0});
  model->GetNode(2)->SetPosition({3, 0, 0});
  // OnFrame computes the bounds from the nodes, with no render needed. The hip at x = -3 with
  // radius 2 spans -5 to -1 and the knee at 3 spans 1 to 5; together that is -5 to 5 in x, and -2
  // to 2 in y and z.
  model->OnFrame();
  EXPECT_EQ(model->boxMin, Vec3(-5, -2, -2));
  EXPECT_EQ(model->boxMax, Vec3(5, 2, 2));
  auto* instance = model->GetMeshSlot(0)->GetInstanceForLevel(1);
  EXPECT_EQ(instance->GetSubMeshState(0).centre, Vec3(0, 0, 0));

  std::unique_ptr<Model> point = MakeModel(0.0f);
  point->OnFrame();
  // With zero radii and both bones at the origin the box shrinks to a point, and the radius is
  // then 0.5, not 0.
  EXPECT_FLOAT_EQ(point->GetMeshSlot(0)->GetInstanceForLevel(1)->GetRadius(), 0.5f) << "bones at one point";
}

// Vertices that carry normals get a normal stream in the skinned copy only when the technique
// reads normals, also when the material starts reading them after the first draws; a turned bone
// turns the normals it carries.
TEST_F(DynamicMeshInstanceTest, NormalsAreSkinnedOnlyForATechniqueThatReadsThem) {
  // Gives the first matching stream, or -1 if there is none. The description is tested for null
  // before its semantic is read.
  auto findStream = [](video::Geometry& geometry, uint8_t semantic) {
    for (int32_t i = 0; i < geometry.GetStreamCount(); ++i) {
      if (geometry.GetStreamDesc(i) != nullptr && geometry.GetStreamDesc(i)->semantic == semantic) return i;
    }
    return -1;
  };
  for (const bool readsNormals : {false, true}) {
    SCOPED_TRACE(readsNormals ? "technique reads normals" : "technique without normal input");
    test::ModelDesc desc = SkinnedModel();
    test::SubMeshDesc& sub = desc.slots[0].meshes[0].subMeshes[0];
    sub.attributes |= AttributeBit(kAttributeNormals);
    // Normals along x lie across the turning axis z, so a quarter turn of the knee moves them
    // wholly onto y. The checks below take absolute values and so accept either direction of turn.
    sub.values[kAttributeNormals] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    base = test::LoadBase(desc);
    ASSERT_NE(base, nullptr);
    std::unique_ptr<Model> model(base->CreateInstance());
    video::RenderTechniquePtr technique = test::MakeTechnique({0});
    model->GetMaterialForWrite(0).SetTechnique(technique);
    auto* drawn = dynamic_cast<DynamicMeshInstance*>(model->GetMeshSlot(0)->GetInstanceForLevel(1));
    ASSERT_NE(drawn, nullptr);
    // Both passes draw without normals first, so in the second pass the need for them arises with
    // a copy already in place.
    ASSERT_EQ(Frame(model.get()), 1) << "drawn once without normals first";
    if (readsNormals) {
      // The material now reads normals: the next draws need a copy that has them.
      technique = test::MakeTechnique({0});
      video::AttributeInput normals;
      normals.bound = true;
      normals.semantic = video::kSemanticNormals;
      technique->passes[0]->materialInputs.attributes.Add(String("normal"), normals);
      model->GetMaterialForWrite(0).SetTechnique(technique);
    }
    DynamicMeshInstance* instance = drawn;
    model->GetNode(2)->SetRotation(Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f));
    ASSERT_EQ(Frame(model.get()), 1);
    const video::GeometryPtr& geometry = instance->GetSubMeshState(0).job.geometry;
    ASSERT_NE(geometry, nullptr);
    const int32_t normals = findStream(*geometry, video::kSemanticNormals);
    if (!readsNormals) {
      EXPECT_EQ(normals, -1);
      continue;
    }
    ASSERT_GE(normals, 0);
    const float* n = geometry->LockStreamWrite(normals);
    ASSERT_NE(n, nullptr);
    const uint32_t stride = geometry->GetStreamDesc(normals)->stride;
    ASSERT_GE(stride, 12u);
    const float* hip = n;
    const float* knee = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(n) + stride);
    EXPECT_NEAR(hip[0], 1.0f, 1e-4f) << "the hip did not turn";
    EXPECT_NEAR(std::fabs(knee[0]), 0.0f, 1e-4f) << "the knee turned a quarter";
    EXPECT_NEAR(std::fabs(knee[1]), 1.0f, 1e-4f);
    geometry->UnlockAll();
  }
}

TEST_F(DynamicMeshInstanceTest, QueuedTaskOutlivesItsInstance) {
  std::unique_ptr<Model> model = MakeModel();
  ASSERT_NE(model, nullptr);
  auto* instance = dynamic_cast<DynamicMeshInstance*>(model->GetMeshSlot(0)->GetInstanceForLevel(1));
  // This copy of the shared pointer stands for a queue that still holds the task after the model
  // is gone. The owner must then be null, and Run must finish without reaching for the destroyed
  // instance.
  boost::shared_ptr<SkinTask> task = instance->GetSkinData(0).task;
  model.reset();
  EXPECT_EQ(task->owner, nullptr);
  EXPECT_EQ(task->Run(), Task::kFinished);
}

}  // namespace
}  // namespace kovo::scene
