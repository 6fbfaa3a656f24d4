/*
 * Checks a chunk's answers about its own data: the lane beside or nearest to a place, the entity
 * tier in use, the length, and the registry of chunks used in the game. ChunkRecords declares the
 * record classes; its Load writes a level of one chunk whose values are matched to the
 * declarations by position, and then builds the lane paths before a test asks anything. The path
 * cache and the registry outlive a level, so TearDown empties them after each test.
 */
#include "game/level/track_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::TestLevel;
namespace element = level_test::element;
using orlet::test::kTEntity;
using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTInt8;
using orlet::test::kTPath;

// In slot order, from 0 to 7. The class declaration walks this array and Load walks the slots, so
// reordering it would attach lanes to the wrong slots.
const char* const kLaneParams[] = {"BossLane", "Left3Lane", "Left2Lane", "LeftLane",
                                   "CentralLane", "RightLane", "Right2Lane", "Right3Lane"};

// A level of one chunk: lanes in the given slots (slot s runs along -Y at x = 4 s) and entity
// tiers 1 … 5 with the given number of placeholders each.
class ChunkRecords {
 public:
  explicit ChunkRecords(bool withLength = true) {
    // Load writes the chunk's values without names, so this order has to match the order of its
    // Param calls: four leading fields, five tiers, eight lanes and the length.
    std::vector<orlet::test::LibraryFileWriter::Def> chunk = {
        {"type", kTInt32}, {"intention", kTInt32}, {"UsedInGame", kTInt8}, {"Entities", kTPath}};
    for (int tier = 1; tier <= 5; ++tier) chunk.push_back({"GameEntities_Tier" + std::to_string(tier), kTEntity});
    for (const char* lane : kLaneParams) chunk.push_back({lane, kTPath});
    if (withLength) chunk.push_back({"lenght", kTFloat});
    records.library.AddClass("TrackChunk", 0, chunk)
        .AddClass("ChunkLaneDef", 0, {{"InterpType", kTInt32}, {"Points", kTEntity}})
        .AddClass("ChunkLane", 0, {{"LaneDef", kTPath}})
        .AddClass("ChunkEntity", 0, {{"Entity", kTPath}})
        .AddClass("marker", 0, {});
    withLength_ = withLength;
  }

  // Writes and loads the level; slots not in the list stay empty, and tiers beyond the given sizes
  // get no entities. It returns false, with no paths built, if the records don't load.
  bool Load(const std::vector<int>& laneSlots, const std::vector<size_t>& tierSizes = {}, uint32_t type = 2,
            uint32_t intention = 3, bool usedInGame = true) {
    FolderWriter top("Top");
    ParamWriter points;
    for (int k = 0; k < 4; ++k) {
      // Points at y = 0, -10, -20 and -30 make segments 10 long, so a position at y = -5 is
      // halfway along segment 0.
      points.Element(element::Entity("marker", EntityWriter("p" + std::to_string(k)).Position({0, -10.0f * k, 0}).Bytes()));
    }
    top.AddEntity("ChunkLaneDef", EntityWriter("laneDef").Param(ParamWriter().Int32(1)).Param(points));
    top.AddEntity("marker", EntityWriter("box"));
    EntityWriter chunk("chunk");
    chunk.Param(ParamWriter().Int32(static_cast<int32_t>(type)))
        .Param(ParamWriter().Int32(static_cast<int32_t>(intention)))
        .Param(ParamWriter().Int8(usedInGame ? 1 : 0))
        .Param(ParamWriter().Element(element::Path("box")));
    for (size_t tier = 1; tier <= 5; ++tier) {
      ParamWriter list;
      // Sizes start at tier 1, so {1, 2, 0, 0, 1} fills tiers 1, 2 and 5. An empty list is still
      // written for the others, to keep the later values in their places.
      const size_t count = tier - 1 < tierSizes.size() ? tierSizes[tier - 1] : 0;
      for (size_t i = 0; i < count; ++i) {
        list.Element(element::Entity(
            "ChunkEntity", EntityWriter("t" + std::to_string(tier) + "_" + std::to_string(i))
                               .Param(ParamWriter().Element(element::Path("box")))
                               .Bytes()));
      }
      chunk.Param(list);
    }
    for (int slot = 0; slot < 8; ++slot) {
      ParamWriter lane;
      // An alias wins over the slot list and adds no lane of its own. With the pair (5, 4), slot 5
      // names "lane4", so slot 4 must be in the list for that lane to exist.
      const auto alias = std::find_if(aliases.begin(), aliases.end(), [slot](const auto& a) { return a.first == slot; });
      if (alias != aliases.end()) {
        lane.Element(element::Path("lane" + std::to_string(alias->second)));
      } else if (std::find(laneSlots.begin(), laneSlots.end(), slot) != laneSlots.end()) {
        const std::string name = "lane" + std::to_string(slot);
        top.AddEntity("ChunkLane", EntityWriter(name).Position({4.0f * slot, 0, 0})
                                       .Param(ParamWriter().Element(element::Path("laneDef"))));
        lane.Element(element::Path(name));
      }
      chunk.Param(lane);
    }
    if (withLength_) chunk.Param(ParamWriter().Float(250.0f));
    top.AddEntity("TrackChunk", chunk);
    if (!records.Load(top)) return false;
    Chunk()->BuildLanePaths();
    return true;
  }
  TrackChunk* Chunk() { return records.FindAs<TrackChunk>("chunk"); }

  RecordFixture records;
  // Slots that name the lane of another slot (slot, other).
  std::vector<std::pair<int, int>> aliases;

 private:
  bool withLength_ = true;
};

class TrackChunkTest : public ::testing::Test {
 protected:
  // Runs after the test body's own levels are gone, and leaves the next test an empty cache and
  // registry.
  void TearDown() override {
    ChunkLane::ClearPathCache();
    TrackChunkSequencer::ClearRegistry();
  }
};

// Slot 2 with lanes 1, 4, 5 and 6 gives 4 although 1 is closer, and slot 6 with 5 and 7 gives 5:
// the search first goes towards the middle and turns back only if it finds nothing, as slot 3 does
// with lanes 1 and 2. A slot that has a lane is its own answer, no lanes at all give -1, and slots
// out of range are accepted.
TEST_F(TrackChunkTest, NeighbourLaneSearchesOnThenBack) {
  struct Case {
    std::vector<int> lanes;
    int32_t slot;
    int32_t neighbour;
  };
  const std::vector<Case> cases = {
      {{1, 4, 5, 6}, 2, 4},     {{1, 2, 4, 5, 7}, 6, 5}, {{3, 4}, 3, 3},       {{1, 2}, 3, 2},
      {{6, 7}, 5, 6},           {{}, 2, -1},             {{4}, -3, 4},          {{4}, 12, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lanes) + " slot " + std::to_string(c.slot));
    ChunkRecords chunk;
    ASSERT_TRUE(chunk.Load(c.lanes));
    EXPECT_EQ(chunk.Chunk()->GetNeighbourLane(c.slot), c.neighbour);
    // TearDown runs once per test, not once per case, so the loop empties the cache itself.
    ChunkLane::ClearPathCache();
  }
}

// Lanes lie at x = 4 times the slot. From x = 13.5, slot 3 at 12 is 1.5 away and slot 4 at 16 is
// 2.5 away, so 3 wins. From 14 both are 2 away and the lower slot is kept.
TEST_F(TrackChunkTest, NearestLaneSkipsTheBossLane) {
  struct Case {
    const char* why;
    std::vector<int> lanes;
    Vec3 position;
    int32_t excluded;
    int32_t nearest;
  };
  const std::vector<Case> cases = {
      {"the closer lane", {2, 3, 4}, {13.5f, -5, 0}, -1, 3},
      {"equal distances keep the earlier slot", {3, 4}, {14, -5, 0}, -1, 3},
      {"the excluded slot is skipped", {3, 4}, {13, -5, 0}, 3, 4},
      {"never the boss lane", {0, 3}, {0, -5, 0}, -1, 3},
      {"only the boss lane", {0}, {0, -5, 0}, -1, -1},
      {"no lanes", {}, {0, -5, 0}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ChunkRecords chunk;
    ASSERT_TRUE(chunk.Load(c.lanes));
    int32_t segment = -1;
    float t = -1.0f;
    EXPECT_EQ(chunk.Chunk()->FindNearestLane(c.position, &segment, &t, c.excluded), c.nearest);
    // Segment and fraction are checked only when a lane was found.
    if (c.nearest >= 0) {
      EXPECT_EQ(segment, 0);
      EXPECT_NEAR(t, 0.5f, 1e-4f);
    }
    ChunkLane::ClearPathCache();
  }
}

class FixedTier : public MissionTierSource {
 public:
  explicit FixedTier(int32_t tier) : tier_(tier) { MissionTierSource::Set(this); }
  ~FixedTier() override { MissionTierSource::Set(nullptr); }
  bool GetCurrentTier(int32_t* tier) override {
    *tier = tier_;
    return true;
  }

 private:
  int32_t tier_;
};

// An empty or too high tier does not fall back to the nearest filled one: a request for 3 gives 5,
// the highest with entities, and not 2. Negative requests end at tier 0, the plain "Entities"
// list.
TEST_F(TrackChunkTest, TiersFallBackToTheHighestNonEmpty) {
  struct Case {
    const char* why;
    bool mission;
    int32_t requested;
    int32_t used;
  };
  // Tiers 1, 2 and 5 hold entities, 3 and 4 none; the level's default tier is "T1".
  const std::vector<Case> cases = {
      {"below 0 is tier 0", true, -1, 0}, {"tier 0", true, 0, 0},           {"an empty tier", true, 3, 5},
      {"past the lists", true, 6, 5},     {"far past the lists", true, 9, 5}, {"a filled tier", true, 2, 2},
      {"no mission: the level's", false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    // Created only for the cases with a mission; otherwise no source is installed and the level's
    // own default decides.
    std::unique_ptr<FixedTier> tier = c.mission ? std::make_unique<FixedTier>(c.requested) : nullptr;
    ChunkRecords chunk;
    ASSERT_TRUE(chunk.Load({4}, {1, 2, 0, 0, 1}));
    TrackChunk* track = chunk.Chunk();
    EXPECT_EQ(track->GetEntityTier(), c.used);
    EXPECT_EQ(track->GetTierEntityCount(c.used), c.used == 0 ? 1u : c.used == 2 ? 2u : 1u);
    // Tier entities are the placeholders' targets.
    EXPECT_EQ(track->GetTierEntity(0, c.used), chunk.records.Find("box"));
    ChunkLane::ClearPathCache();
  }
  ChunkRecords chunk;
  ASSERT_TRUE(chunk.Load({4}, {1}));
  // Only index 0 of tier 1 is filled here, so these calls step just outside the valid range, and
  // further, on both sides and expect null.
  for (int32_t tier : {-1, 6, 100}) EXPECT_EQ(chunk.Chunk()->GetTierEntity(0, tier), nullptr);
  EXPECT_EQ(chunk.Chunk()->GetTierEntity(-1, 1), nullptr);
  EXPECT_EQ(chunk.Chunk()->GetTierEntity(1, 1), nullptr);
  for (int32_t slot : {-1, 8, -100}) EXPECT_EQ(chunk.Chunk()->GetLane(slot), nullptr);
}

TEST_F(TrackChunkTest, LengthDefaultsTo400) {
  ChunkRecords withLength;
  ASSERT_TRUE(withLength.Load({4}));
  EXPECT_EQ(withLength.Chunk()->GetLength(), 250.0f);
  ChunkLane::ClearPathCache();
  // Leaves out both the declaration and the value of the length, so the chunk has to use its
  // default.
  ChunkRecords without(false);
  ASSERT_TRUE(without.Load({4}));
  EXPECT_EQ(without.Chunk()->GetLength(), 400.0f);
}

TEST_F(TrackChunkTest, ChunksInGameRegisterAndLeaveWhenDestroyed) {
  // Held by pointer so the level can be destroyed in the middle of the test.
  auto used = std::make_unique<ChunkRecords>();
  ASSERT_TRUE(used->Load({4}, {}, 2, 3, true));
  auto unused = std::make_unique<ChunkRecords>();
  ASSERT_TRUE(unused->Load({4}, {}, 2, 3, false));
  EXPECT_EQ(TrackChunkSequencer::GetRegisteredChunks(2, 3), (std::vector<TrackChunk*>{used->Chunk()}));
  // The same numbers swapped find nothing, which shows that type and intention are not
  // interchangeable in the lookup.
  EXPECT_TRUE(TrackChunkSequencer::GetRegisteredChunks(3, 2).empty());
  EXPECT_EQ(TrackChunkSequencer::GetRegisteredCount(), 1u);
  // Destroys the level and its chunk. The chunk has to leave the registry by itself here, as
  // TearDown has not run yet, or the registry would keep a dangling pointer.
  used.reset();
  EXPECT_EQ(TrackChunkSequencer::GetRegisteredCount(), 0u);
  EXPECT_TRUE(TrackChunkSequencer::GetRegisteredChunks(2, 3).empty());
}

// Slot 5 is an alias of slot 4, so both must return the same lane object. The count of 1 relies on
// the cache being empty when the test begins.
TEST_F(TrackChunkTest, TwoSlotsNamingOneLaneBuildOnePath) {
  ChunkRecords chunk;
  chunk.aliases = {{5, 4}};
  ASSERT_TRUE(chunk.Load({4}));
  TrackChunk* track = chunk.Chunk();
  ASSERT_NE(track->GetUsableLane(4), nullptr);
  EXPECT_EQ(track->GetLane(5), track->GetLane(4));
  // Built once, for its first slot.
  EXPECT_EQ(ChunkLane::GetPathCacheSize(), 1u);
}

}  // namespace
