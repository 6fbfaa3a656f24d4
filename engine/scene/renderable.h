#pragma once

// The base of everything the scene manager culls and draws: the world bounds that culling reads,
// the results it writes back, the switches that choose which tests apply, and the engine's type
// identity (the family root of model instances, manual objects and path renderables).

#include <cstdint>

#include "engine/core/math.h"
#include "engine/stream/type_id.h"

namespace kovo::scene {

class Renderable {
 public:
  // Values of cullResult.
  static constexpr int32_t kInside = 0;
  static constexpr int32_t kOutside = 1;
  static constexpr int32_t kIntersecting = 2;
  // screenSize when culling did not compute it.
  static constexpr float kScreenSizeNotComputed = 999999.0f;

  KOVO_TYPE_ROOT(Renderable)

  Renderable() = default;
  virtual ~Renderable() = default;
  Renderable(const Renderable&) = delete;
  Renderable& operator=(const Renderable&) = delete;

  // 1 when the object takes part in the current frame.
  virtual int32_t OnFrame() = 0;
  // Called once the object survived culling, before Render.
  virtual void PrepareRender() = 0;
  // Submits the object's render jobs.
  virtual void Render() = 0;

  // World bounding sphere, kept by the derived class.
  math::Vec3 centre;
  float radius = 0.0f;
  // Written by culling.
  float distance = 0.0f;
  float screenSize = 0.0f;
  int32_t cullResult = kInside;
  // World bounding box.
  math::Vec3 boxMin{-1.0f, -1.0f, -1.0f};
  math::Vec3 boxMax{1.0f, 1.0f, 1.0f};
  // Which culling tests apply: distance, frustum, projected size, and the box test after an
  // intersecting sphere test.
  uint8_t distanceTest = 1;
  uint8_t frustumTest = 1;
  uint8_t sizeTest = 1;
  uint8_t boxTest = 0;
};

}  // namespace kovo::scene
