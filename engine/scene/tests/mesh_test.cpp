/*
 * Writes small model files into memory, loads them through a model base, and checks what a
 * sub-mesh makes of its stored vertex block: driver geometry, skinning source records and pooled
 * skinned copies. Descriptors go through WriteModelFile to bytes, LoadedModel turns the bytes into
 * a SubMesh, and the recording driver in the fixture keeps what was built for inspection.
 * Attributes have to be requested before GetGeometry, because an empty request builds nothing, and
 * the tests that skin successfully build the geometry first. The damage tests patch bytes at
 * offsets reported by the writer and expect the load to pass and the build to fail.
 */
#include "engine/scene/mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/scene/model_base.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/frame_counters.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::scene {
namespace {

using test::ModelDesc;
using test::SubMeshDesc;
using video::testing::RecordingGeometry;

// Sub hands out raw pointers into the model, so the LoadedModel has to stay in scope for as long
// as the sub-mesh is used.
struct LoadedModel {
  explicit LoadedModel(const std::vector<uint8_t>& bytes) {
    auto* stream = new stream::MemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    base = std::make_shared<ModelBase>();
    base->SetName("mesh.pig");
    // Load is skipped when the stream is refused, so ok is true after both steps have succeeded.
    ok = base->SetStream(stream) && base->Load();
  }
  // Reads the first mesh slot at level 0 without checks. Assert ok first, because a failed load
  // leaves the slot list empty.
  SubMesh* Sub(size_t index = 0) const { return base->GetMeshSlots()[0].levels[0]->GetSubMesh(index); }
  std::shared_ptr<ModelBase> base;
  bool ok = false;
};

// The cast is unchecked. It holds because geometry in these tests comes from the RecordingDriver;
// a null geometry stays null, so assert on it before following the result.
RecordingGeometry* Recorded(const video::GeometryPtr& geometry) { return static_cast<RecordingGeometry*>(geometry.get()); }

// Two triangles over four vertices. The x value is 0.1 x (a + 1) + 0.01 x v, which makes a mix-up
// of attributes or vertices show: attribute 0 of vertex 2 is {0.12, -0.12, 0.06, 0.25}.
SubMeshDesc Quad(uint32_t encoding, uint32_t attributes) {
  SubMeshDesc sub;
  sub.encoding = encoding;
  sub.attributes = attributes;
  sub.vertexCount = 4;
  sub.indices = {0, 1, 2, 2, 1, 3};
  // Values are filled for all attributes, whatever the mask says, so a test can look up an
  // expected value without caring which attributes were asked for.
  for (int a = 0; a < kAttributeCount; ++a) {
    for (int v = 0; v < 4; ++v) {
      const float base = 0.1f * (a + 1) + 0.01f * v;
      sub.values[a].push_back({base, -base, base * 0.5f, a == kAttributeColors ? 200.0f : 0.25f});
      // Colours are given on a 0 to 255 scale. Red is 10 x v, so vertex 3 holds 30 and the copied
      // byte identifies its vertex.
      if (a == kAttributeColors) sub.values[a].back() = {10.0f * v, 20, 30, 255};
    }
  }
  return sub;
}

// A new fixture, and with it a new driver, exists for each test. The models are locals of the test
// body, so they are destroyed before the driver.
class MeshTest : public ::testing::Test {
 protected:
  video::testing::RecordingDriver driver;
};

// The generation goes up on a changed request, on a build and on a release. Traced here: 0 after a
// request that filters to nothing, 1 after the first real request, 2 after its build, 3 after the
// changed request, 4 after the second build, then 5 and 6 for the two releases.
TEST_F(MeshTest, RequestsDecideWhatIsBuiltAndWhenTheGenerationMoves) {
  const uint32_t positionsAndUv = AttributeBit(kAttributePositions) | AttributeBit(kAttributeUv0);
  LoadedModel model(WriteModelFile(test::OneMeshModel({Quad(0, positionsAndUv)})).bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* sub = model.Sub();
  EXPECT_FALSE(sub->GetGeometry());  // nothing requested: nothing built
  sub->SetRequestedAttributes(AttributeBit(kAttributeNormals));  // absent: still nothing
  // The request is masked with the attributes the file holds, so GetRequested can return less than
  // was set.
  EXPECT_EQ(sub->GetRequested(), 0u);
  EXPECT_EQ(sub->GetGeneration(), 0u);
  EXPECT_FALSE(sub->GetGeometry());
  EXPECT_TRUE(driver.made.empty());

  sub->SetRequestedAttributes(AttributeBit(kAttributePositions) | AttributeBit(kAttributeNormals));
  EXPECT_EQ(sub->GetRequested(), AttributeBit(kAttributePositions));
  EXPECT_EQ(sub->GetGeneration(), 1u);
  video::GeometryPtr first = sub->GetGeometry();
  ASSERT_TRUE(first);
  // Building raises the generation too, so a value read before GetGeometry is already out of date
  // after it.
  EXPECT_EQ(sub->GetGeneration(), 2u);
  EXPECT_EQ(Recorded(first)->names, (std::vector<String>{"positions"}));
  sub->SetRequestedAttributes(AttributeBit(kAttributePositions));  // same set: nothing moves
  EXPECT_EQ(sub->GetGeneration(), 2u);
  EXPECT_EQ(sub->GetGeometry(), first);

  sub->SetRequestedAttributes(positionsAndUv);  // a different set: released, raised once
  EXPECT_EQ(sub->GetGeneration(), 3u);
  // HasGeometry asks without building. GetGeometry here would create the second geometry and hide
  // the release.
  EXPECT_FALSE(sub->HasGeometry());
  video::GeometryPtr second = sub->GetGeometry();
  EXPECT_EQ(Recorded(second)->names, (std::vector<String>{"positions", "uv0"}));
  EXPECT_EQ(sub->GetGeneration(), 4u);

  sub->ReleaseGeometry();
  EXPECT_EQ(sub->GetGeneration(), 5u);
  sub->ReleaseGeometry();  // without a geometry it still moves
  EXPECT_EQ(sub->GetGeneration(), 6u);
}

// Packed streams go to the driver in their stored integer form, and the driver is told the
// normalised type. Nothing is expanded to float and no bias or scale is applied on this path.
TEST_F(MeshTest, PackedArraysAreCopiedAsStored) {
  // 16-bit positions, packed uv0, float uv1, colours; normals present but not asked for.
  const uint32_t encoding = 1 | (1u << 6);
  const uint32_t attributes = AttributeBit(kAttributePositions) | AttributeBit(kAttributeNormals) |
                              AttributeBit(kAttributeColors) | AttributeBit(kAttributeUv0) |
                              AttributeBit(kAttributeUv0 + 1);
  SubMeshDesc quad = Quad(encoding, attributes);
  // Odd paddings push the arrays to unaligned offsets, so a reader that ignores or rounds the
  // paddings would pick up the wrong bytes.
  quad.arrayPadding = 5;
  quad.leadPadding = 11;
  LoadedModel model(WriteModelFile(test::OneMeshModel({quad})).bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* sub = model.Sub();
  // Sets every bit except normals. Bits for absent attributes drop out, which leaves the four
  // streams checked below.
  sub->SetRequestedAttributes(~AttributeBit(kAttributeNormals));
  video::GeometryPtr geometry = sub->GetGeometry();
  ASSERT_TRUE(geometry);
  RecordingGeometry& g = *Recorded(geometry);
  EXPECT_EQ(g.names, (std::vector<String>{"positions", "colors", "uv0", "uv1"}));
  ASSERT_EQ(g.descs.size(), 4u);
  struct Expect {
    video::ComponentType type;
    uint32_t components;
  } expected[] = {{video::ComponentType::ShortNorm, 4},
                  {video::ComponentType::UByteNorm, 4},
                  {video::ComponentType::ShortNorm, 2},
                  {video::ComponentType::Float, 2}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g.descs[i].componentType, static_cast<uint8_t>(expected[i].type)) << i;
    EXPECT_EQ(g.descs[i].componentCount, expected[i].components) << i;
  }
  // Four shorts, four bytes, two shorts and two floats make 24 bytes, which puts colours at offset
  // 8, uv0 at 12 and uv1 at 16.
  EXPECT_EQ(g.stride, 8u + 4u + 4u + 8u);
  EXPECT_EQ(g.vertexCount, 4u);
  EXPECT_EQ(g.primitive, video::PrimitiveType::Triangles);
  EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  for (uint32_t v = 0; v < 4; ++v) {
    // Streams are interleaved by vertex: vertex 2 starts at byte 48. The fields are then copied
    // out with memcpy, as a byte buffer promises no alignment for wider types.
    const uint8_t* vertex = g.vertices.data() + v * g.stride;
    int16_t position[4];
    std::memcpy(position, vertex, 8);
    EXPECT_EQ(position[0], test::detail::Quantise16(quad.values[kAttributePositions][v][0]));
    EXPECT_EQ(vertex[8], static_cast<uint8_t>(10 * v));
    int16_t uv0[2];
    std::memcpy(uv0, vertex + 12, 4);
    EXPECT_EQ(uv0[1], test::detail::Quantise16(quad.values[kAttributeUv0][v][1]));
    float uv1[2];
    std::memcpy(uv1, vertex + 16, 8);
    // Exact comparison is right here, because a float array is copied bit for bit.
    EXPECT_EQ(uv1[0], quad.values[kAttributeUv0 + 1][v][0]);
  }
}

// A skinned quad bound to bones 0 and 1 of two.
SubMeshDesc SkinnedQuad(uint32_t encoding, uint32_t attributes) {
  SubMeshDesc sub = Quad(encoding, attributes);
  // Bias and scale matter for packed positions only. With encoding 0 the skinning test below gets
  // the file's x back unchanged, while the 16-bit case expects 1 + 2 x value.
  sub.bias[0] = 1;
  sub.scale[0] = 2;
  sub.bones.resize(2);
  sub.bones[1].inverseBind[12] = -1;  // moves by -1 in x before the node matrix
  sub.boneIndices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
  // Each row adds up to 255. Vertex 2 is the blended one: 51 / 255 = 0.2 of bone 0 and 204 / 255 =
  // 0.8 of bone 1; the others follow a single bone.
  sub.weights = {{255, 0, 0, 0}, {255, 0, 0, 0}, {51, 204, 0, 0}, {255, 0, 0, 0}};
  return sub;
}

// A record starts with four bone index bytes, then four float weights and a four-float position,
// 36 bytes in all. Normals add 16 bytes (52) and a tangent another 16 (68). The last case stores
// two tangent sets, yet the record grows by one.
TEST_F(MeshTest, SkinningSourceRecords) {
  struct Case {
    const char* why;
    uint32_t attributes;
    uint32_t stride;
  } cases[] = {
      {"positions only", AttributeBit(kAttributePositions) | AttributeBit(kAttributeUv0), 36},
      {"with normals", AttributeBit(kAttributePositions) | AttributeBit(kAttributeNormals), 52},
      {"with normals and tangents",
       AttributeBit(kAttributePositions) | AttributeBit(kAttributeNormals) | AttributeBit(kAttributeTangents0) |
           AttributeBit(kAttributeTangents0 + 1),
       68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint32_t encoding = 1 | (2u << 2);  // 16-bit positions, 8-bit normals, float tangents
    SubMeshDesc quad = SkinnedQuad(encoding, c.attributes);
    LoadedModel model(WriteModelFile(test::OneMeshModel({quad}, true)).bytes);
    ASSERT_TRUE(model.ok);
    SubMesh* sub = model.Sub();
    sub->SetRequestedAttributes(~0u);
    video::GeometryPtr geometry = sub->GetGeometry();
    ASSERT_TRUE(geometry);
    // The static geometry of a skinned mesh never holds positions, normals or tangents.
    for (const String& name : Recorded(geometry)->names) {
      EXPECT_TRUE(name == String("uv0") || name == String("colors")) << name.c_str();
    }
    // The stride and size are asserted before any record is read, since the pointer arithmetic
    // below relies on both.
    ASSERT_EQ(sub->GetSkinSourceStride(), c.stride);
    ASSERT_EQ(sub->GetSkinSource().size(), 4u * c.stride);
    // Record 2 belongs to the blended vertex, the one row with two different bones and two
    // non-zero weights.
    const uint8_t* record = sub->GetSkinSource().data() + 2 * c.stride;
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[1], 1);
    float values[12];
    std::memcpy(values, record + kSkinWeightsOffset, 32);
    EXPECT_FLOAT_EQ(values[0], 51 / 255.0f);
    EXPECT_FLOAT_EQ(values[1], 204 / 255.0f);
    // The expected value goes through the same 16-bit rounding as the file: x is about 0.12, so
    // the record should hold about 1 + 2 x 0.12 = 1.24.
    const float stored = test::detail::Quantise16(quad.values[kAttributePositions][2][0]) / 32767.0f;
    EXPECT_FLOAT_EQ(values[4], 1 + 2 * stored);  // bias + scale x value
    EXPECT_FLOAT_EQ(values[7], 1.0f);
    // A 36-byte record has no normal; reading one there would run into the next record.
    if (c.stride >= 52) {
      float normal[4];
      std::memcpy(normal, record + kSkinNormalOffset, 16);
      EXPECT_FLOAT_EQ(normal[1], test::detail::Quantise8(quad.values[kAttributeNormals][2][1]) / 127.0f);
    }
    if (c.stride == 68) {
      float tangent[4];
      std::memcpy(tangent, record + kSkinTangentOffset, 16);
      // The tangent keeps the w from the file, 0.25 here, whereas the position's w is set to 1.
      EXPECT_EQ(tangent[3], quad.values[kAttributeTangents0][2][3]);
    }
  }
}

TEST_F(MeshTest, SkinMovesVerticesByTheirBones) {
  LoadedModel model(
      WriteModelFile(test::OneMeshModel({SkinnedQuad(0, AttributeBit(kAttributePositions))}, true)).bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* sub = model.Sub();
  sub->SetRequestedAttributes(~0u);
  ASSERT_TRUE(sub->GetGeometry());
  // The matrices start as identity and translations sit in elements 12 to 14, so setting one
  // element gives a pure move.
  math::Matrix4 nodes[2];
  nodes[0].m[14] = 10;  // node of bone 0 lifts by 10 in z
  nodes[1].m[13] = 4;   // node of bone 1 moves by 4 in y
  float out[16] = {};
  SkinOutputs outputs;
  outputs.positions = out;
  // The counters may already hold counts from elsewhere, so they are read first and compared as
  // differences.
  const int32_t meshes = video::GetFrameCount(video::kCounterSkinnedSwMeshes);
  const int32_t vertices = video::GetFrameCount(video::kCounterSkinnedSwVertices);
  const uint32_t summary = GetSkinnedVertexCount();
  // The output array has room for 4 vertices of 4 floats. The clamp is what keeps a count of 100
  // from writing past it.
  ASSERT_TRUE(sub->Skin(outputs, 100, nodes));  // clamped to the 4 vertices
  const std::vector<test::Vertex4> p = SkinnedQuad(0, 1).values[kAttributePositions];
  EXPECT_FLOAT_EQ(out[0], p[0][0]);
  EXPECT_FLOAT_EQ(out[2], p[0][2] + 10);
  EXPECT_FLOAT_EQ(out[4], p[1][0] - 1);
  EXPECT_FLOAT_EQ(out[5], p[1][1] + 4);
  EXPECT_NEAR(out[8], p[2][0] - 0.8f, 1e-6f);  // 0.2 of bone 0, 0.8 of bone 1
  EXPECT_NEAR(out[10], p[2][2] + 2, 1e-6f);
  EXPECT_EQ(video::GetFrameCount(video::kCounterSkinnedSwMeshes), meshes + 1);
  EXPECT_EQ(video::GetFrameCount(video::kCounterSkinnedSwVertices), vertices + 4);
  EXPECT_EQ(GetSkinnedVertexCount(), summary + 4);
}

// Output pointers are set for all three streams in every case, so what gets written depends on the
// source records alone. Tangents stored without normals are left out, even though the file has
// them and they were requested.
TEST_F(MeshTest, SkinWritesOnlyTheStreamsTheRecordsHold) {
  struct Case {
    const char* why;
    uint32_t attributes;
    bool normalsWritten;
    bool tangentsWritten;
  } cases[] = {
      {"positions only", AttributeBit(kAttributePositions), false, false},
      {"normals", AttributeBit(kAttributePositions) | AttributeBit(kAttributeNormals), true, false},
      {"tangents without normals", AttributeBit(kAttributePositions) | AttributeBit(kAttributeTangents0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoadedModel model(WriteModelFile(test::OneMeshModel({SkinnedQuad(0, c.attributes)}, true)).bytes);
    ASSERT_TRUE(model.ok);
    SubMesh* sub = model.Sub();
    sub->SetRequestedAttributes(~0u);
    ASSERT_TRUE(sub->GetGeometry());
    // 7 marks floats that Skin has not touched.
    std::vector<float> positions(16, 7.0f), normals(16, 7.0f), tangents(16, 7.0f);
    SkinOutputs outputs;
    outputs.positions = positions.data();
    outputs.normals = normals.data();
    outputs.tangents = tangents.data();
    math::Matrix4 nodes[2];
    ASSERT_TRUE(sub->Skin(outputs, 4, nodes));
    EXPECT_NE(positions[3], 7.0f);
    EXPECT_EQ(normals[0] != 7.0f, c.normalsWritten);
    EXPECT_EQ(tangents[0] != 7.0f, c.tangentsWritten);
  }
}

// Uses 300 bones, more than a one-byte index can address, and points vertices at 64, 65, 200 and
// 255, the highest index a byte can hold.
TEST_F(MeshTest, ManyBonesUseAPaletteOfTheirOwnSize) {
  SubMeshDesc sub = SkinnedQuad(0, AttributeBit(kAttributePositions));
  sub.bones.resize(300);
  sub.boneIndices = {{0, 0, 0, 0}, {255, 0, 0, 0}, {64, 65, 0, 0}, {200, 0, 0, 0}};
  LoadedModel model(WriteModelFile(test::OneMeshModel({sub}, true)).bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* s = model.Sub();
  s->SetRequestedAttributes(~0u);
  ASSERT_TRUE(s->GetGeometry());
  std::vector<math::Matrix4> nodes(300);
  // Node b moves by b in x, so the offset of an output vertex tells which bones moved it. Vertex 2
  // expects 0.2 x 64 + 0.8 x 65 = 64.8.
  for (size_t b = 0; b < nodes.size(); ++b) nodes[b].m[12] = static_cast<float>(b);
  float out[16] = {};
  SkinOutputs outputs;
  outputs.positions = out;
  ASSERT_TRUE(s->Skin(outputs, 4, nodes.data()));
  EXPECT_FLOAT_EQ(out[4], sub.values[0][1][0] + 255);
  EXPECT_NEAR(out[8], sub.values[0][2][0] + 0.2f * 64 + 0.8f * 65, 1e-4f);
  EXPECT_FLOAT_EQ(out[12], sub.values[0][3][0] + 200);
}

// Each user gets a copy of its own, found again by the user's address. A copy changes hands once
// it is released or has been idle for more than 20 frames, and one left idle past 500 frames loses
// its geometry.
TEST_F(MeshTest, SkinnedCopiesArePooledPerUser) {
  LoadedModel model(
      WriteModelFile(test::OneMeshModel({SkinnedQuad(0, AttributeBit(kAttributePositions) |
                                                            AttributeBit(kAttributeNormals) |
                                                            AttributeBit(kAttributeUv0))},
                                        true))
          .bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* sub = model.Sub();
  // Only the addresses serve, as user keys; the values are never read.
  int a, b, c;
  EXPECT_EQ(sub->AcquireSkinnedCopy(&a), nullptr);  // nothing requested: no static geometry
  sub->SetRequestedAttributes(AttributeBit(kAttributePositions) | AttributeBit(kAttributeUv0));
  // Frame numbers advance with each frame the driver renders.
  auto advance = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      driver.BeginFrame();
      driver.EndFrame();
    }
  };
  advance(30);
  SkinnedCopy* copyA = sub->AcquireSkinnedCopy(&a);
  SkinnedCopy* copyB = sub->AcquireSkinnedCopy(&b);
  ASSERT_NE(copyA, nullptr);
  ASSERT_NE(copyB, nullptr);
  EXPECT_NE(copyA, copyB);
  EXPECT_EQ(sub->AcquireSkinnedCopy(&a), copyA);
  RecordingGeometry& g = *Recorded(copyA->geometry);
  EXPECT_EQ(g.names, (std::vector<String>{"positions"}));  // normals were not requested
  // Streams that skinning does not change are shared with the static geometry instead of being
  // duplicated per user.
  EXPECT_EQ(g.sharedNames, (std::vector<String>{"uv0"}));
  EXPECT_EQ(g.descs[0].componentCount, 4u);
  EXPECT_EQ(g.descs[0].storage, static_cast<uint8_t>(video::StreamStorage::Dynamic));

  advance(10);
  sub->AcquireSkinnedCopy(&b);  // b stays busy, a goes idle
  // Copy A was last used 10 + 11 = 21 frames ago and copy B 11 frames ago, so just A is past the
  // limit of 20.
  advance(11);
  // Holding a reference keeps the old geometry alive, so a replacement could not land on the same
  // address and pass the check by chance.
  const video::GeometryPtr geometryA = copyA->geometry;
  SkinnedCopy* copyC = sub->AcquireSkinnedCopy(&c);
  EXPECT_EQ(copyC, copyA);  // idle for more than 20 frames: taken with its geometry
  EXPECT_EQ(copyC->geometry, geometryA);
  EXPECT_EQ(copyC->user, &c);

  sub->ReleaseSkinnedCopy(copyB);
  // User a lost its copy to c above, so it has to take another one. B has been idle for 11 frames,
  // too few to be taken without the release.
  EXPECT_EQ(sub->AcquireSkinnedCopy(&a), copyB);  // released: any user may take it at once

  advance(600);
  SkinnedCopy* first = sub->AcquireSkinnedCopy(&c);
  EXPECT_EQ(first, copyA);
  // The emptied copy stays in the pool, which is why copyB can still be read here.
  EXPECT_FALSE(copyB->geometry);  // idle past 500 frames behind the taken one: emptied
  EXPECT_EQ(copyB->user, nullptr);

  sub->SetRequestedAttributes(AttributeBit(kAttributePositions));
  // Copies are built for one attribute set, so a changed request drops their geometry along with
  // the static one.
  EXPECT_FALSE(copyA->geometry);
  sub->ReleaseSkinnedCopies();
  EXPECT_TRUE(sub->GetSkinnedCopies().empty());
}

// Poisons one field of a good sub-mesh; the load succeeds and the build fails cleanly.
TEST_F(MeshTest, DamagedVertexBlocksFailTheBuild) {
  ModelDesc desc = test::OneMeshModel({SkinnedQuad(0, AttributeBit(kAttributePositions) | AttributeBit(kAttributeUv0))},
                                      true);
  const test::WrittenModel good = WriteModelFile(desc);
  {
    LoadedModel model(good.bytes);
    ASSERT_TRUE(model.ok);
    // The unpatched file has to build, otherwise the failures below would prove nothing about the
    // patched fields.
    model.Sub()->SetRequestedAttributes(~0u);
    ASSERT_TRUE(model.Sub()->GetGeometry());
  }
  // Offsets select single elements. With 2-byte indices, byte 4 is the third index, and 4 is one
  // past the last vertex. With four bone bytes per vertex, byte 9 is the second bone of vertex 2,
  // which has weight 204 and so is used.
  struct Case {
    const char* why;
    const char* field;
    size_t plus;  // bytes after the field's offset
    uint64_t value;
    int size;
  } cases[] = {
      {"lead padding longer than the block", "sub0 lead padding", 0, 0xFFFF, 2},
      {"lead padding eating the arrays", "sub0 lead padding", 0, 100, 2},
      {"array padding at its maximum", "sub0 padding0", 0, 0xFFFF, 2},
      {"array padding past the block", "sub0 padding7", 0, 200, 2},
      {"vertex count at its maximum", "sub0 vertices", 0, 0xFFFF, 2},
      {"index count at its maximum", "sub0 indices", 0, 0xFFFFFFFF, 4},
      {"index count not a multiple of 3", "sub0 indices", 0, 5, 4},
      {"an index equal to the vertex count", "sub0 index data", 4, 4, 2},
      {"a first bone index equal to the bone count", "sub0 bone indices", 0, 2, 1},
      {"a second bone index past the bones", "sub0 bone indices", 9, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case patches a new copy, so damage does not add up from case to case.
    std::vector<uint8_t> bytes = good.bytes;
    ASSERT_TRUE(good.offsets.count(c.field)) << c.field;
    stream::testing::PatchLe(bytes, good.offsets.at(c.field) + c.plus, c.value, c.size);
    LoadedModel model(bytes);
    ASSERT_TRUE(model.ok);  // the vertex block is only read when the geometry is built
    SubMesh* sub = model.Sub();
    sub->SetRequestedAttributes(~0u);
    EXPECT_FALSE(sub->GetGeometry());
    EXPECT_TRUE(sub->HasBuildFailed());
    EXPECT_TRUE(sub->GetSkinSource().empty());
    // A failed build has to stay harmless for every later call: no copy is handed out, and Skin
    // returns false.
    EXPECT_EQ(sub->AcquireSkinnedCopy(this), nullptr);
    float out[16];
    SkinOutputs outputs;
    outputs.positions = out;
    math::Matrix4 nodes[2];
    EXPECT_FALSE(sub->Skin(outputs, 4, nodes));
  }
}

TEST_F(MeshTest, SkinnedMeshWithoutBonesRefusesItsVertices) {
  SubMeshDesc sub = SkinnedQuad(0, AttributeBit(kAttributePositions));
  // The vertices still name bones 0 and 1, but the table is empty, so no index can be valid. The
  // load accepts this and the build refuses it.
  sub.bones.clear();
  LoadedModel model(WriteModelFile(test::OneMeshModel({sub}, true)).bytes);
  ASSERT_TRUE(model.ok);
  model.Sub()->SetRequestedAttributes(~0u);
  EXPECT_FALSE(model.Sub()->GetGeometry());
}

TEST_F(MeshTest, BoneIndicesAfterAZeroWeightAreNotUsed) {
  SubMeshDesc sub = SkinnedQuad(0, AttributeBit(kAttributePositions));
  // Index 250 is far past the two bones. The fourth weight is 9, yet it is not reached, because
  // the blend stops at the first zero weight.
  sub.boneIndices[0] = {1, 0, 250, 250};
  sub.weights[0] = {200, 55, 0, 9};  // the zero third weight ends the blend before index 250
  LoadedModel model(WriteModelFile(test::OneMeshModel({sub}, true)).bytes);
  ASSERT_TRUE(model.ok);
  model.Sub()->SetRequestedAttributes(~0u);
  EXPECT_TRUE(model.Sub()->GetGeometry());
}

TEST_F(MeshTest, NoDriverGeometryFailsTheBuild) {
  LoadedModel model(WriteModelFile(test::OneMeshModel({Quad(0, 1)})).bytes);
  ASSERT_TRUE(model.ok);
  // The sub-mesh data is valid, so the refusal by the driver is the sole cause of the failed
  // build.
  driver.allowGeometry = false;
  model.Sub()->SetRequestedAttributes(1);
  EXPECT_FALSE(model.Sub()->GetGeometry());
}

}  // namespace
}  // namespace kovo::scene
