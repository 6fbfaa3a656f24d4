// One frame of camera work at its heaviest: the camera manager blending a full stack of ten
// follow cameras over a moving target with a shake running, plus a static camera with hand-held
// noise, against the floor of one direct camera through the manager. Besides the paired ratio it
// reports microseconds per frame and the share of the 33 ms frame budget that takes.

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "engine/core/game_random.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/scene/camera.h"

namespace {

using kovo::CameraManager;
using kovo::math::Quaternion;
using kovo::math::Vec3;

constexpr uint32_t kFrameMs = 33;
constexpr double kFrameBudgetNs = 33.0e6;
constexpr int kFramesPerBatch = 200;
// Long enough that no follow camera finishes blending in within a batch, so none is pruned.
constexpr uint32_t kBlendMs = 3600000;

class MovingTarget : public kovo::CameraTarget {
 public:
  Vec3 GetTargetPosition() const override { return position; }
  Quaternion GetTargetRotation() const override { return rotation; }
  Quaternion GetTargetHeading() const override { return rotation; }
  float GetTargetSize() const override { return 2.0f; }

  void Advance() {
    position = position + Vec3(0.5f, 0.0f, 0.02f);
    rotation = Quaternion::Multiply(rotation, kovo::RotationZ(0.01f));
  }

  Vec3 position{0.0f, 0.0f, 1.0f};
  Quaternion rotation;
};

// Ten follow cameras pushed one above the other, all still blending, a shake, a static camera.
struct FullScene {
  FullScene() : manager(&sceneCamera) {
    sceneCamera.SetViewRatioOverride(1.5f);
    for (int i = 0; i < static_cast<int>(CameraManager::kMaxControllers); ++i) {
      auto camera = std::make_unique<kovo::FollowCamera>(8.0f + i, 3.0f, 0.9f, &target, Vec3(0, 0, 1));
      camera->SetDelayTimes(200.0f, 300.0f);
      camera->SetDelaysEnabled(true);
      camera->SetHeightLimits(0.5f, 20.0f);
      manager.PushController(camera.get(), kBlendMs);
      follow.push_back(std::move(camera));
    }
    manager.StartShake(2.0f, 30.0f, 1.0f, 47.0f, kFramesPerBatch * kFrameMs * 2);
    staticCamera = std::make_unique<kovo::StaticCamera>(Vec3(20, 20, 5), 0.8f, &target, Vec3(), 1, 0.5f);
    staticCamera->SetNoise(true, 1.0f);
    staticCamera->SetAutoZoom(true, true);
  }
  ~FullScene() { manager.ClearControllers(); }

  void Frame() {
    target.Advance();
    manager.Update(kFrameMs);
    staticCamera->Update(kFrameMs);
  }

  kovo::scene::Camera sceneCamera;
  MovingTarget target;
  CameraManager manager;
  std::vector<std::unique_ptr<kovo::FollowCamera>> follow;
  std::unique_ptr<kovo::StaticCamera> staticCamera;
};

// The floor: one direct camera through the manager.
struct DirectScene {
  DirectScene() : manager(&sceneCamera) {
    sceneCamera.SetViewRatioOverride(1.5f);
    manager.PushController(&direct, 0);
  }
  ~DirectScene() { manager.ClearControllers(); }

  void Frame() {
    direct.SetPosition(direct.GetPosition() + Vec3(0.5f, 0.0f, 0.0f));
    manager.Update(kFrameMs);
  }

  kovo::scene::Camera sceneCamera;
  CameraManager manager;
  kovo::DirectCamera direct{Vec3(), Quaternion()};
};

// A fresh scene per batch (untimed), so that every batch measures the same blending stack.
template <class Scene>
kovo::bench::TimedBatch FramesOf() {
  return [](int calls) {
    Scene scene;
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) scene.Frame();
    benchmark::DoNotOptimize(scene.sceneCamera.GetPosition());
    return kovo::bench::ThreadCpuNs() - start;
  };
}

void BM_CameraFrame_FullStackVsDirect(benchmark::State& state) {
  kovo::GameRandom::Seed(1);
  kovo::bench::RunPaired(state, kFramesPerBatch, FramesOf<FullScene>(), FramesOf<DirectScene>());
  const double oursNs = state.counters["ours_ns"];
  state.counters["ours_us"] = oursNs / 1000.0;
  state.counters["base_us"] = state.counters["base_ns"] / 1000.0;
  state.counters["budget_share"] = oursNs / kFrameBudgetNs;
}
BENCHMARK(BM_CameraFrame_FullStackVsDirect)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
