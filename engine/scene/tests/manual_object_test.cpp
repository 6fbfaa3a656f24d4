/*
 * Checks the lists, updates and draws of manual objects through a recording driver. A test fills
 * sections, builds them, and then reads the vertex bytes and indices kept by the recording
 * geometry, or the jobs kept by the driver. The calls have an order: AddSection, then vertices
 * with their attributes and indices, EndSection and Build, and for a dynamic section later
 * BeginUpdate, changes and EndUpdate. The lists hold the values by vertex, and the geometry gets
 * them at Build and EndUpdate.
 */
#include "engine/scene/manual_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/video/tests/recording_fakes.h"

namespace kovo::scene {
namespace {

using video::testing::RecordingDriver;
using video::testing::RecordingGeometry;

// Valid only for a built section whose geometry came from the RecordingDriver: the cast is
// unchecked and the pointer is dereferenced without a test.
RecordingGeometry& GeometryOf(const ManualObject& object, int32_t section) {
  return static_cast<RecordingGeometry&>(*object.GetSectionGeometry(section));
}

// The value of one stream at a vertex, as floats or as the packed colour.
std::vector<float> ReadFloats(RecordingGeometry& geometry, int32_t stream, uint32_t vertex, uint32_t count) {
  // Streams are interleaved: a value lies at vertex * stride plus its stream's offset. The bytes
  // are copied out, so their alignment does not matter.
  std::vector<float> out(count);
  std::memcpy(out.data(), geometry.vertices.data() + vertex * geometry.stride + geometry.offsets[stream],
              count * sizeof(float));
  return out;
}
uint32_t ReadColour(RecordingGeometry& geometry, int32_t stream, uint32_t vertex) {
  uint32_t packed = 0;
  std::memcpy(&packed, geometry.vertices.data() + vertex * geometry.stride + geometry.offsets[stream], 4);
  return packed;
}

// A dynamic section of count vertices along x, each with a colour and a uv.
int32_t AddStrip(ManualObject& object, uint32_t count, bool dynamic) {
  // Position x and the second uv value both equal the vertex number, so a misplaced vertex shows
  // up when read back. The indices are fixed at 0, 1, 2, so count must be at least 3.
  const int32_t index = object.AddSection(video::Material(), video::PrimitiveType::TriangleStrip, dynamic);
  for (uint32_t i = 0; i < count; ++i) {
    object.AddVertex({static_cast<float>(i), 0.0f, 0.0f});
    object.AddAttribute(ManualObject::kColours, ManualObject::Value{1.0f, 0.5f, 0.0f, 1.0f});
    object.AddAttribute(ManualObject::kUv0, math::Vec3{0.5f, static_cast<float>(i), 0.0f});
  }
  object.AddIndex(0);
  object.AddIndex(1);
  object.AddIndex(2);
  object.EndSection();
  return index;
}

TEST(ManualObjectTest, BuildsStreamsInKindOrderAndPacksColours) {
  RecordingDriver driver;
  ManualObject object;
  const int32_t index = AddStrip(object, 4, false);
  object.Build();
  RecordingGeometry& geometry = GeometryOf(object, index);
  EXPECT_EQ(geometry.names, (std::vector<String>{"positions", "colors", "uv0"}));
  EXPECT_EQ(geometry.vertexCount, 4u);
  EXPECT_EQ(geometry.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(ReadFloats(geometry, 0, 3, 3), (std::vector<float>{3, 0, 0}));
  // Alpha FF, blue 00, green 7F, red FF: 0.5 * 255 = 127.5 is cut to 127, not rounded to 128.
  EXPECT_EQ(ReadColour(geometry, 1, 2), 0xFF007FFFu);  // red in the lowest byte
  EXPECT_EQ(ReadFloats(geometry, 2, 1, 2), (std::vector<float>{0.5f, 1.0f}));
  // A static section keeps its counts but drops its lists.
  EXPECT_EQ(object.GetSectionVertexCount(index), 4);
  EXPECT_EQ(object.GetSectionIndexCount(index), 3);
  // A dropped attribute list gives null, while the index list is still there but empty.
  EXPECT_EQ(object.GetAttributeList(index, ManualObject::kPositions), nullptr);
  EXPECT_TRUE(object.GetIndexList(index)->empty());
  // The box holds the origin and the positions.
  EXPECT_EQ(object.boxMax.x, 3.0f);
  EXPECT_EQ(object.centre.x, 1.5f);
  EXPECT_EQ(object.radius, 1.5f);
}

TEST(ManualObjectTest, AttributeListsByVertex) {
  struct Case {
    const char* why;
    uint32_t verticesBefore;
    size_t expectedSize;
  } cases[] = {
      {"for the third vertex only: two zeros first", 3, 3},
      {"before any vertex: no zeros, no wrap", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ManualObject object;
    const int32_t index = object.AddSection(video::Material(), video::PrimitiveType::Triangles, true);
    for (uint32_t i = 0; i < c.verticesBefore; ++i) object.AddVertex({1, 2, 3});
    // The value belongs to the latest vertex: after three vertices it goes to slot 2, and slots 0
    // and 1 are filled with zeros. With no vertex yet, count - 1 would wrap in unsigned
    // arithmetic, so the list must hold just the one value.
    ASSERT_TRUE(object.AddAttribute(ManualObject::kNormals, math::Vec3{0, 0, 1}));
    const auto* list = object.GetAttributeList(index, ManualObject::kNormals);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), c.expectedSize);
    EXPECT_EQ(list->back().z, 1.0f);
    for (size_t i = 0; i + 1 < list->size(); ++i) EXPECT_EQ((*list)[i].z, 0.0f);
  }
}

TEST(ManualObjectTest, RefusesWhatWouldReadOrWriteOutside) {
  RecordingDriver driver;
  ManualObject object;
  // No current section.
  EXPECT_FALSE(object.AddVertex({1, 1, 1}));
  EXPECT_FALSE(object.AddAttribute(ManualObject::kNormals, math::Vec3{}));
  EXPECT_FALSE(object.AddIndex(1));
  EXPECT_EQ(object.EndSection(), -1);
  EXPECT_EQ(object.EndUpdate(), -1);
  EXPECT_EQ(object.GetPositionsPointer(nullptr), nullptr);

  const int32_t index = object.AddSection(video::Material(), video::PrimitiveType::Triangles, true);
  object.AddVertex({1, 0, 0});
  // Two values for one vertex: only one goes into the stream.
  object.AddAttribute(ManualObject::kUv0, math::Vec3{1, 1, 0});
  // The uv list now has two entries for one vertex, and Build has to stop at the vertex count; the
  // buffer is therefore exactly one stride long.
  object.AddAttribute(ManualObject::kUv0, math::Vec3{2, 2, 0});
  object.AddIndex(0);
  EXPECT_FALSE(object.SetIndex(5, 1));
  EXPECT_FALSE(object.SetPosition(1, {0, 0, 0}));
  object.EndSection();
  object.Build();
  EXPECT_EQ(GeometryOf(object, index).vertices.size(), GeometryOf(object, index).stride);

  // These calls run in order as the table is initialised, on a section built with one vertex and
  // one index, so 2 is just over the limit.
  struct Case {
    const char* why;
    bool result;
  } cases[] = {
      {"vertex count above the built one", object.SetSectionVertexCount(index, 2)},
      {"index count above the built one", object.SetSectionIndexCount(index, 2)},
      {"missing section vertex count", object.SetSectionVertexCount(7, 0)},
      {"missing section material", object.SetSectionMaterial(-1, video::Material())},
      {"begin update of a missing section", object.BeginUpdate(3, false)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.result) << c.why;
  EXPECT_EQ(object.GetSectionVertexCount(9), -1);
  EXPECT_EQ(object.GetSectionMaterial(9), nullptr);
  // The built count itself is allowed, and the refused calls above left the section usable.
  EXPECT_TRUE(object.SetSectionVertexCount(index, 1));
}

TEST(ManualObjectTest, BeginUpdateOnAStaticSectionKeepsTheCurrentOne) {
  RecordingDriver driver;
  ManualObject object;
  const int32_t still = AddStrip(object, 3, false);
  const int32_t moving = AddStrip(object, 3, true);
  object.Build();
  ASSERT_TRUE(object.BeginUpdate(moving, false));
  // A refusal must leave the earlier update open; otherwise EndUpdate would not return moving.
  EXPECT_FALSE(object.BeginUpdate(still, false));
  EXPECT_EQ(object.EndUpdate(), moving);
}

TEST(ManualObjectTest, PartialUpdateWritesOnlyDrawnVerticesAndLeavesDirectStreams) {
  RecordingDriver driver;
  ManualObject object;
  const int32_t index = AddStrip(object, 200, true);
  object.Build();
  RecordingGeometry& geometry = GeometryOf(object, index);

  // Draw 100 of 200, change every list value: only those 100 are written.
  ASSERT_TRUE(object.SetSectionVertexCount(index, 100));
  ASSERT_TRUE(object.BeginUpdate(index, false));
  for (uint32_t i = 0; i < 200; ++i) object.SetPosition(i, {static_cast<float>(i), 9.0f, 0.0f});
  EXPECT_EQ(object.EndUpdate(), index);
  EXPECT_EQ(geometry.vertices.size(), 100u * geometry.stride);
  EXPECT_EQ(ReadFloats(geometry, 0, 99, 3), (std::vector<float>{99, 9, 0}));

  // Positions written through the pointer stay; colours and uvs still come from the lists.
  ASSERT_TRUE(object.SetSectionVertexCount(index, 200));
  ASSERT_TRUE(object.BeginUpdate(index, false));
  uint32_t stride = 0;
  float* positions = object.GetPositionsPointer(&stride);
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(stride, geometry.stride);
  // Clearing the whole buffer shows what EndUpdate writes. Vertex 150 has y = 9 in the list, so
  // zeros there mean the positions were left alone, while its colour and uv come back from the
  // lists.
  std::memset(geometry.vertices.data(), 0, geometry.vertices.size());
  const float written[3] = {-1, -2, -3};
  std::memcpy(positions, written, sizeof(written));
  object.EndUpdate();
  EXPECT_EQ(ReadFloats(geometry, 0, 0, 3), (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(ReadFloats(geometry, 0, 150, 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(ReadColour(geometry, 1, 150), 0xFF007FFFu);
  EXPECT_EQ(ReadFloats(geometry, 2, 150, 2), (std::vector<float>{0.5f, 150.0f}));

  // The next update writes positions from the list again.
  ASSERT_TRUE(object.BeginUpdate(index, false));
  object.EndUpdate();
  // Vertex 0 has been (0, 9, 0) in the list since the first update, so taking the pointer holds
  // the list back for one update only.
  EXPECT_EQ(ReadFloats(geometry, 0, 0, 3), (std::vector<float>{0, 9, 0}));

  // Changed indices go out, as many as the geometry draws.
  ASSERT_TRUE(object.BeginUpdate(index, false));
  EXPECT_TRUE(object.SetIndex(1, 7));
  object.EndUpdate();
  EXPECT_EQ(geometry.indices[1], 7);
}

TEST(ManualObjectTest, RebuildMakesANewGeometryOfTheNewLists) {
  RecordingDriver driver;
  ManualObject object;
  const int32_t index = AddStrip(object, 3, true);
  object.Build();
  // With true the old lists are emptied, so the count becomes 5, not 3 + 5 = 8, and the section
  // gets a second geometry in place of the one made for three vertices.
  ASSERT_TRUE(object.BeginUpdate(index, true));
  for (int i = 0; i < 5; ++i) object.AddVertex({0, 0, static_cast<float>(i)});
  object.EndUpdate();
  EXPECT_EQ(object.GetSectionVertexCount(index), 5);
  EXPECT_EQ(GeometryOf(object, index).vertexCount, 5u);
  EXPECT_EQ(driver.made.size(), 2u);
}

TEST(ManualObjectTest, RendersEverySectionUnlessCulled) {
  RecordingDriver driver;
  ManualObject object;
  video::Material red;
  red.SetColor(0xFF0000FF);
  // This section has one vertex and no indices, and still yields a job. Jobs follow the order of
  // the sections, and so do the geometries the driver made.
  object.AddSection(red, video::PrimitiveType::Triangles, false);
  object.AddVertex({0, 0, 0});
  object.EndSection();
  AddStrip(object, 3, true);
  object.Build();
  object.Render();
  ASSERT_EQ(driver.jobs.size(), 2u);
  EXPECT_EQ(driver.jobs[0].colour, 0xFF0000FFu);
  EXPECT_EQ(driver.jobs[1].geometry, driver.made[1]);
}

}  // namespace
}  // namespace kovo::scene
