/*
 * Checks how a geometry lays out its vertex streams and indices, hands them out through locks, and
 * draws them. The plain tests at the top work on layout alone, while the fixture tests bind a 16
 * by 16 target and a colour program and judge a draw by its return value, the frame counters or
 * pixels read back. The usual path is to set the counts, add streams, call Commit, lock, write,
 * unlock and draw. Streams of one storage kind can share an interleaved buffer, so data is written
 * in steps of the stride that GetStreamDesc reports, not of the element size.
 */
#include <GLES3/gl3.h>

#include <cstring>
#include <vector>

#include "engine/video/frame_counters.h"
#include "engine/video/geometry.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

TEST(GeometryLayoutTest, PrimitiveCountsNeverWrap) {
  // Seven vertices give 3 separate lines (7 / 2), 2 separate triangles (7 / 3) and 5 strip
  // triangles (7 - 2). The short counts matter because the arithmetic is unsigned: 0 - 2 would
  // come out as 4294967294 primitives where 0 is expected. A loop of one vertex has no line to
  // close, so it counts 0 rather than 1.
  struct Case {
    PrimitiveType type;
    uint32_t n;
    uint32_t expected;
  } cases[] = {
      {PrimitiveType::Lines, 7, 3},         {PrimitiveType::LineLoop, 7, 7},      {PrimitiveType::LineStrip, 7, 6},
      {PrimitiveType::Triangles, 7, 2},     {PrimitiveType::TriangleStrip, 7, 5}, {PrimitiveType::TriangleFan, 7, 5},
      {PrimitiveType::TriangleStrip, 2, 0}, {PrimitiveType::TriangleFan, 1, 0},   {PrimitiveType::TriangleStrip, 0, 0},
      {PrimitiveType::LineStrip, 0, 0},     {PrimitiveType::LineLoop, 1, 0},      {static_cast<PrimitiveType>(9), 7, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPrimitiveCount(c.type, c.n), c.expected) << int(c.type) << " " << c.n;
}

TEST(GeometryLayoutTest, CommitLaysOutInterleavedStreams) {
  GLES20Geometry g;
  // AddStream returns the new stream's index, counted from 0 in call order, and GetStreamDesc
  // takes that index further down.
  EXPECT_EQ(g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3), 0);
  EXPECT_EQ(g.AddStream("colors", kSemanticColors, StreamStorage::Static, ComponentType::UByteNorm, 4), 1);
  EXPECT_EQ(g.AddStream("uv0", kSemanticUv0, StreamStorage::Static, ComponentType::Float, 2), 2);
  EXPECT_EQ(g.AddStream("flag", kSemanticCustom, StreamStorage::Dynamic, ComponentType::UByte, 1), 3);
  EXPECT_EQ(g.AddStream("weights", kSemanticNodeWeights, StreamStorage::Dynamic, ComponentType::Short, 3), 4);
  EXPECT_EQ(g.AddStream("own", kSemanticNormals, StreamStorage::Separate, ComponentType::Float, 3), 5);
  // Names are compared without regard to case, so this one collides with "positions" although its
  // semantic is still free.
  EXPECT_EQ(g.AddStream("POSITIONS", kSemanticUv1, StreamStorage::Static, ComponentType::Float, 3), -1);  // name
  // The name is new, but "flag" already holds kSemanticCustom, and a semantic can belong to one
  // stream only.
  EXPECT_EQ(g.AddStream("more", kSemanticCustom, StreamStorage::Static, ComponentType::Float, 3), -1);    // semantic
  EXPECT_EQ(g.AddStream("none", kSemanticUv3, StreamStorage::Static, ComponentType::Float, 0), -1);       // count
  ASSERT_TRUE(g.Commit());
  // Commit fixes the layout, so even a stream with an unused name and semantic is turned away from
  // here on.
  EXPECT_EQ(g.AddStream("late", kSemanticUv2, StreamStorage::Static, ComponentType::Float, 2), -1);
  // The three static streams interleave to 12 + 4 + 8 = 24 bytes per vertex. The dynamic pair
  // holds 1 + 6 = 7 bytes of data yet has a stride of 10, so 3 bytes are padding. The separate
  // stream has a buffer to itself and keeps its own 12 bytes.
  struct Expect {
    int index;
    uint32_t stride;
  } expected[] = {{0, 24}, {1, 24}, {2, 24}, {3, 10}, {4, 10}, {5, 12}};
  for (const Expect& e : expected) EXPECT_EQ(g.GetStreamDesc(e.index)->stride, e.stride) << e.index;
  EXPECT_TRUE(g.HasStaticStreams());
  EXPECT_TRUE(g.HasDynamicStreams());
  g.SetPrimitiveType(PrimitiveType::Lines);  // frozen by Commit
  EXPECT_EQ(g.GetPrimitiveType(), PrimitiveType::Triangles);
}

TEST(GeometryLayoutTest, IndexSharingRefusesLoops) {
  auto a = std::make_shared<GLES20Geometry>(), b = std::make_shared<GLES20Geometry>();
  // Sharing with itself is the shortest possible loop.
  EXPECT_FALSE(a->ShareIndices(a));
  EXPECT_TRUE(b->ShareIndices(a));
  EXPECT_FALSE(a->ShareIndices(b));  // A to B to A would never end
  b->SetIndexCount(9);               // shared: unchanged
  EXPECT_EQ(b->GetIndexCount(), 0u);
  // Cutting b's link to a removes the loop, so the direction refused above becomes legal.
  b->UnshareIndices();
  EXPECT_TRUE(a->ShareIndices(b));
}

TEST(GeometryLayoutTest, MeshAttributeNames) {
  VertexSemantic s;
  // The part after "mesh." is matched without regard to case. A name that matches no known
  // attribute, such as "wind", still succeeds and becomes kSemanticCustom, whereas another prefix
  // fails.
  ASSERT_TRUE(ParseMeshAttributeName("mesh.Tangents", &s));
  EXPECT_EQ(s, kSemanticTangents0);
  ASSERT_TRUE(ParseMeshAttributeName("mesh.wind", &s));
  EXPECT_EQ(s, kSemanticCustom);
  EXPECT_FALSE(ParseMeshAttributeName("matrix.world", &s));
}

// Gives each drawing test a bound target, a program and two ready attribute inputs. A test that
// supplies only positions passes an input count of 1 and leaves the second entry out.
class GeometryTest : public test::GLTest {
 protected:
  void SetUp() override {
    test::GLTest::SetUp();
    // A skip in the base SetUp returns from that function only, so without this check the GL calls
    // below would run with no context.
    if (IsSkipped()) return;
    program = test::MakeColorProgram(Cache(), true);
    target = std::make_shared<GLES20RenderTarget>();
    ASSERT_TRUE(target->Setup("geometry", "T8888", {16, 16}));
    ASSERT_TRUE(target->Bind());
    glUseProgram(Cache(), program);
    inputs[0].bound = inputs[1].bound = true;
    // Bindings 0 and 1 are the locations MakeColorProgram gives to a_position and a_color, so the
    // numbers must change together.
    inputs[0].binding = 0;
    inputs[0].semantic = kSemanticPositions;
    inputs[1].binding = 1;
    inputs[1].semantic = kSemanticColors;
  }
  void TearDown() override {
    // The program and the target go before the base TearDown, which destroys the driver. After a
    // skip program is still 0, so the cache is not touched.
    if (program != 0) glDeleteProgram(Cache(), program);
    target.reset();
    test::GLTest::TearDown();
  }
  uint32_t Pixel(int x, int y) { return test::ReadPixel(Cache(), x, y); }

  GLuint program = 0;
  std::shared_ptr<GLES20RenderTarget> target;
  AttributeInput inputs[2];
  // Passed to each Draw of a test, so it carries over from one geometry to the next. With two
  // inputs it ends up holding two entries.
  std::vector<int32_t> enabled;
};

// Two triangles covering the target, colour red (0xAABBGGRR in memory: R, G, B, A bytes).
constexpr float kQuad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
// Stored on a little-endian machine this is the byte sequence FF 00 00 FF, opaque red. ReadPixel
// puts red in the top byte instead, and this colour happens to read the same in both orders.
constexpr uint32_t kRedBytes = 0xFF0000FFu;

TEST_F(GeometryTest, EveryLayoutDraws) {
  struct Case {
    const char* name;
    StreamStorage positions;
    StreamStorage colors;
    bool indexed;
    PrimitiveType type;
  } cases[] = {
      {"static interleaved", StreamStorage::Static, StreamStorage::Static, false, PrimitiveType::TriangleStrip},
      {"dynamic interleaved", StreamStorage::Dynamic, StreamStorage::Dynamic, false, PrimitiveType::TriangleStrip},
      {"separate", StreamStorage::Separate, StreamStorage::Separate, false, PrimitiveType::TriangleStrip},
      {"mixed", StreamStorage::Static, StreamStorage::Separate, false, PrimitiveType::TriangleStrip},
      {"indexed", StreamStorage::Static, StreamStorage::Dynamic, true, PrimitiveType::Triangles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->Clear();
    GLES20Geometry g;
    g.SetVertexCount(4);
    g.SetPrimitiveType(c.type);
    if (c.indexed) g.SetIndexCount(6);
    // The stream index, not the position in a table, identifies the stream in later calls, so it
    // is kept for the locks and the stride lookup.
    const int32_t p = g.AddStream("positions", kSemanticPositions, c.positions, ComponentType::Float, 3);
    const int32_t col = g.AddStream("colors", kSemanticColors, c.colors, ComponentType::UByteNorm, 4);
    ASSERT_TRUE(g.Commit());
    float* positions = g.LockStreamWrite(p);
    uint32_t* colors = g.LockStreamWriteColors(col);
    ASSERT_NE(positions, nullptr);
    ASSERT_NE(colors, nullptr);
    // Interleaved, both streams have a stride of 12 + 4 = 16; on their own they have 12 and 4.
    // Reading the strides back lets one loop fill all five layouts.
    const uint32_t stride = g.GetStreamDesc(p)->stride, colorStride = g.GetStreamDesc(col)->stride;
    for (int v = 0; v < 4; ++v) {
      // The pointer is turned into bytes before the stride is added, because adding 16 to a float
      // pointer would move it 64 bytes. Each lock pointer already starts at its own stream's first
      // element.
      std::memcpy(reinterpret_cast<uint8_t*>(positions) + v * stride, kQuad[v], sizeof(kQuad[v]));
      *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(colors) + v * colorStride) = kRedBytes;
    }
    if (c.indexed) {
      uint16_t* indices = g.LockIndicesWrite();
      ASSERT_NE(indices, nullptr);
      const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
      std::memcpy(indices, quad, sizeof(quad));
    }
    g.UnlockAll();
    // Starts the counts afresh, so the two checks after the draw see this draw alone and not those
    // of earlier cases.
    FlipFrameCounters();
    // A count of 0 means everything: 4 vertices as a strip or 6 indices as a list, which is two
    // triangles either way.
    ASSERT_TRUE(g.Draw(0, 0, inputs, 2, &enabled));
    EXPECT_EQ(GetFrameCount(kCounterDips), 1);
    EXPECT_EQ(GetFrameCount(kCounterRenderedTriangles), 2);
    // The diagonal runs where x + y = 16. Pixel (3, 3) lies in the triangle 0, 1, 2 and pixel (12,
    // 12) in the other, so both must have been drawn.
    EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
    EXPECT_EQ(Pixel(12, 12), 0xFF0000FFu);
    // Asks for 5 vertices of 4, or 7 indices of 6. The draw is refused as a whole, not shortened
    // to what exists.
    EXPECT_FALSE(g.Draw(0, (c.indexed ? 6 : 4) + 1, inputs, 2, &enabled));  // one past the end
  }
  EXPECT_EQ(enabled.size(), 2u);
}

TEST_F(GeometryTest, IndicesPastTheVerticesAreNotDrawn) {
  GLES20Geometry g;
  g.SetVertexCount(3);
  g.SetIndexCount(3);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  ASSERT_TRUE(g.Commit());
  // Positions are the only static stream, so the stride is 12 and nine floats fill the three
  // vertices without gaps.
  std::memcpy(g.LockStreamWrite(0), kQuad, sizeof(float) * 9);
  uint16_t* indices = g.LockIndicesWrite();
  indices[0] = 0, indices[1] = 1, indices[2] = 3;  // vertex 3 does not exist
  g.UnlockAll();
  EXPECT_FALSE(g.Draw(0, 0, inputs, 1, &enabled));
  // Only the last index is rewritten; the 0 and 1 from the earlier lock are still there. The
  // largest index is now 2, below the vertex count of 3, and the draw goes ahead.
  g.LockIndicesWrite()[2] = 2;
  g.UnlockIndices();
  EXPECT_TRUE(g.Draw(0, 0, inputs, 1, &enabled));
}

// Whatever the driver can map, indices live in a copy that outlasts the upload: a read lock gives
// back what was written, a lock that rewrites one index keeps the others, and an index past the
// vertices is seen by the draw.
TEST_F(GeometryTest, IndicesStayReadableAndCheckedWhateverTheDriverMaps) {
  const struct {
    const char* why;
    uint32_t caps;
  } drivers[] = {
      {"no mapping", 0},
      {"the mapbuffer extension", CapabilityBit(Capability::MapBuffer)},
      {"ranged mapping", CapabilityBit(Capability::MapBuffer) | CapabilityBit(Capability::MapBufferRange)},
  };
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.why);
    // Overrides what the driver probed at construction, so the same machine goes through each way
    // of uploading. It has to happen before the geometry creates and locks its buffers.
    driver->m_caps = d.caps;
    GLES20Geometry g;
    g.SetVertexCount(4);
    g.SetIndexCount(6);
    g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
    ASSERT_TRUE(g.Commit());
    float* positions = g.LockStreamWrite(0);
    ASSERT_NE(positions, nullptr);
    std::memcpy(positions, kQuad, sizeof(kQuad));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(g.LockIndicesWrite(), quad, sizeof(quad));
    g.UnlockAll();
    const uint16_t* read = g.LockIndicesRead();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(read, read + 6), std::vector<uint16_t>(quad, quad + 6));
    g.UnlockIndices();
    // Index 5 goes from 3 to 4 while there are 4 vertices, numbered 0 to 3. The draw can refuse
    // only if this small rewrite was checked as well as the first full one.
    g.LockIndicesWrite()[5] = 4;  // vertex 4 does not exist
    g.UnlockIndices();
    EXPECT_FALSE(g.Draw(0, 0, inputs, 1, &enabled));
    // Puts the original value back, so the whole list must equal quad again.
    g.LockIndicesWrite()[5] = 3;
    g.UnlockIndices();
    read = g.LockIndicesRead();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(read, read + 6), std::vector<uint16_t>(quad, quad + 6)) << "the rest kept";
    g.UnlockIndices();
    EXPECT_TRUE(g.Draw(0, 0, inputs, 1, &enabled));
  }
}

// Down to zero indices a geometry that had some still locks them (an empty range) and then draws
// its vertices as they stand.
TEST_F(GeometryTest, ZeroIndicesWithACapacityStillLock) {
  GLES20Geometry g;
  g.SetVertexCount(4);
  g.SetPrimitiveType(PrimitiveType::TriangleStrip);
  g.SetIndexCount(3);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  ASSERT_TRUE(g.Commit());
  std::memcpy(g.LockStreamWrite(0), kQuad, sizeof(kQuad));
  ASSERT_NE(g.LockIndicesWrite(), nullptr);
  g.UnlockAll();
  g.SetIndexCount(0);
  ASSERT_EQ(g.GetIndexCount(), 0u);
  EXPECT_NE(g.LockIndicesWrite(), nullptr) << "the capacity of 3 remains";
  g.UnlockIndices();
  FlipFrameCounters();
  ASSERT_TRUE(g.Draw(0, 0, inputs, 1, &enabled));
  EXPECT_EQ(GetFrameCount(kCounterRenderedTriangles), 2) << "four vertices as a strip, without indices";
}

TEST_F(GeometryTest, WritingOneInterleavedStreamKeepsTheOthers) {
  GLES20Geometry g;
  g.SetVertexCount(4);
  g.SetPrimitiveType(PrimitiveType::TriangleStrip);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Dynamic, ComponentType::Float, 3);
  g.AddStream("colors", kSemanticColors, StreamStorage::Dynamic, ComponentType::UByteNorm, 4);
  ASSERT_TRUE(g.Commit());
  // Positions take 12 bytes and colours 4, so the stride is 16 and both streams lie in one buffer.
  const uint32_t stride = g.GetStreamDesc(0)->stride;
  uint8_t* positions = g.LockStreamWriteBytes(0);
  uint8_t* colors = g.LockStreamWriteBytes(1);
  for (int v = 0; v < 4; ++v) {
    std::memcpy(positions + v * stride, kQuad[v], 12);
    std::memcpy(colors + v * stride, &kRedBytes, 4);
  }
  g.UnlockAll();
  // This lock covers a buffer that also holds the positions. If it handed back fresh memory, the
  // upload would wipe them, which the read of stream 0 below would show.
  uint8_t* again = g.LockStreamWriteBytes(1);  // only the colours change
  const uint32_t green = 0xFF00FF00u;
  for (int v = 0; v < 4; ++v) std::memcpy(again + v * stride, &green, 4);
  g.UnlockStream(1);
  const uint8_t* read = g.LockStreamReadBytes(0);
  ASSERT_NE(read, nullptr);
  float corner[3];
  // Vertex 3 starts at byte 3 * 16 = 48 and should still hold the corner (1, 1, 0).
  std::memcpy(corner, read + 3 * stride, 12);
  EXPECT_EQ(corner[0], 1.0f);
  EXPECT_EQ(corner[1], 1.0f);
  g.UnlockStream(0);
  target->Clear();
  ASSERT_TRUE(g.Draw(0, 0, inputs, 2, &enabled));
  // Green is written as 0xFF00FF00 in memory order but read back as 0x00FF00FF, since ReadPixel
  // packs red first and alpha last.
  EXPECT_EQ(Pixel(8, 8), 0x00FF00FFu);
}

TEST_F(GeometryTest, LocksInTheOtherModeAreRefused) {
  GLES20Geometry g;
  g.SetVertexCount(2);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  g.AddStream("colors", kSemanticColors, StreamStorage::Static, ComponentType::UByteNorm, 4);
  ASSERT_TRUE(g.Commit());
  ASSERT_NE(g.LockStreamWrite(0), nullptr);
  // Both static streams share a buffer, so a write lock on stream 0 also decides the mode for
  // stream 1.
  EXPECT_EQ(g.LockStreamRead(1), nullptr);
  g.UnlockAll();
  // The same for the indices: a write lock over a read lock is refused rather than left unuploaded.
  g.SetIndexCount(3);
  const uint16_t triangle[3] = {0, 1, 1};
  std::memcpy(g.LockIndicesWrite(), triangle, sizeof(triangle));
  g.UnlockIndices();
  ASSERT_NE(g.LockIndicesRead(), nullptr);
  EXPECT_EQ(g.LockIndicesWrite(), nullptr);
  // The refused write lock took nothing, so a single unlock ends the read lock.
  g.UnlockIndices();
  EXPECT_EQ(g.LockIndicesRead()[2], 1);
  g.UnlockIndices();
  // Committed, but without vertices or indices there is no memory to hand out, and the locks
  // answer null.
  GLES20Geometry empty;
  empty.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  empty.Commit();
  EXPECT_EQ(empty.LockStreamWrite(0), nullptr);  // no vertices
  EXPECT_EQ(empty.LockIndicesWrite(), nullptr);
}

TEST_F(GeometryTest, SharedStreamsAndIndicesReadTheSource) {
  auto source = std::make_shared<GLES20Geometry>();
  source->SetVertexCount(4);
  source->SetIndexCount(6);
  source->AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  source->AddStream("colors", kSemanticColors, StreamStorage::Separate, ComponentType::UByteNorm, 4);
  ASSERT_TRUE(source->Commit());
  std::memcpy(source->LockStreamWrite(0), kQuad, sizeof(kQuad));
  uint32_t* colors = source->LockStreamWriteColors(1);
  // Plain indexing works because a separate colour stream has a stride of 4 bytes, the size of one
  // element.
  for (int v = 0; v < 4; ++v) colors[v] = kRedBytes;
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(source->LockIndicesWrite(), quad, sizeof(quad));
  source->UnlockAll();

  auto user = std::make_shared<GLES20Geometry>();
  user->SetVertexCount(4);
  // The user names its streams as it likes; the last argument is the stream's name in the source.
  user->AddSharedStream("p", kSemanticPositions, source, "positions");
  user->AddSharedStream("c", kSemanticColors, source, "colors");
  ASSERT_TRUE(user->ShareIndices(source));
  ASSERT_TRUE(user->Commit());
  EXPECT_EQ(user->LockStreamWrite(0), nullptr);  // shared data is read-only here
  const float* p = user->LockStreamRead(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 1.0f);  // stride 12 bytes: vertex 3 starts at float 9
  user->UnlockAll();
  const uint16_t* indices = user->LockIndicesRead();
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices[5], 3);
  user->UnlockIndices();
  target->Clear();
  ASSERT_TRUE(user->Draw(0, 0, inputs, 2, &enabled));
  // Pixel (8, 8) has its centre at 8.5 + 8.5 = 17, past the diagonal at 16, so it belongs to the
  // second triangle. Four vertices drawn as a list without indices would give only the first, so
  // red here shows that the shared indices were used.
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(GeometryTest, SecondarySetsFallBackToTheFirst) {
  GLES20Geometry g;
  g.SetVertexCount(4);
  g.SetPrimitiveType(PrimitiveType::TriangleStrip);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  g.AddStream("uv0", kSemanticUv0, StreamStorage::Static, ComponentType::UByteNorm, 4);
  const int32_t uv1 = g.AddStream("uv1", kSemanticUv1, StreamStorage::Static, ComponentType::UByteNorm, 4);
  ASSERT_TRUE(g.Commit());
  const uint32_t stride = g.GetStreamDesc(0)->stride;
  // The stride is 12 + 4 + 4 = 20, with uv0 at byte 12 and uv1 at byte 16 of each vertex. All
  // writes go through this one pointer, though each stream is locked.
  uint8_t* base = g.LockStreamWriteBytes(0);
  g.LockStreamWriteBytes(1);
  g.LockStreamWriteBytes(2);
  const uint32_t zero = 0;
  for (int v = 0; v < 4; ++v) {
    std::memcpy(base + v * stride, kQuad[v], 12);
    std::memcpy(base + v * stride + 12, &kRedBytes, 4);  // uv0 carries red
    std::memcpy(base + v * stride + 16, &zero, 4);       // uv1 carries black
  }
  g.UnlockAll();
  g.SetStreamEnabled(uv1, false);
  AttributeInput asUv2[2] = {inputs[0], inputs[1]};
  // The input keeps binding 1, so whichever stream is chosen feeds a_color. Reading uv1 by mistake
  // would give black with zero alpha instead of red.
  asUv2[1].semantic = kSemanticUv2;  // missing: reads uv0
  target->Clear();
  ASSERT_TRUE(g.Draw(0, 0, asUv2, 2, &enabled));
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
  asUv2[1].semantic = kSemanticUv1;  // disabled: reads uv0
  // Wipes the red of the first draw, which would otherwise hide a second draw that failed to cover
  // the pixel.
  target->Clear();
  ASSERT_TRUE(g.Draw(0, 0, asUv2, 2, &enabled));
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(GeometryTest, StateCacheSendsOnlyTheDifferences) {
  GLES20Geometry g;
  g.SetVertexCount(4);
  g.SetPrimitiveType(PrimitiveType::TriangleStrip);
  g.AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
  g.AddStream("colors", kSemanticColors, StreamStorage::Static, ComponentType::UByteNorm, 4);
  ASSERT_TRUE(g.Commit());
  // The contents do not matter here, because the test counts calls and looks at no pixel.
  g.LockStreamWrite(0);
  g.LockStreamWrite(1);
  g.UnlockAll();
  // The first draw sets up bindings and enabled attributes, so it is left out of the count.
  ASSERT_TRUE(g.Draw(0, 0, inputs, 2, &enabled));
  const uint64_t before = Cache().GetCallCount();
  ASSERT_TRUE(g.Draw(0, 0, inputs, 2, &enabled));
  // The same draw again: two attribute pointers and the draw; no bind, enable or program call.
  EXPECT_EQ(Cache().GetCallCount() - before, 3u);
}

}  // namespace
}  // namespace kovo::video
