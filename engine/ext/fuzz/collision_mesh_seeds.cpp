// Seeds of the collision-mesh fuzz target, written by the tests' mesh writer.

#include "cmake/fuzz_seeds.h"
#include "engine/ext/tests/collision_mesh_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace kovo::physics::testing;
  folder.Write("square.col", WriteCollisionMesh(FlatSquare(2.0f)));
  MeshFile records = FlatSquare(1.0f);
  records.secondRecords = {1, 2, 3};
  records.trailingRecords = {4, 5, 6};
  folder.Write("records.col", WriteCollisionMesh(records));
  folder.Write("grid.col", WriteCollisionMesh(Grid(4, 1.0f)));
}

}  // namespace kovo::fuzz
