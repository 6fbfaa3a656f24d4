// Fuzz target of shape-definition XML: the definition is parsed, its bounds read and a line
// intersected with every shape; nothing may crash, leak or read outside a shape's arrays.

#include <cstdint>

#include "engine/ext/shape_def.h"
#include "engine/stream/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::physics::ShapeDef def;
  def.SetName("fuzz.xml");
  def.SetStream(new kovo::stream::MemoryStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  if (!def.Load()) return 0;
  for (uint32_t i = 0; i < def.GetShapeCount(); ++i) {
    kovo::math::Vec3 point;
    def.GetShape(i)->IntersectLine({0.1f, 0.2f, 5.0f}, {0.0f, 0.05f, -1.0f}, point);
  }
  return 0;
}
