/*
 * Checks how collision meshes are read from bytes and how CollisionMeshMgr caches them by file
 * name. The load tests build a MeshFile, usually from FlatSquare, spoil one thing in it or in its
 * written bytes, and expect the load to fail. The manager tests write real files into a temporary
 * folder mounted in the StreamMgr singleton, which must rescan before it sees a new or changed
 * file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/ext/collision_mesh.h"
#include "engine/ext/tests/collision_mesh_writer.h"
#include "engine/stream/stream_mgr.h"

namespace {

using kovo::String;
using kovo::physics::CollisionMesh;
using kovo::physics::CollisionMeshMgr;
using kovo::physics::testing::FlatSquare;
using kovo::physics::testing::MeshFile;
using kovo::physics::testing::WriteCollisionMesh;
using kovo::math::Vec3;

bool Load(CollisionMesh& mesh, const std::vector<uint8_t>& bytes) { return mesh.LoadFromBytes(bytes.data(), bytes.size()); }

TEST(CollisionMeshLoad, GoodFile) {
  MeshFile file;
  // Three vertices, (0, 0, 0), (2, 0, -1) and (0, 3, 4). The bounds take the smallest and largest
  // value of each axis separately, so neither corner has to be a vertex.
  file.vertices = {0, 0, 0, 2, 0, -1, 0, 3, 4};
  file.secondRecords = {1, 2, 3};
  file.materials = {{"road", 5}};
  file.triangles = {{0, 1, 2, 77, 0}};
  file.trailingRecords = {4, 5, 6, 7, 8, 9};
  CollisionMesh mesh;
  ASSERT_TRUE(Load(mesh, WriteCollisionMesh(file)));
  EXPECT_EQ(mesh.GetTriangleCount(), 1u);
  EXPECT_EQ(mesh.GetBounds().min, Vec3(0, 0, -1));
  EXPECT_EQ(mesh.GetBounds().max, Vec3(2, 3, 4));
  EXPECT_EQ(mesh.GetMaterialIds(), std::vector<int32_t>{5});
  EXPECT_STREQ(mesh.GetMaterialNames()[0].c_str(), "road");
  EXPECT_EQ(mesh.GetTriangleWords(), std::vector<uint32_t>{77});
  EXPECT_EQ(mesh.GetSecondRecords().size(), 3u);
  EXPECT_EQ(mesh.GetTrailingRecords().size(), 6u);
}

TEST(CollisionMeshLoad, EveryCutFails) {
  // With one trailing record the file is 136 bytes: 56 up to the second count, 4 for that count,
  // 22 of materials, 38 of triangles and 16 of trailing data. Lengths 0 to 135 must fail.
  MeshFile file = FlatSquare(1.0f);
  file.trailingRecords = {1, 2, 3};
  const std::vector<uint8_t> bytes = WriteCollisionMesh(file);
  for (size_t length = 0; length < bytes.size(); ++length) {
    CollisionMesh mesh;
    EXPECT_FALSE(mesh.LoadFromBytes(bytes.data(), length)) << "cut at " << length;
    // Cuts from 120 bytes on fall after the complete triangle block, so a failed load must also
    // leave behind nothing it had already read.
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
  }
  CollisionMesh mesh;
  EXPECT_TRUE(Load(mesh, bytes));
}

TEST(CollisionMeshLoad, RejectsBadContents) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* why;
    // A plain function pointer accepts only lambdas without captures, so an edit has to create the
    // values it needs itself.
    void (*edit)(MeshFile&);
  } cases[] = {
      {"version 101", [](MeshFile& f) { f.version = 101; }},
      {"first index past the vertices", [](MeshFile& f) { f.triangles[1].i0 = 4; }},
      {"second index past the vertices", [](MeshFile& f) { f.triangles[0].i1 = 4; }},
      {"third index past the vertices", [](MeshFile& f) { f.triangles[1].i2 = 0xFFFFFFFFu; }},
      {"material past the table", [](MeshFile& f) { f.triangles[0].material = 2; }},
      {"no vertex", [](MeshFile& f) { f.vertices.clear(); f.triangles.clear(); }},
      {"no triangle", [](MeshFile& f) { f.triangles.clear(); }},
      {"non-finite vertex", [](MeshFile& f) { f.vertices[4] = std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    // A fresh square for each case keeps one edit from leaking into the next. It has vertices 0 to
    // 3 and materials 0 and 1, so index 4 and material 2 are the first values out of range.
    MeshFile file = FlatSquare(1.0f);
    c.edit(file);
    CollisionMesh mesh;
    EXPECT_FALSE(Load(mesh, WriteCollisionMesh(file))) << c.why;
  }
  (void)nan;
}

TEST(CollisionMeshLoad, HugeCountsAllocateNothing) {
  struct Case {
    const char* why;
    size_t offset;  // byte offset of the count to replace in FlatSquare's file
  };
  const std::vector<uint8_t> good = WriteCollisionMesh(FlatSquare(1.0f));
  // version 4, vertex count at 4, 4 vertices (48 bytes), second count at 56; materials at 60: count byte,
  // "road" (2 + 4), "grass" (2 + 5), ids (8) -> triangle count at 60 + 1 + 6 + 7 + 8 = 82; trailing after 2 x 17.
  const Case cases[] = {{"vertex count", 4}, {"second count", 56}, {"triangle count", 82}, {"trailing count", 82 + 4 + 34}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Guards the test's own write. The trailing count is at offset 120 in a 124 byte file, so the
    // last case just fits.
    ASSERT_LE(c.offset + 4, bytes.size());
    // All four bytes are 0xFF, so the count reads 4294967295 in either byte order. As vertices of
    // 12 bytes that would be over 51 GB, so the count has to be checked against the bytes left
    // before any allocation.
    bytes[c.offset] = bytes[c.offset + 1] = bytes[c.offset + 2] = bytes[c.offset + 3] = 0xFF;
    CollisionMesh mesh;
    EXPECT_FALSE(Load(mesh, bytes)) << c.why;
  }
}

TEST(CollisionMeshLoad, SetMaterialReplacesTheTable) {
  MeshFile file = FlatSquare(1.0f);
  file.materials = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  file.triangles[1].material = 3;
  CollisionMesh mesh;
  ASSERT_TRUE(Load(mesh, WriteCollisionMesh(file)));
  mesh.SetMaterial("ice", 9);
  EXPECT_EQ(mesh.GetMaterialIds(), std::vector<int32_t>{9});
  // Triangle 1 used material 3. With a single entry left in the table that index would be out of
  // range, so the triangle indices are reset to 0 too.
  EXPECT_EQ(mesh.GetTriangleMaterials(), (std::vector<uint8_t>{0, 0}));
}

class CollisionMeshMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/collision_mesh_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // The stream manager is shared by the whole process; mounts left by an earlier test could
    // otherwise supply files to this one.
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(String(folder_.c_str()), String());
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const MeshFile& file) {
    const std::vector<uint8_t> bytes = WriteCollisionMesh(file);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the rescan.
    std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    kovo::stream::StreamMgr::GetInstance().RescanAll();
  }
  std::filesystem::path folder_;
};

// Two kinds of failure are kept apart. A file that exists but doesn't parse is tried again at the
// next Get, while a name that had no file goes on returning null from this manager, even after the
// file appears and a rescan has run.
TEST_F(CollisionMeshMgrTest, CachesAndRetriesBadVersions) {
  Write("road.col", FlatSquare(1.0f));
  MeshFile wrong = FlatSquare(1.0f);
  wrong.version = 101;
  Write("wrong.col", wrong);
  CollisionMeshMgr mgr;
  CollisionMesh* road = mgr.Get("road.col");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(mgr.Get("road.col"), road);
  EXPECT_EQ(mgr.Get("wrong.col"), nullptr);
  Write("wrong.col", FlatSquare(2.0f));
  EXPECT_NE(mgr.Get("wrong.col"), nullptr) << "a failed load is not cached";
  EXPECT_EQ(mgr.Get("none.col"), nullptr);
  Write("none.col", FlatSquare(2.0f));
  kovo::stream::StreamMgr::GetInstance().RescanAll();
  EXPECT_EQ(mgr.Get("none.col"), nullptr) << "a missing file is cached";
}

TEST_F(CollisionMeshMgrTest, MaterialOverrideStaysWithTheEntityThatAskedForIt) {
  Write("road.col", FlatSquare(1.0f));
  CollisionMeshMgr mgr;
  CollisionMesh* plain = mgr.Get("road.col");
  CollisionMesh* iced = mgr.GetWithMaterial("road.col", "ice", 42);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(iced, nullptr);
  // The override lives in a mesh of its own. Changing the shared one would give every user of
  // road.col the ice material in place of ids 5 and 9.
  EXPECT_NE(plain, iced);
  EXPECT_EQ(iced->GetMaterialIds(), std::vector<int32_t>{42});
  EXPECT_EQ(plain->GetMaterialIds(), (std::vector<int32_t>{5, 9}));
  EXPECT_EQ(mgr.Get("road.col")->GetTriangleMaterials(), (std::vector<uint8_t>{0, 1})) << "later users keep the file's";
  // Asking again with the same file and material returns the existing copy, so it is not built
  // twice.
  EXPECT_EQ(mgr.GetWithMaterial("road.col", "ice", 42), iced);
}

}  // namespace
