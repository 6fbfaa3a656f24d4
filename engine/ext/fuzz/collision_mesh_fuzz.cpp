// Fuzz target of collision-mesh files: the mesh is loaded and, when it loads, a physics shape is built
// on it (BVH and internal-edge map) and every triangle's material looked up.

#include <cstdint>

#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_shape.h"
#include "engine/stream/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::physics::CollisionMesh mesh;
  mesh.SetName("fuzz.col");
  mesh.SetStream(new kovo::stream::MemoryStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  if (!mesh.Load() || mesh.GetTriangleCount() > 4096) return 0;
  kovo::physics::PhysicsShape shape(&mesh, {1.0f, 1.0f, 2.0f});
  for (uint32_t i = 0; i <= mesh.GetTriangleCount(); ++i) shape.GetMaterial(0, static_cast<int32_t>(i));
  return 0;
}
