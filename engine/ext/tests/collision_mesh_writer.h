#pragma once

// Writes collision mesh files (version 100) for tests, fuzz seeds and benchmarks.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kovo::physics::testing {

struct MeshTriangle {
  uint32_t i0, i1, i2;
  uint32_t word;
  uint8_t material;
};

struct MeshMaterial {
  std::string name;
  int32_t id;
};

struct MeshFile {
  uint32_t version = 100;
  std::vector<float> vertices;  // x, y, z each
  std::vector<float> secondRecords;
  std::vector<MeshMaterial> materials;
  std::vector<MeshTriangle> triangles;
  std::vector<float> trailingRecords;
};

class MeshBytes {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void Raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void Points(const std::vector<float>& points) {
    U32(static_cast<uint32_t>(points.size() / 3));
    for (float v : points) F32(v);
  }
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> WriteCollisionMesh(const MeshFile& mesh) {
  MeshBytes out;
  out.U32(mesh.version);
  out.Points(mesh.vertices);
  out.Points(mesh.secondRecords);
  out.U8(static_cast<uint8_t>(mesh.materials.size()));
  for (const MeshMaterial& m : mesh.materials) {
    out.U16(static_cast<uint16_t>(m.name.size()));
    out.Raw(m.name.data(), m.name.size());
  }
  for (const MeshMaterial& m : mesh.materials) out.U32(static_cast<uint32_t>(m.id));
  out.U32(static_cast<uint32_t>(mesh.triangles.size()));
  for (const MeshTriangle& t : mesh.triangles) {
    out.U32(t.i0);
    out.U32(t.i1);
    out.U32(t.i2);
    out.U32(t.word);
    out.U8(t.material);
  }
  out.Points(mesh.trailingRecords);
  return out.bytes;
}

// A flat square of two triangles in the plane z = height, from (-half, -half) to (half, half),
// facing up, the first triangle with material 0 and the second with material 1 of (road 5, grass 9).
inline MeshFile FlatSquare(float half, float height = 0.0f) {
  MeshFile mesh;
  mesh.vertices = {-half, -half, height, half, -half, height, half, half, height, -half, half, height};
  mesh.materials = {{"road", 5}, {"grass", 9}};
  mesh.triangles = {{0, 1, 2, 0, 0}, {0, 2, 3, 0, 1}};
  return mesh;
}

// A grid of cells x cells squares (two triangles each) of the given cell size centred on the origin
// at z = 0; triangle materials alternate over the two materials of FlatSquare.
inline MeshFile Grid(uint32_t cells, float cellSize) {
  MeshFile mesh;
  mesh.materials = {{"road", 5}, {"grass", 9}};
  const float origin = -0.5f * cellSize * static_cast<float>(cells);
  for (uint32_t y = 0; y <= cells; ++y) {
    for (uint32_t x = 0; x <= cells; ++x) {
      mesh.vertices.insert(mesh.vertices.end(),
                           {origin + cellSize * static_cast<float>(x), origin + cellSize * static_cast<float>(y), 0.0f});
    }
  }
  const uint32_t row = cells + 1;
  for (uint32_t y = 0; y < cells; ++y) {
    for (uint32_t x = 0; x < cells; ++x) {
      const uint32_t a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      mesh.triangles.push_back({a, b, c, 0, 0});
      mesh.triangles.push_back({a, c, d, 0, 1});
    }
  }
  return mesh;
}

}  // namespace kovo::physics::testing
