/*
 * Writes lane definitions, lanes and logic segments as records, loads them, and checks the path a
 * lane builds and the answers it gives from it. A test queues records with Def and Lane, calls
 * Load once, finds a lane by name and calls BuildPath before it asks for points, projections or
 * segments. Built paths sit in a cache shared by all lanes, so it is cleared after each test, and
 * inside loops that build again with the same slot and shape.
 */
#include "game/level/chunk_lane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/spline_path.h"
#include "game/level/chunk_logic.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
namespace element = level_test::element;
using orlet::test::kTEntity;
using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTInt8;
using orlet::test::kTPath;

// The kinds used here are 0 nearest, 1 linear, 2 cubic and 3 Catmull-Rom. samples counts the extra
// points between two authored ones and matters only for the two curved kinds.
struct DefSpec {
  int32_t kind = 1;
  int32_t samples = 0;
  std::vector<Vec3> points;
};

// begin and end are distances along the lane, not point indices. active opens the stretch in
// general and player opens it to the player; the player needs both.
struct SegmentSpec {
  float begin;
  float end;
  bool active;
  bool player;
};

// A library of lane records, and a writer of lane definitions, lanes and their segments.
class LaneRecords {
 public:
  // Def and Lane write their values by position, without names, so the order of the fields here
  // must match the order of their Param calls.
  LaneRecords() {
    records.library
        .AddClass("ChunkLaneDef", 0,
                  {{"PathWidth", kTFloat}, {"InterpType", kTInt32}, {"NumSamples", kTInt32}, {"Tension", kTFloat},
                   {"Bias", kTFloat}, {"Points", kTEntity}})
        .AddClass("ChunkLane", 0, {{"LaneDef", kTPath}, {"LogicSegments", kTEntity}, {"TrafficGoesToNextChunk", kTInt8}})
        .AddClass("ChunkLaneLogicSegment", 0,
                  {{"Begin", kTFloat}, {"End", kTFloat}, {"LaneActive", kTInt8}, {"CanSwitchToLeft", kTInt8},
                   {"CanSwitchToRight", kTInt8}, {"AvailableForPlayer", kTInt8}})
        .AddClass("marker", 0, {});
  }
  // The points are written as marker entities of which only the position is set. An empty list
  // gives a definition that loads but yields no path.
  LaneRecords& Def(const char* name, const DefSpec& spec) {
    ParamWriter points;
    for (size_t i = 0; i < spec.points.size(); ++i) {
      points.Element(element::Entity("marker", EntityWriter("pt" + std::to_string(i)).Position(spec.points[i]).Bytes()));
    }
    top.AddEntity("ChunkLaneDef", EntityWriter(name)
                                      .Param(ParamWriter().Float(2.0f))
                                      .Param(ParamWriter().Int32(spec.kind))
                                      .Param(ParamWriter().Int32(spec.samples))
                                      .Param(ParamWriter().Float(0.0f))
                                      .Param(ParamWriter().Float(0.0f))
                                      .Param(points));
    return *this;
  }
  // Queues a lane that refers to its definition by name. A null def writes no path element at all,
  // which is a different case from a name that resolves to nothing.
  LaneRecords& Lane(const char* name, const char* def, const Vec3& position = {},
                    const std::vector<SegmentSpec>& segments = {}) {
    ParamWriter list;
    for (size_t i = 0; i < segments.size(); ++i) {
      const SegmentSpec& s = segments[i];
      // The two empty parameters fill the places of CanSwitchToLeft and CanSwitchToRight. Without
      // them the player flag would land in the wrong field.
      const std::string record = EntityWriter("seg" + std::to_string(i))
                                     .Param(ParamWriter().Float(s.begin))
                                     .Param(ParamWriter().Float(s.end))
                                     .Param(ParamWriter().Int8(s.active ? 1 : 0))
                                     .Param(ParamWriter())
                                     .Param(ParamWriter())
                                     .Param(ParamWriter().Int8(s.player ? 1 : 0))
                                     .Bytes();
      list.Element(element::Entity("ChunkLaneLogicSegment", record));
    }
    ParamWriter defPath;
    if (def != nullptr) defPath.Element(element::Path(def));
    top.AddEntity("ChunkLane", EntityWriter(name).Position(position).Param(defPath).Param(list).Param(ParamWriter()));
    return *this;
  }
  bool Load() { return records.Load(top); }
  // Gives null if the record is not a ChunkLane.
  ChunkLane* Find(const char* name) { return dynamic_cast<ChunkLane*>(records.Find(name)); }

  RecordFixture records;
  FolderWriter top{"Top"};
};

// Four points ten apart along -Y.
const std::vector<Vec3> kStraight = {{0, 0, 0}, {0, -10, 0}, {0, -20, 0}, {0, -30, 0}};

class ChunkLaneTest : public ::testing::Test {
 protected:
  // The cache is static and outlives the records of a test, so a path left in it could be handed
  // to a lane of the next test.
  void TearDown() override { ChunkLane::ClearPathCache(); }
};

// N authored points with S samples between them give (N - 1) * (S + 1) + 1 points: 3 * 4 + 1 = 13
// for the cubic lane, 3 * 2 + 1 = 7 for Catmull-Rom. The count of -1 is the huge one and is
// limited to 999.
TEST_F(ChunkLaneTest, SamplesPerSegmentFollowTheKind) {
  struct Case {
    const char* why;
    DefSpec def;
    size_t points;
    uint32_t samples;
  };
  const std::vector<Case> cases = {
      {"cubic, 3 samples", {2, 3, kStraight}, 13, 3},
      {"Catmull-Rom, 1 sample", {3, 1, kStraight}, 7, 1},
      {"linear reads no samples", {1, 3, kStraight}, 4, 0},
      {"nearest reads no samples", {0, 3, kStraight}, 4, 0},
      {"a huge count is clamped", {2, -1, {{0, 0, 0}, {0, -10, 0}}}, 2 + 999, 999},
      {"one point gains a second", {1, 0, {{5, 5, 0}}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LaneRecords lanes;
    lanes.Def("def", c.def).Lane("lane", "def", {100, 0, 0});
    ASSERT_TRUE(lanes.Load());
    ChunkLane* lane = lanes.Find("lane");
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->GetSampleCount(), c.samples);
    // The origin equals the lane's own position, so the offset cancels and the points can be
    // compared with the authored ones directly.
    lane->BuildPath({100, 0, 0}, 1, 0);
    ASSERT_TRUE(lane->HasPath());
    EXPECT_EQ(lane->GetPoints().size(), c.points);
    EXPECT_EQ(lane->GetRotations().size(), c.points);
    // Relative to the chunk origin; every S + 1 samples land on an authored point.
    const std::vector<Vec3>& points = lane->GetPoints();
    const size_t step = c.samples + 1;
    for (size_t i = 0; i < c.def.points.size(); ++i) {
      EXPECT_EQ(points[i * step], c.def.points[i]);
    }
    if (c.def.points.size() == 1) {
      // A path needs two points, so a single one is extended by one unit along -Y.
      EXPECT_EQ(points[1], c.def.points[0] + Vec3(0, -1, 0));
    }
    // The next case builds with slot 1 and shape 0 again and must not be given this case's path.
    ChunkLane::ClearPathCache();
  }
}

TEST_F(ChunkLaneTest, SampleTimesSplitEachSegmentEvenly) {
  LaneRecords lanes;
  // A Catmull-Rom lane over evenly spaced collinear points stays on the line at even steps.
  lanes.Def("def", {3, 3, {{0, 0, 0}, {0, -10, 0}, {0, -20, 0}, {0, -30, 0}, {0, -40, 0}, {0, -50, 0}}})
      .Lane("lane", "def");
  ASSERT_TRUE(lanes.Load());
  ChunkLane* lane = lanes.Find("lane");
  lane->BuildPath({}, 0, 0);
  const std::vector<Vec3>& points = lane->GetPoints();
  // Five segments of four steps and the last point. Only samples 4 to 16 are compared, from the
  // second authored point to the fifth, because the first and last segments lack a neighbour on
  // one side and need not be evenly spaced.
  ASSERT_EQ(points.size(), 21u);
  // The interior segments: sample k sits at time 250 k, that is 2.5 k along.
  for (size_t k = 4; k <= 16; ++k) EXPECT_NEAR(points[k].y, -2.5f * static_cast<float>(k), 1e-3f) << k;
}

TEST_F(ChunkLaneTest, LanesWithoutAPathAnswerNothing) {
  LaneRecords lanes;
  // Three ways to have no path: no definition named, a name that leads nowhere, and a definition
  // without points.
  lanes.Def("empty", {1, 0, {}}).Lane("noDef", nullptr).Lane("lost", "nowhere").Lane("noPoints", "empty",
                                                                                     {}, {{0, 100, true, true}});
  ASSERT_TRUE(lanes.Load());
  for (const char* name : {"noDef", "lost", "noPoints"}) {
    SCOPED_TRACE(name);
    ChunkLane* lane = lanes.Find(name);
    ASSERT_NE(lane, nullptr);
    lane->BuildPath({}, 0, 0);
    EXPECT_FALSE(lane->HasPath());
    // The outputs start at -1 to show that a failed projection leaves them untouched.
    int32_t segment = -1;
    float distance = -1.0f;
    EXPECT_FALSE(lane->Project({0, 0, 0}, &segment, nullptr, &distance));
    EXPECT_EQ(segment, -1);
    EXPECT_EQ(distance, -1.0f);
    EXPECT_EQ(lane->GetDistanceAt(3, 0.5f), 0.0f);
    // noPoints does have a segment from 0 to 100, yet without a path the distance 10 finds
    // nothing.
    EXPECT_EQ(lane->FindLogicSegment(10.0f), nullptr);
    EXPECT_FALSE(lane->IsAvailableForPlayer({0, 0, 0}));
    lane->Rebase({}, {5, 0, 0});
    EXPECT_FALSE(lane->HasPath());
  }
}

// Lanes share a path when slot and shape, the second and third arguments of BuildPath, agree.
// Their different places in the world don't matter because the points are relative to the chunk
// origin.
TEST_F(ChunkLaneTest, ChunksOfOneKindShareOnePath) {
  LaneRecords lanes;
  lanes.Def("def", {2, 1, kStraight})
      .Lane("first", "def", {0, 0, 0})
      .Lane("second", "def", {100, 0, 0})
      .Lane("otherShape", "def", {200, 0, 0})
      .Lane("otherSlot", "def", {300, 0, 0});
  ASSERT_TRUE(lanes.Load());
  ChunkLane* first = lanes.Find("first");
  ChunkLane* second = lanes.Find("second");
  ChunkLane* otherShape = lanes.Find("otherShape");
  ChunkLane* otherSlot = lanes.Find("otherSlot");
  first->BuildPath({0, 0, 0}, 2, 0);
  second->BuildPath({100, 0, 0}, 2, 0);
  otherShape->BuildPath({200, 0, 0}, 2, 1);
  otherSlot->BuildPath({300, 0, 0}, 3, 0);
  EXPECT_EQ(first->GetPath(), second->GetPath());
  EXPECT_NE(first->GetPath(), otherShape->GetPath());
  EXPECT_NE(first->GetPath(), otherSlot->GetPath());
  // One entry each for slot 2 shape 0, slot 2 shape 1 and slot 3 shape 0.
  EXPECT_EQ(ChunkLane::GetPathCacheSize(), 3u);
  EXPECT_EQ(second->GetPoints(), first->GetPoints());

  // Moving a lane must not move the path it shares. Each lane gets its own moved one; a shift in
  // place would have moved the common path twice, to 100 instead of 50.
  first->Rebase({}, {50, 0, 0});
  second->Rebase({}, {50, 0, 0});
  ASSERT_TRUE(first->HasPath() && second->HasPath());
  EXPECT_NE(first->GetPath(), second->GetPath());
  EXPECT_EQ(second->GetPath()->GetPoints(), first->GetPath()->GetPoints());
  EXPECT_EQ(first->GetPoints().front(), (Vec3{50, 0, 0}));
}

// A copy of a loaded lane, as a spawned chunk makes, owned by the test.
std::unique_ptr<ChunkLane> CopyOf(ChunkLane& lane) {
  auto copy = std::make_unique<ChunkLane>(lane.GetRecordClass());
  copy->CloneFrom(lane);
  copy->Start();
  return copy;
}

// A path must outlive whichever lane built it. In one round the lane that goes away only shared
// the path, in the other it was the one that built it.
TEST_F(ChunkLaneTest, DestroyingALaneKeepsThePathOfTheOthers) {
  LaneRecords lanes;
  lanes.Def("def", {1, 0, kStraight}).Lane("b", "def").Lane("c", "def");
  ASSERT_TRUE(lanes.Load());
  for (bool copyBuildsFirst : {false, true}) {
    SCOPED_TRACE(copyBuildsFirst);
    ChunkLane* survivor = lanes.Find(copyBuildsFirst ? "c" : "b");
    // A slot of its own per round forces a new path to be built, which is also why the cache holds
    // 2 entries at the end.
    const int32_t slot = copyBuildsFirst ? 1 : 0;
    std::unique_ptr<ChunkLane> copy = CopyOf(*survivor);
    if (copyBuildsFirst) copy->BuildPath({}, slot, 0);
    survivor->BuildPath({}, slot, 0);
    if (!copyBuildsFirst) copy->BuildPath({}, slot, 0);
    ASSERT_TRUE(copy->HasPath());
    EXPECT_EQ(copy->GetPath(), survivor->GetPath());
    copy.reset();
    // ASan reports any use of a freed path here.
    int32_t segment = -1;
    float distance = -1.0f;
    EXPECT_TRUE(survivor->Project({0, -15, 0}, &segment, nullptr, &distance));
    // -15 lies between the points at -10 and -20, the second segment, counted from 0.
    EXPECT_EQ(segment, 1);
    EXPECT_NEAR(distance, 0.0f, 1e-4f);
  }
  EXPECT_EQ(ChunkLane::GetPathCacheSize(), 2u);
  // The level going forgets the cache; the lanes keep their paths until they go themselves.
  ChunkLane::ClearPathCache();
  EXPECT_EQ(ChunkLane::GetPathCacheSize(), 0u);
  int32_t segment = -1;
  EXPECT_TRUE(lanes.Find("b")->Project({0, -25, 0}, &segment, nullptr, nullptr));
  EXPECT_EQ(segment, 2);
}

TEST_F(ChunkLaneTest, LogicSegmentsAreInclusiveAndTheEarlierWins) {
  LaneRecords lanes;
  // The segment from 5 to 5 has no length and is dropped on loading. The other two overlap from 8
  // to 10, where the one written first must win.
  lanes.Def("def", {1, 0, kStraight})
      .Lane("lane", "def", {}, {{5, 5, true, true}, {0, 10, true, false}, {8, 20, false, true}});
  ASSERT_TRUE(lanes.Load());
  ChunkLane* lane = lanes.Find("lane");
  lane->BuildPath({}, 0, 0);
  ASSERT_EQ(lane->GetLogicSegments().size(), 2u);
  const ChunkLaneLogicSegment* first = lane->GetLogicSegments()[0];
  const ChunkLaneLogicSegment* second = lane->GetLogicSegments()[1];
  struct Case {
    float distance;
    const ChunkLaneLogicSegment* segment;
  };
  // Both ends belong to a segment: 10 is still the first and 20 still the second. Past the
  // overlap, 10.5 falls to the second, and 20.5 and -1 belong to none.
  for (const Case& c : {Case{0, first}, Case{5, first}, Case{9, first}, Case{10, first}, Case{10.5f, second},
                        Case{20, second}, Case{20.5f, nullptr}, Case{-1, nullptr}}) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(lane->FindLogicSegment(c.distance), c.segment);
  }
  EXPECT_EQ(lane->FindLogicSegmentAt(1, 0.5f), second);
  // Segment 1 starts 10 along and is 10 long, so half of it lies at 15.
  EXPECT_FLOAT_EQ(lane->GetDistanceAt(1, 0.5f), 15.0f);
  // Stale positions past the path are clamped to it.
  EXPECT_FLOAT_EQ(lane->GetDistanceAt(40, 0.5f), 25.0f);
  // -3 is taken as segment 0, so the result is 0 + 5; 40 above became segment 2, the last, with 20
  // + 5.
  EXPECT_FLOAT_EQ(lane->GetDistanceAt(-3, 0.5f), 5.0f);
}

// A nearest point inside such a stretch moves to the nearer end. From 14 the start at 12 is 2 away
// and the end 8, so the result is 12: segment 1, t = 0.2. The distance is then measured to the
// moved point, 1 across and 2 along.
TEST_F(ChunkLaneTest, ProjectionMovesOffAStretchOpenOnlyToThePlayer) {
  struct Case {
    const char* why;
    Vec3 position;
    int32_t segment;
    float t;
    float distance;
  };
  // The stretch 12 … 22 is closed but open to the player.
  const std::vector<Case> cases = {
      {"nearer its start", {1, -14, 0}, 1, 0.2f, std::sqrt(1.0f + 4.0f)},
      {"nearer its end", {1, -21, 0}, 2, 0.2f, std::sqrt(1.0f + 1.0f)},
      {"outside it", {1, -5, 0}, 0, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LaneRecords lanes;
    lanes.Def("def", {1, 0, kStraight}).Lane("lane", "def", {}, {{12, 22, false, true}});
    ASSERT_TRUE(lanes.Load());
    ChunkLane* lane = lanes.Find("lane");
    lane->BuildPath({}, 0, 0);
    // The start values lie outside any valid answer, so an output that was not written shows up.
    int32_t segment = -1;
    float t = -1.0f;
    float distance = -1.0f;
    ASSERT_TRUE(lane->Project(c.position, &segment, &t, &distance));
    EXPECT_EQ(segment, c.segment);
    EXPECT_NEAR(t, c.t, 1e-4f);
    EXPECT_NEAR(distance, c.distance, 1e-4f);
    ChunkLane::ClearPathCache();
  }
}

// A stretch forbids the player unless it is both active and open to the player, and a lane without
// stretches is free everywhere.
TEST_F(ChunkLaneTest, PlayerMayDriveWhereNoStretchForbids) {
  struct Case {
    const char* why;
    std::vector<SegmentSpec> segments;
    bool available;
  };
  const std::vector<Case> cases = {
      {"no segment", {}, true},
      {"active but not open to the player", {{0, 30, true, false}}, false},
      {"open to the player but closed", {{0, 30, false, true}}, false},
      {"active and open to the player", {{0, 30, true, true}}, true},
      {"a segment elsewhere", {{25, 30, false, false}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LaneRecords lanes;
    lanes.Def("def", {1, 0, kStraight}).Lane("lane", "def", {}, c.segments);
    ASSERT_TRUE(lanes.Load());
    ChunkLane* lane = lanes.Find("lane");
    lane->BuildPath({}, 0, 0);
    // The point projects to 10 along the lane, which lies inside the 0 to 30 stretches but not in
    // the one from 25 to 30.
    EXPECT_EQ(lane->IsAvailableForPlayer({0.5f, -10, 0}), c.available);
    ChunkLane::ClearPathCache();
  }
}

}  // namespace
