// Scene graph costs per frame, each beside the plain baseline it should beat:
// - culling and submitting 10,000 renderables (mixed radii and distances, 20 occluders) through
//   the scene manager, against a loop that tests every sphere against the six frustum planes and
//   every occluder;
// - world matrices of 1,000 trees of 50 nodes with a tenth of the nodes moved each frame, against
//   recomputing every node of every tree every frame;
// - 100 instances of a 5,000-vertex skinned model, with the bones moving and with them still
//   (skinning skipped).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/scene/dynamic_mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/tests/recording_fakes.h"

namespace {

using namespace kovo;
using math::Quaternion;
using math::Vec3;

// Each benchmark builds its scene before the timed loop and then repeats one frame's work inside
// it. Both culling benchmarks build the same CullScene, and both matrix benchmarks use the same
// parent layout of 50 nodes, so each pair does comparable work. The screen source is state shared
// through a free function: it is set before a camera is created and cleared again when the
// benchmark ends. The scene manager is handed plain pointers, while the benchmarks keep ownership
// of cameras, renderables and occluders.
scene::ScreenInfo Screen() { return scene::ScreenInfo{1280, 720, 0, true}; }

// Drawing costs no more than an increment, so the time measured is the manager's own work and not
// that of the objects.
class Sphere : public scene::Renderable {
 public:
  int32_t OnFrame() override { return 1; }
  void PrepareRender() override {}
  void Render() override { ++drawn; }
  int drawn = 0;
};

struct CullScene {
  CullScene() {
    scene::SetScreenSource(Screen);
    camera = std::make_unique<scene::Camera>(Vec3(0, 0, 0), Quaternion());
    camera->SetFarPlane(2000.0f);
    camera->Update();
    // The fixed seed gives both culling benchmarks the same spheres and occluders, which their
    // comparison depends on.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f), radius(0.2f, 20.0f);
    for (int i = 0; i < 10000; ++i) {
      spheres.push_back(std::make_unique<Sphere>());
      // Scaling the third coordinate by 0.1 flattens the cloud: x and y span -1000 to 1000, z only
      // -100 to 100.
      spheres.back()->centre = Vec3(spread(random), spread(random), spread(random) * 0.1f);
      spheres.back()->radius = radius(random);
    }
    for (int i = 0; i < 20; ++i) {
      occluders.emplace_back(Vec3(40, 5, 30));
      // The boxes stand in a row along negative y, from -50 for the first to -50 - 30 * 19 = -620
      // for the last, with x scattered between -200 and 200.
      occluders.back().SetTransform(Vec3(spread(random) * 0.2f, -50.0f - 30.0f * i, 0), Quaternion());
    }
  }
  ~CullScene() { scene::SetScreenSource(nullptr); }
  std::unique_ptr<scene::Camera> camera;
  std::vector<std::unique_ptr<Sphere>> spheres;
  // Held by value and handed out by address, so the vector must not grow once a manager has been
  // given its elements.
  std::vector<scene::BoxOccluder> occluders;
};

void BM_SceneCull(benchmark::State& state) {
  CullScene setup;
  scene::SceneMgr manager;
  manager.SetCamera(setup.camera.get());
  manager.SetOcclusionCulling(true);
  manager.SetMinScreenSize(3.0f);
  for (auto _ : state) {
    // Spheres and occluders are submitted anew in every iteration, so the cost of adding them is
    // part of the measured frame.
    for (auto& s : setup.spheres) manager.Add(s.get());
    for (scene::BoxOccluder& o : setup.occluders) manager.AddOccluder(&o);
    manager.Render();
  }
  state.counters["ms/frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                  benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SceneCull)->Unit(benchmark::kMillisecond);

void BM_BruteForceCull(benchmark::State& state) {
  CullScene setup;
  scene::Frustum& frustum = setup.camera->GetFrustum();
  // The camera stays still, so one update of the occluders before the loop serves all iterations
  // and stays out of the timing.
  for (scene::BoxOccluder& o : setup.occluders) o.Update(setup.camera.get());
  for (auto _ : state) {
    int drawn = 0;
    for (auto& s : setup.spheres) {
      bool outside = false;
      // A positive plane value lies on the outer side. With radius 3, a centre at 5 is outside and
      // ends the plane loop early, while a centre at 2 still reaches in and goes on to the next
      // plane.
      for (int p = 0; p < 6 && !outside; ++p) outside = frustum.GetPlane(p).Evaluate(s->centre) > s->radius;
      if (outside) continue;
      bool hidden = false;
      // Once one box hides the sphere, the short circuit skips the remaining IsOccluded calls,
      // though the loop itself runs on.
      for (const scene::BoxOccluder& o : setup.occluders) hidden = hidden || o.IsOccluded(s->centre, s->radius) == 1;
      if (!hidden) ++drawn;
    }
    benchmark::DoNotOptimize(drawn);
  }
}
BENCHMARK(BM_BruteForceCull)->Unit(benchmark::kMillisecond);

// ---- world matrices ----

class Tree : public scene::NodeTree {
 public:
  explicit Tree(size_t count) {
    records_.resize(count);
    for (size_t i = 1; i < count; ++i) {
      // This is the index layout of a binary heap: nodes 1 and 2 hang from node 0, and node 49
      // from (49 - 1) / 2 = 24. A parent's index is always below its child's. Record 0 keeps its
      // default parent.
      records_[i].parent = static_cast<int32_t>((i - 1) / 2);
      records_[(i - 1) / 2].children.push_back(static_cast<int32_t>(i));
    }
    BuildNodes(records_);
  }

 private:
  std::vector<scene::NodeRecord> records_;
};

void BM_WorldMatricesLazy(benchmark::State& state) {
  std::vector<std::unique_ptr<Tree>> trees;
  for (int i = 0; i < 1000; ++i) trees.push_back(std::make_unique<Tree>(50));
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    for (auto& tree : trees) {
      // Moves nodes 0, 10, 20, 30 and 40, five of the 50. The growing t gives them a new position
      // each frame, and the update below then starts at the root.
      for (int32_t n = 0; n < 50; n += 10) tree->GetNode(n)->SetPosition(Vec3(t, 0, 0));
      tree->GetNode(0)->UpdateHierarchy();
    }
  }
}
BENCHMARK(BM_WorldMatricesLazy)->Unit(benchmark::kMillisecond);

void BM_WorldMatricesEveryNode(benchmark::State& state) {
  std::vector<math::Matrix4> local(50), world(50);
  std::vector<int32_t> parent(50);
  for (int i = 0; i < 50; ++i) parent[i] = i == 0 ? -1 : (i - 1) / 2;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    for (int tree = 0; tree < 1000; ++tree) {
      for (int n = 0; n < 50; ++n) {
        local[n] = math::Matrix4::FromTransform(Vec3(n % 10 == 0 ? t : 0.0f, 0, 0), Quaternion());
        // Parents come before children in index order, so world[parent[n]] already holds this
        // frame's matrix. Visiting the nodes in another order would mix in matrices of the
        // previous tree.
        world[n] = parent[n] < 0 ? local[n] : math::Matrix4::Multiply(local[n], world[parent[n]]);
      }
      // Marks the matrices as used, so that the compiler cannot drop the computation.
      benchmark::DoNotOptimize(world.data());
    }
  }
}
BENCHMARK(BM_WorldMatricesEveryNode)->Unit(benchmark::kMillisecond);

// ---- skinned instances ----

class SkinningDriver : public video::testing::RecordingDriver {
 public:
  SkinningDriver() { recordJobs = false; }
  // Runs the task at once on the calling thread, which puts its cost inside the measured frame. A
  // job without a task is passed straight on.
  bool SubmitJob(const video::RenderJob& job, const TaskPtr& task, int group) override {
    if (task != nullptr) task->Run();
    return RecordingDriver::SubmitJob(job, group);
  }
};

std::shared_ptr<scene::ModelBase> SkinnedBase() {
  scene::test::SubMeshDesc sub;
  sub.vertexCount = 5000;
  sub.values[scene::kAttributePositions].resize(5000);
  sub.boneIndices.resize(5000);
  sub.weights.resize(5000);
  for (uint16_t v = 0; v < 5000; ++v) {
    sub.values[scene::kAttributePositions][v] = {v * 0.001f, 0, 0, 1};
    // Each vertex blends two neighbouring bones, wrapping at eight: vertex 7 uses bones 7 and 0.
    // The weights 128 and 127 add up to 255, and the two spare slots weigh nothing.
    sub.boneIndices[v] = {static_cast<uint8_t>(v % 8), static_cast<uint8_t>((v + 1) % 8), 0, 0};
    sub.weights[v] = {128, 127, 0, 0};
  }
  sub.bones.resize(8);
  // Bone b follows node b + 1, because node 0 is the common parent of the eight bone nodes.
  for (uint16_t b = 0; b < 8; ++b) sub.bones[b].node = static_cast<uint16_t>(b + 1);
  scene::test::ModelDesc desc = scene::test::OneMeshModel({sub}, true);
  desc.nodes.resize(9);
  for (int i = 1; i < 9; ++i) desc.nodes[i].parent = 0;
  const std::vector<uint8_t> bytes = scene::test::WriteModelFile(desc).bytes;
  auto* stream = new stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  auto base = std::make_shared<scene::ModelBase>();
  base->SetName(String("skinned.pig"));
  base->SetSelf(base);
  if (!base->SetStream(stream) || !base->Load()) return nullptr;
  return base;
}

void BM_SkinnedInstances(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  scene::SetScreenSource(Screen);
  SkinningDriver driver;
  auto base = SkinnedBase();
  auto technique = std::make_shared<video::RenderTechnique>();
  technique->passes.push_back(std::make_unique<video::RenderPass>(technique.get()));
  video::AttributeInput positions;
  positions.bound = true;
  technique->passes[0]->materialInputs.attributes.Add(String("position"), positions);
  std::vector<std::unique_ptr<scene::Model>> models;
  for (int i = 0; i < 100; ++i) {
    models.emplace_back(base->CreateInstance());
    // All instances share one technique, whose single pass has the position input marked as bound.
    models.back()->GetMaterialForWrite(0).SetTechnique(technique);
  }
  scene::Camera camera(Vec3(0, 10, 0), Quaternion());
  scene::SceneMgr manager;
  manager.SetCamera(&camera);
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    for (auto& model : models) {
      // Node 1 drives bone 0, so one moved node per instance is enough to change the pose. With
      // the argument 0 no node is touched after setup.
      if (moving) model->GetNode(1)->SetPosition(Vec3(0, 0, t));
      manager.Add(model.get());
    }
    manager.Render();
  }
  models.clear();
  scene::SetScreenSource(nullptr);
}
BENCHMARK(BM_SkinnedInstances)->ArgName("moving")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
