// Seeds of the particle-effect fuzz target, written by the tests' effect writer: one emitter of
// each shape, influences of every kind, material parameters and textures, several emitters.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "engine/ps/tests/effect_writer.h"

namespace kovo::fuzz {

// Fills records in memory and writes each combination as one complete effect, under names that
// stay the same from run to run.
void WriteSeeds(SeedFolder& folder) {
  using ps::test::EmitterRecord;
  using ps::test::InfluenceRecord;
  using ps::test::ShapeRecord;
  // The order fixes the file names: shape-0.ps holds the sphere and shape-3.ps the disk.
  const ShapeRecord shapes[] = {ShapeRecord::Sphere(1.0f, 0.5f), ShapeRecord::Box(1.0f, 2.0f, 3.0f),
                                ShapeRecord::Rectangle(2.0f, 1.0f), ShapeRecord::Disk(1.5f, 3.0f)};
  int index = 0;
  for (const ShapeRecord& shape : shapes) {
    EmitterRecord emitter;
    emitter.shape = shape;
    // Set after the shape is assigned, since that assignment replaces the whole record, count
    // included.
    emitter.shape.count = 20;
    emitter.def.keyframes.resize(4);
    folder.Write("shape-" + std::to_string(index++) + ".ps", ps::test::WriteEffect({emitter}));
  }

  // Gathers the optional settings in one emitter, which is written alone and again beside a plain
  // one.
  EmitterRecord rich;
  rich.shape.count = 10;
  rich.shape.loop = 1;
  rich.shape.prewarm = 200;
  rich.def.localSpace = 1;
  rich.def.randomSpinSign = 1;
  rich.def.blendType = 1;
  rich.def.sizeVariation[0] = 0.5f;
  rich.def.spinVariation = 2.0f;
  rich.def.keyframes.resize(3);
  rich.def.parameters = {{"u_glow", 0.5f}, {"u_speed", 2.0f}};
  rich.def.textures = {"spark.png", "unused"};
  rich.def.doubleSided = 1;
  // The identity rotation in x, y, z, w order, the order in which Force::Read takes it.
  const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  rich.influences = {InfluenceRecord::Gravity(9.8f), InfluenceRecord::Wind(1.0f),
                     InfluenceRecord::Force(rotation, 2.0f), InfluenceRecord::Magnet(0, 1, 0, 3.0f, 5.0f),
                     InfluenceRecord::Brownian(0.5f, 0.25f, 3, 7)};
  folder.Write("influences.ps", ps::test::WriteEffect({rich}));

  // A small plain emitter that follows the rich one, so a loader must find the exact end of the
  // first record to read it.
  EmitterRecord second;
  second.shape = ShapeRecord::Box(0.5f, 0.5f, 0.5f);
  second.shape.count = 5;
  second.def.keyframes.resize(2);
  folder.Write("two-emitters.ps", ps::test::WriteEffect({rich, second}));
  // An empty list covers an effect whose emitter loop has nothing to do.
  folder.Write("no-emitter.ps", ps::test::WriteEffect({}));
}

}  // namespace kovo::fuzz
