// Seeds of the shape-definition fuzz target: one file of every kind of shape.

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  folder.Write("box.xml", R"(<def><shape type="box" name="Total_COL_box" width="2" length="4" height="6"
      position="1 2 3" rotation="0 0 0.7071 0.7071" scale="2 1 1"/></def>)");
  folder.Write("round.xml", R"(<def><shape type="sphere" radius="1"/><shape type="capsule" radius="0.5" height="2"/>
      <shape type="cylinder" radius="1" height="3"/><shape type="plane" plane_normal="0 0 1" plane_const="1"/></def>)");
  folder.Write("hull.xml", R"(<def><shape type="convex hull"><vertices count="4">0 0 0 1 0 0 0 1 0 0 0 1</vertices>
      <poly count="3">0 2 1</poly><poly count="3">0 1 3</poly><poly count="4">1 2 3 0</poly></shape></def>)");
}

}  // namespace kovo::fuzz
