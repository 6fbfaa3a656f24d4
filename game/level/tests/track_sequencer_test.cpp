/*
 * Drives the chunk sequencer through small fixture worlds and checks which chunk comes next, where
 * it lands and what the ring holds afterwards. A typical test builds a TrackWorld, loads it, sets
 * up a mission and a race, sets the track's ring size and only then calls Start, which places the
 * first chunks. After that it repeats the cycle of PickNextChunk, PickBackground and PlaceChunk,
 * with a ForceChunks request before it in some tests. The random source and the visible chunk
 * setting are static on the sequencer, so they are shared between tests, and a test that depends
 * on them sets them before Start or before its picks.
 */
#include "game/level/track_chunk_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/stat_server.h"
#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;

constexpr float kPi = 3.14159265358979f;

// Compares axis by axis, so a failure names the coordinate that is off. The tolerance leaves room
// for float error that adds up along a chain of chunks.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 0.01f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The rules a pick must keep, checked from outside: the chosen chunk fits the step (or nothing
// that fits was free), was not live, follows the previous chunk's end turned by the heading, and
// the step moves on or wraps to the first.
class ChoiceChecker {
 public:
  // Holds references only, so the world and the mission must outlive the checker.
  ChoiceChecker(TrackWorld& world, TestMission& mission) : world_(world), mission_(mission) {}

  // Replays the chunks that are already in the ring, so that heading_ and distance_ end where the
  // next pick has to continue. The sequencer's own heading is compared only at the last of them,
  // because it already includes every placed chunk.
  void StartedWith(size_t placed) {
    heading_ = 0;
    distance_ = 0.0f;
    for (size_t i = 0; i < placed; ++i) Follow(world_.sequencer->GetRingChunk(i), i + 1 == placed);
  }

  // One more chunk through the sequencer's pick, background and placement.
  TrackChunk* AddOne() {
    TrackChunkSequencer& sequencer = *world_.sequencer;
    std::set<const TrackChunk*> live;
    for (size_t i = 0; i < sequencer.GetLiveCount(); ++i) live.insert(sequencer.GetRingChunk(i));
    // The evicted chunk has left the ring but still counts as live. Without this line, picking it
    // again straight away would go unnoticed.
    if (sequencer.GetEvictedChunk() != nullptr) live.insert(sequencer.GetEvictedChunk());
    // The step, the previous end and the pending count are read before the pick, because
    // PickNextChunk itself moves the step on and counts the forced picks down.
    const int32_t step = sequencer.GetStep();
    TrackChunk* previous = sequencer.GetNewestChunk();
    const Vec3 previousEnd = previous != nullptr ? previous->GetEndPosition() : Vec3{};
    const int32_t pending = sequencer.GetPendingForcedPicks();
    const bool forced = pending > 0;
    TrackChunk* chunk = sequencer.PickNextChunk();
    // Null goes back to the caller, whose ASSERT stops the test with the number of the pick.
    if (chunk == nullptr) return nullptr;
    EXPECT_EQ(live.count(chunk), 0u) << "a live chunk was picked again";
    if (forced) {
      EXPECT_EQ(chunk->GetType(), 0u) << "forced picks take the forced type";
      EXPECT_EQ(sequencer.GetPendingForcedPicks(), pending - 1) << "forced picks count down";
    } else {
      // The set was taken before the pick, so the chosen chunk itself still counts as free in the
      // search for a fit. Forced picks skip this check because they ignore the step's type and
      // range.
      CheckFit(*chunk, step, live);
    }
    sequencer.PlaceChunk(chunk, sequencer.PickBackground(chunk));
    if (previous != nullptr) ExpectNear(chunk->GetPosition(), previousEnd);
    Follow(chunk, true);
    std::set<const BackgroundChunk*> backgrounds;
    for (size_t i = 0; i < sequencer.GetBackgroundCount(); ++i) {
      // insert reports false in second when the pointer is already in the set, which is how a
      // repeated background shows up.
      EXPECT_TRUE(backgrounds.insert(sequencer.GetRingBackground(i)).second) << "a background is in the ring twice";
    }
    return chunk;
  }

 private:
  // The mission's last step counts only when it lies strictly between 0 and the number of steps;
  // otherwise the final step is used. With three steps, a last of 1 gives 1, while 0 or 3 gives 2.
  int32_t LastStep() const {
    const int32_t count = static_cast<int32_t>(mission_.steps.size());
    return mission_.last > 0 && mission_.last < count ? mission_.last : count - 1;
  }

  // Call it after the pick with the step read before it. That step must be a valid index, so the
  // mission needs at least one design step.
  void CheckFit(const TrackChunk& chunk, int32_t step, const std::set<const TrackChunk*>& live) {
    const LevelDesignStep& design = mission_.steps[static_cast<size_t>(step)];
    // Both ends of the intensity range are inclusive, and intention 0 suits every mission. A chunk
    // of intensity 2 fits 1 to 2 but not 2.5 to 4.
    const auto fits = [&](const TrackChunk& c) {
      return c.GetType() == design.type && c.GetIntensity() >= design.intensityStart &&
             c.GetIntensity() <= design.intensityEnd && (c.GetIntention() == 0 || c.GetIntention() == mission_.kind);
    };
    bool anyFree = false;
    // Looks through the chunks made for this mission's kind and the neutral ones. With kind 0 both
    // passes read the same list, which can only set the same flag again.
    for (uint32_t intention : {mission_.kind, 0u}) {
      for (const TrackChunk* c : TrackChunkSequencer::GetRegisteredChunks(design.type, intention)) {
        // A test chunk counts as available only on a test track; otherwise the checker would
        // demand a fit that the sequencer must not use.
        if (live.count(c) == 0 && fits(*c) && !(c->IsTest() && !world_.track.test)) anyFree = true;
      }
    }
    // A misfit is accepted only when nothing fitting was free. For a step of 9 to 9 over chunks of
    // intensity 1 to 5 nothing fits, so any chunk that is not live will do.
    if (anyFree) {
      EXPECT_TRUE(fits(chunk)) << chunk.GetName().ToStdString() << " does not fit step " << step;
    }
    // Past the last step the design returns to the mission's first step, or to 0 if that is out of
    // range. With first 1 and a last step of 2, the steps run 0, 1, 2, 1, 2.
    const int32_t expected = step + 1 > LastStep() ? (mission_.first >= 0 && mission_.first < static_cast<int32_t>(mission_.steps.size()) ? mission_.first : 0) : step + 1;
    EXPECT_EQ(world_.sequencer->GetStep(), expected) << "step after " << step;
  }

  // The chunk continues the distances and headings; the sequencer's heading is checked after the
  // newest chunk.
  void Follow(const TrackChunk* chunk, bool newest) {
    // A fatal assertion returns from this function only, so it protects the reads below while the
    // caller carries on.
    ASSERT_NE(chunk, nullptr);
    EXPECT_NEAR(chunk->GetStartDistance(), distance_, 0.01f);
    // At distance 0 no chunk has gone before, so there is no heading to compare with yet.
    if (distance_ > 0.0f) {
      const float h = static_cast<float>(heading_) * kPi / 180.0f;
      // A turn about the z axis as a quaternion uses half the angle: heading 90 gives z and w of
      // about 0.707.
      const Quaternion expected{0.0f, 0.0f, std::sin(h / 2.0f), std::cos(h / 2.0f)};
      const Quaternion actual = chunk->GetRotation();
      // A quaternion and its negation describe the same rotation, so the absolute dot product is
      // compared with 1 instead of the four components one by one.
      EXPECT_NEAR(std::fabs(actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w),
                  1.0f, 1e-4f)
          << "heading " << heading_;
    }
    // Updated after the checks, because a chunk's own length and turn affect only the chunk that
    // follows it.
    distance_ += chunk->GetLength();
    // A turn of 350 acts as 10 degrees back: heading 90 plus 350 is 440, which wraps to 80.
    heading_ = (heading_ + static_cast<int32_t>(chunk->GetTurnRotation())) % 360;
    if (newest) {
      EXPECT_EQ(world_.sequencer->GetHeading(), heading_);
    }
  }

  TrackWorld& world_;
  TestMission& mission_;
  int32_t heading_ = 0;
  float distance_ = 0.0f;
};

// One scenario for the seeded test. The rows are filled by position, so the order of the fields
// matters, and a new field belongs at the end with a default.
struct Row {
  const char* why;
  std::vector<ChunkSpec> chunks;
  std::vector<BackgroundSpec> backgrounds;
  std::vector<LevelDesignStep> steps;
  uint32_t kind = 0;
  int32_t first = 0;
  // The ring size asked for; it must be one the sequencer can reach with the row's chunks, since
  // the test expects exactly this many live chunks.
  uint32_t numChunks = 3;
  uint32_t visible = 3;
  size_t picks = 12;
  // A forced request after Start (code -1: none), with the player on that chunk.
  int32_t forceCode = -1;
  // When set, the forced request also drops the chunks ahead of the player, so the checker starts
  // from a shortened ring.
  bool removeAhead = false;
  // Used only with a forced request, as the index of the chunk the player stands on.
  int32_t playerChunk = 0;
};

// Cycles of 3, 4 and 5 make the properties vary against each other, and 24 chunks cover each
// pairing of the three types with the five intensities. Chunk 7, for example, has type 1,
// intention 2, intensity 3, length 400 and turn 90.
std::vector<ChunkSpec> Mixed() {
  std::vector<ChunkSpec> chunks;
  const int32_t turns[] = {0, 90, 350};
  for (int i = 0; i < 24; ++i) {
    ChunkSpec c;
    c.name = "m" + std::to_string(i);
    c.type = i % 3;
    c.intention = i % 4 == 3 ? 2 : 0;
    c.intensity = 1 + i % 5;
    c.shape = 0;
    c.length = 200.0f + 100.0f * static_cast<float>(i % 5);
    // The turn follows the type: type 0 runs straight, type 1 turns by 90 and type 2 by 350.
    c.turn = turns[i % 3];
    chunks.push_back(c);
  }
  return chunks;
}

// Ten chunks, the first four of type 0 (the forced type), the others of type 1.
std::vector<ChunkSpec> FourOfTypeZero() {
  std::vector<ChunkSpec> chunks = Chunks(10);
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].type = i < 4 ? 0 : 1;
  return chunks;
}

TEST(TrackSequencerTest, SeededPicksKeepTheRules) {
  const std::vector<Row> rows = {
      {"one step, every chunk fits", Chunks(6), {}, {{0, 0.0f, 10.0f, 0}}},
      {"types, intensities and intentions in turn", Mixed(), {},
       {{0, 1.0f, 2.0f, 0}, {1, 2.5f, 4.0f, 0}, {2, 0.0f, 10.0f, 0}}, 2},
      {"a narrow step falls back", Mixed(), {}, {{1, 9.0f, 9.0f, 0}, {0, 0.0f, 10.0f, 0}}},
      {"the design loops back to its first step", Mixed(), {}, {{0, 0.0f, 10.0f, 0}, {1, 0.0f, 10.0f, 0}, {2, 0.0f, 10.0f, 0}}, 0, 1},
      {"backgrounds of two kinds", Mixed(), {{"b0", 0, 0}, {"b1", 0, 0}, {"b2", 3, 0}, {"b3", 3, 0}},
       {{0, 0.0f, 10.0f, 0}, {1, 0.0f, 10.0f, 3}}},
      {"a ring of five", Mixed(), {}, {{0, 0.0f, 10.0f, 0}}, 0, 0, 5, 3, 20},
      {"100 forced picks of 4 candidates, removing ahead of the player", FourOfTypeZero(), {},
       {{1, 0.0f, 10.0f, 0}}, 0, 0, 4, 3, 12, 5, true, 1},
      {"100 forced picks of 4 candidates, nothing removed", FourOfTypeZero(), {}, {{1, 0.0f, 10.0f, 0}}, 0, 0, 4, 3,
       12, 4, false, 1},
  };
  for (const Row& row : rows) {
    // Each seed gets a newly built world, so no ring or registry contents are carried over from
    // the run before.
    for (uint32_t seed : {7u, 12345u}) {
      SCOPED_TRACE(std::string(row.why) + ", seed " + std::to_string(seed));
      TrackWorld world(row.chunks, row.backgrounds);
      ASSERT_TRUE(world.Load());
      TestMission mission;
      mission.steps = row.steps;
      mission.kind = row.kind;
      mission.first = row.first;
      TestRace race;
      world.track.numChunks = row.numChunks;
      TrackChunkSequencer::SetVisibleChunkSetting(row.visible);
      // Seeded before Start, because Start already draws picks for the first chunks and these must
      // be repeatable too.
      TrackChunkSequencer::PickRandom().Seed(seed);
      ASSERT_TRUE(world.sequencer->Start(&world.track));
      ASSERT_EQ(world.sequencer->GetLiveCount(), row.numChunks);
      TestRacer player;
      if (row.forceCode >= 0) {
        race.player = &player;
        // The player has to stand on a chunk before the request, since the removal is measured
        // from there.
        player.PlaceOn(row.playerChunk, 10.0f);
        world.sequencer->ForceChunks(row.forceCode, 100, row.removeAhead, 0.0f, 10000.0f);
        EXPECT_EQ(world.sequencer->GetPendingForcedPicks(), 4) << "no more than the forced type's chunks";
        // With the player on chunk 1, chunks 0 and 1 stay, so 2 are kept; without removal all 4
        // remain.
        const size_t kept = row.removeAhead ? static_cast<size_t>(row.playerChunk) + 1 : row.numChunks;
        EXPECT_EQ(world.sequencer->GetLiveCount(), kept) << "the chunks ahead of the player removed";
      }
      // Created after the forced request, so that the replay covers the ring as the request left
      // it.
      ChoiceChecker checker(world, mission);
      checker.StartedWith(world.sequencer->GetLiveCount());
      for (size_t i = 0; i < row.picks; ++i) ASSERT_NE(checker.AddOne(), nullptr) << "pick " << i;
      // The picks must also have refilled a ring that the removal shortened, here from 2 back to
      // 4, without growing past its size.
      EXPECT_EQ(world.sequencer->GetLiveCount(), row.numChunks);
    }
  }
}

TEST(TrackSequencerTest, FourFittingChunksArePickedUniformly) {
  TrackWorld world(Chunks(8));
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 2;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  std::vector<TrackChunk*> list;
  // A ring of 2 leaves at least four of the eight chunks free, so the list always reaches four.
  for (int i = 0; i < 8 && list.size() < 4; ++i) {
    TrackChunk* chunk = world.Chunk("c" + std::to_string(i));
    if (!world.sequencer->IsLive(chunk)) list.push_back(chunk);
  }
  TrackChunkSequencer::PickRandom().Seed(99);
  std::map<const TrackChunk*, int> counts;
  constexpr int kPicks = 10000;
  // Nothing is placed between the draws, so the four candidates stay free and each draw has the
  // same choice.
  for (int i = 0; i < kPicks; ++i) ++counts[world.sequencer->PickFromList(list, 0.0f, 10.0f)];
  for (const TrackChunk* chunk : list) {
    // Over 10000 draws a fair share of 0.25 has a standard deviation of about 0.004, so 0.02
    // allows ordinary scatter but catches a real bias.
    EXPECT_NEAR(counts[chunk] / static_cast<double>(kPicks), 0.25, 0.02) << chunk->GetName().ToStdString();
  }
  EXPECT_EQ(counts.count(nullptr), 0u);
}

TEST(TrackSequencerTest, PickFromListTakesOnlyFreeChunksInTheRange) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].intensity = static_cast<int32_t>(i);
  TrackWorld world(chunks);
  ASSERT_TRUE(world.Load());
  TestMission mission;
  // Keeps the starting chunk to intensity 0 or 1, so all the chunks of intensity 2 and 3 stay free
  // for the draws below.
  mission.steps = {{0, 0.0f, 1.0f, 0}};
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  const TrackChunk* live = world.sequencer->GetRingChunk(0);
  std::vector<TrackChunk*> all;
  for (int i = 0; i < 6; ++i) all.push_back(world.Chunk("c" + std::to_string(i)));
  for (int i = 0; i < 50; ++i) {
    TrackChunk* picked = world.sequencer->PickFromList(all, 2.0f, 3.0f);
    ASSERT_NE(picked, nullptr);
    EXPECT_NE(picked, live);
    EXPECT_GE(picked->GetIntensity(), 2);
    EXPECT_LE(picked->GetIntensity(), 3);
  }
  // Intensities go up to 5 only. An empty range gives null, as falling back to a misfit is not
  // this function's part.
  EXPECT_EQ(world.sequencer->PickFromList(all, 6.0f, 9.0f), nullptr);
}

TEST(TrackSequencerTest, StartPreparesChunksByTheDesignsIntensities) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  const int32_t intensities[] = {1, 2, 3, 4, 5, 0};
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].intensity = intensities[i];
  TrackWorld world(chunks);
  ASSERT_TRUE(world.Load());
  TestMission mission;
  // 2.5 to 4 gives 2, 3 and 4; the huge end must not be walked integer by integer.
  mission.steps = {{0, 2.5f, 4.0f, 0}, {1, 3.0f, 1.0e9f, 0}};
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  // Preparing is wider than picking: intensity 2 is held for a range that starts at 2.5, though a
  // pick would refuse it. Intensities 1 and 0, on c0 and c5, lie below both ranges and stay
  // unheld.
  EXPECT_FALSE(world.Chunk("c0")->IsHeld());
  EXPECT_TRUE(world.Chunk("c1")->IsHeld());
  EXPECT_TRUE(world.Chunk("c2")->IsHeld());
  EXPECT_TRUE(world.Chunk("c3")->IsHeld());
  EXPECT_TRUE(world.Chunk("c4")->IsHeld()) << "intensity 5 lies in [3, 1e9]";
  EXPECT_FALSE(world.Chunk("c5")->IsHeld());
}

TEST(TrackSequencerTest, TurnsAddUpModulo360) {
  std::vector<ChunkSpec> chunks = Chunks(8);
  chunks[0].turn = 300;
  chunks[1].turn = 90;
  TrackWorld world(chunks);
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 3;
  // Scripted picks: c0 first, then c1, then c2.
  TrackChunkSequencer::PickRandom().Script({0, 0, 0});
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  // The numbers below hold only for this order, so the test stops here if it differs.
  ASSERT_EQ(world.Ring(), (std::vector<std::string>{"c0", "c1", "c2"}));
  // 300 plus 90 is 390, which wraps to 30; c2 adds nothing.
  EXPECT_EQ(world.sequencer->GetHeading(), 30);
  const TrackChunk* third = world.Chunk("c2");
  // The third chunk is turned by the two before it, 30 degrees in all, so the half angle is 15
  // degrees.
  const float h = 30.0f * kPi / 180.0f;
  EXPECT_NEAR(third->GetRotation().z, std::sin(h / 2.0f), 1e-5f);
  EXPECT_NEAR(third->GetRotation().w, std::cos(h / 2.0f), 1e-5f);
  ExpectNear(third->GetPosition(), world.Chunk("c1")->GetEndPosition());
  // The start distance is the summed length of c0 and c1, 400 each, whatever the turns.
  EXPECT_FLOAT_EQ(third->GetStartDistance(), 800.0f);
}

TEST(TrackSequencerTest, ThreeBackgroundsOfAKindTakeTurns) {
  TrackWorld world(Chunks(12), {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}});
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  // Start has already placed one background, so it opens the order, and six more picks make seven
  // names.
  std::vector<std::string> order{world.sequencer->GetRingBackground(0)->GetName().ToStdString()};
  for (int i = 0; i < 6; ++i) {
    TrackChunk* chunk = world.sequencer->PickNextChunk();
    ASSERT_NE(chunk, nullptr);
    BackgroundChunk* background = world.sequencer->PickBackground(chunk);
    world.sequencer->PlaceChunk(chunk, background);
    order.push_back(background->GetName().ToStdString());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "A", "B", "C", "A"}));
}

TEST(TrackSequencerTest, RoundRobinSkipsBackgroundsInUse) {
  // Two backgrounds for a ring of three: the rotation must not hand out one that is live.
  TrackWorld world(Chunks(12), {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}});
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 2;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  for (int i = 0; i < 8; ++i) {
    TrackChunk* chunk = world.sequencer->PickNextChunk();
    BackgroundChunk* background = world.sequencer->PickBackground(chunk);
    // The ring is searched before PlaceChunk, because afterwards the new background would be found
    // there itself.
    for (size_t k = 0; k < world.sequencer->GetBackgroundCount(); ++k) {
      EXPECT_NE(world.sequencer->GetRingBackground(k), background) << "pick " << i;
    }
    world.sequencer->PlaceChunk(chunk, background);
  }
}

TEST(TrackSequencerTest, BackgroundFallbacksAndSpecial) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  chunks[0].shape = 2;
  chunks[1].special = "S";
  TrackWorld world(chunks, {{"plain", 3, 0}, {"curved", 5, 2}, {"S", 0, 0, false}});
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  // Kind 0 has no plain background: any kind of the same shape, then anything.
  EXPECT_EQ(world.sequencer->PickBackground(world.Chunk("c0")), world.Background("curved"));
  // The name in the chunk's special field decides here, even though S is listed as a spare and
  // "plain" would match by shape.
  EXPECT_EQ(world.sequencer->PickBackground(world.Chunk("c1")), world.Background("S"));
  EXPECT_EQ(world.sequencer->PickBackground(world.Chunk("c2")), world.Background("plain"));
  EXPECT_EQ(TrackChunkSequencer::GetSpareBackgrounds(), (std::vector<BackgroundChunk*>{world.Background("S")}));
}

TEST(TrackSequencerTest, ForcedPicksComeFirstAndCountDown) {
  std::vector<ChunkSpec> chunks = Chunks(10);
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].type = i < 4 ? 0 : 1;
  TrackWorld world(chunks, {{"tunnel", 1, 0}, {"beach", 0, 0}, {"t", 5, 0}});
  ASSERT_TRUE(world.Load());
  TestMission mission;
  mission.steps = {{1, 0.0f, 10.0f, 5}};
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  ASSERT_EQ(world.sequencer->GetBackgroundKind(), 5);
  world.sequencer->ForceChunks(4, 100, false, 0.0f, 10000.0f);
  // The request asks for 100 picks, but only four chunks have type 0, so the count is cut to 4.
  EXPECT_EQ(world.sequencer->GetPendingForcedPicks(), 4) << "no more than registry[0][0] holds";
  EXPECT_EQ(world.sequencer->GetBackgroundKind(), 1) << "a transition leads on to its target";
  for (int i = 0; i < 4; ++i) {
    TrackChunk* chunk = world.sequencer->PickNextChunk();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetType(), 0u);
    world.sequencer->PlaceChunk(chunk, world.sequencer->PickBackground(chunk));
    EXPECT_EQ(world.sequencer->GetPendingForcedPicks(), 3 - i);
  }
  // With no forced picks left, the design step decides again and asks for type 1.
  EXPECT_EQ(world.sequencer->PickNextChunk()->GetType(), 1u);
}

TEST(TrackSequencerTest, RemovalAheadRestoresThePlayersChunk) {
  TrackWorld world(Chunks(12), {{"b0", 0, 0}, {"b1", 0, 0}, {"b2", 0, 0}, {"b3", 0, 0}, {"h", 3, 0}, {"h2", 3, 0}});
  ASSERT_TRUE(world.Load());
  TestMission mission;
  // Alternating kinds 0 and 3 make the background kind vary along the ring, so that restoring it
  // means something.
  mission.steps = {{0, 0.0f, 10.0f, 0}, {0, 0.0f, 10.0f, 3}};
  TestRace race;
  TestRacer player;
  race.player = &player;
  world.track.numChunks = 4;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  player.PlaceOn(1, 10.0f);
  const TrackChunk* playerChunk = world.sequencer->GetChunk(1);
  // Read before the removal, as the value the sequencer has to return to.
  const int32_t kindThere = playerChunk->GetPlacedBackgroundKind();
  // Start may already have reported traffic, and only the removals caused by the request are to be
  // counted.
  race.trafficRemoved.clear();
  const int32_t headingAfter = (static_cast<int32_t>(world.sequencer->GetRingChunk(0)->GetTurnRotation()) +
                                static_cast<int32_t>(playerChunk->GetTurnRotation())) % 360;
  world.sequencer->ForceChunks(5, 100, true, 0.0f, 10000.0f);
  EXPECT_EQ(world.sequencer->GetLiveCount(), 2u);
  EXPECT_EQ(world.sequencer->GetNewestChunk(), playerChunk);
  EXPECT_EQ(world.sequencer->GetNextIndex(), 2);
  // Chunks go from the newest back to the player: 3 first, then 2.
  EXPECT_EQ(race.trafficRemoved, (std::vector<int32_t>{3, 2})) << "each removed chunk's own traffic";
  EXPECT_EQ(world.sequencer->GetBackgroundKind(), kindThere);
  EXPECT_EQ(world.sequencer->GetHeading(), headingAfter);
  // Two chunks of 400 remain, so the length of the removed ones must have been taken off again.
  EXPECT_FLOAT_EQ(world.sequencer->GetTotalLength(), 800.0f);
  // The next chunk chains at the player's chunk.
  TrackChunk* next = world.sequencer->PickNextChunk();
  world.sequencer->PlaceChunk(next, world.sequencer->PickBackground(next));
  ExpectNear(next->GetPosition(), playerChunk->GetEndPosition());
  EXPECT_EQ(next->GetChunkIndex(), 2);
}

TEST(TrackSequencerTest, RemovalAheadNeedsThePlayerInTheRing) {
  struct Case {
    const char* why;
    bool withPlayer;
    int32_t playerChunk;
  };
  // The ring holds chunks 0 to 2. Indices -5 and 9 lie outside it, and chunk 2 has nothing ahead
  // of it, so in each case the ring must stay as it is.
  const std::vector<Case> cases = {
      {"no player car", false, 0},
      {"the player on the evicted chunk", true, -5},
      {"the player past the ring", true, 9},
      {"the player on the newest chunk", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrackWorld world(Chunks(8));
    ASSERT_TRUE(world.Load());
    TestMission mission;
    TestRace race;
    TestRacer player;
    if (c.withPlayer) race.player = &player;
    // Runs without a player too, but has no effect on the race then, because race.player was not
    // set.
    player.PlaceOn(c.playerChunk, 0.0f);
    world.track.numChunks = 3;
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    race.trafficRemoved.clear();
    world.sequencer->ForceChunks(5, 100, true, 0.0f, 10000.0f);
    EXPECT_EQ(world.sequencer->GetLiveCount(), 3u);
    EXPECT_TRUE(race.trafficRemoved.empty());
  }
}

TEST(TrackSequencerTest, RingSizeAndStepsAreClampedToWhatExists) {
  struct Case {
    const char* why;
    size_t chunks;
    uint32_t numChunks;
    uint32_t visible;
    std::vector<LevelDesignStep> steps;
    int32_t first;
    size_t expectedLive;
  };
  // The expected sizes follow the number asked for, at most the chunk count minus two and at least
  // one: 5 chunks with 9 asked give 3, 2 chunks give 1.
  const std::vector<Case> cases = {
      {"NumChunks 0 is one chunk", 6, 0, 3, {{0, 0.0f, 10.0f, 0}}, 0, 1},
      {"two chunks stay outside the ring", 5, 9, 3, {{0, 0.0f, 10.0f, 0}}, 0, 3},
      {"too few chunks: the ring stays short", 2, 5, 3, {{0, 0.0f, 10.0f, 0}}, 0, 1},
      {"visible count 0", 6, 3, 0, {{0, 0.0f, 10.0f, 0}}, 0, 3},
      {"visible count beyond the ring", 6, 3, 9, {{0, 0.0f, 10.0f, 0}}, 0, 3},
      {"a first step beyond the steps is 0", 6, 3, 3, {{0, 0.0f, 10.0f, 0}}, 7, 3},
      {"no design steps: free chunks of the track still chain", 6, 3, 3, {}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrackWorld world(Chunks(c.chunks));
    ASSERT_TRUE(world.Load());
    TestMission mission;
    mission.steps = c.steps;
    mission.first = c.first;
    TestRace race;
    world.track.numChunks = c.numChunks;
    TrackChunkSequencer::SetVisibleChunkSetting(c.visible);
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    EXPECT_EQ(world.sequencer->GetLiveCount(), c.expectedLive);
    if (c.expectedLive > 0) {
      EXPECT_EQ(world.sequencer->GetStep(), 0);
      // The placed chunks are held (their lanes built), with design steps or without.
      for (size_t i = 0; i < world.sequencer->GetLiveCount(); ++i) EXPECT_TRUE(world.sequencer->GetRingChunk(i)->IsHeld()) << i;
      // The ring keeps handing out chunks that are not live.
      for (int i = 0; i < 6; ++i) {
        TrackChunk* chunk = world.sequencer->PickNextChunk();
        // With two chunks there may be nothing free, so the pick is made but its result is not
        // judged.
        if (c.chunks < 3) break;
        ASSERT_NE(chunk, nullptr) << "pick " << i;
        EXPECT_FALSE(world.sequencer->IsLive(chunk));
        world.sequencer->PlaceChunk(chunk, nullptr);
      }
    }
  }
}

TEST(TrackSequencerTest, WithoutBackgroundsChunksStillChain) {
  TrackWorld world(Chunks(6));
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 3;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  ExpectNear(world.sequencer->GetRingChunk(1)->GetPosition(), world.sequencer->GetRingChunk(0)->GetEndPosition());
  // Two straight chunks of 400 run along negative y, so the third starts at -800.
  ExpectNear(world.sequencer->GetRingChunk(2)->GetPosition(), Vec3(0, -800.0f, 0));
  // -1 means that there is no background, which keeps it apart from the valid kind 0.
  EXPECT_EQ(world.sequencer->GetOldestBackgroundKind(), -1);
}

TEST(TrackSequencerTest, TransitionTakesAFreeChunkOfItsShape) {
  std::vector<ChunkSpec> chunks = Chunks(8);
  // The shape-1 chunks are of a type no step asks for: only the transition search finds them.
  chunks[2].shape = 1;
  chunks[2].type = 1;
  chunks[5].shape = 1;
  chunks[5].type = 1;
  TrackWorld world(chunks);
  ASSERT_TRUE(world.Load());
  TestMission mission;
  // Start uses step 0, so the three picks below fall on steps 1 to 3, with kinds 12, 3 and 12.
  mission.steps = {{0, 0.0f, 10.0f, 0}, {0, 0.0f, 10.0f, 12}, {0, 0.0f, 10.0f, 3}, {0, 0.0f, 10.0f, 12}};
  TestRace race;
  world.track.numChunks = 1;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  std::vector<std::string> picked;
  for (int i = 0; i < 3; ++i) {
    TrackChunk* chunk = world.sequencer->PickNextChunk();
    ASSERT_NE(chunk, nullptr);
    // Checked before PlaceChunk, since placing makes the chunk live.
    EXPECT_FALSE(world.sequencer->IsLive(chunk));
    picked.push_back(chunk->GetName().ToStdString());
    world.sequencer->PlaceChunk(chunk, nullptr);
  }
  EXPECT_EQ(picked[0], "c2");
  // c2 is still live (evicted) at the second change to kind 12: the other chunk of the shape.
  EXPECT_EQ(picked[2], "c5");
  // Start and three picks use up the four steps, so the design is back at its beginning.
  EXPECT_EQ(world.sequencer->GetStep(), 0);
}

TEST(TrackSequencerTest, TestChunksStayRegisteredOutOfOtherRaces) {
  std::vector<ChunkSpec> chunks = Chunks(6);
  chunks[0].test = true;
  chunks[1].test = true;
  TrackWorld world(chunks);
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 2;
  // Several starts on one world show that leaving the test chunks out of a race does not remove
  // them from the registry.
  for (int race = 0; race < 3; ++race) {
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    for (int i = 0; i < 6; ++i) {
      TrackChunk* chunk = world.sequencer->PickNextChunk();
      ASSERT_NE(chunk, nullptr);
      EXPECT_FALSE(chunk->IsTest());
      world.sequencer->PlaceChunk(chunk, nullptr);
    }
  }
  EXPECT_EQ(TrackChunkSequencer::GetRegisteredCount(), 6u);
  world.track.test = true;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  bool sawTest = false;
  // Ordinary chunks may come up in a test race as well, so a test chunk gets up to 40 picks to
  // appear.
  for (int i = 0; i < 40 && !sawTest; ++i) {
    TrackChunk* chunk = world.sequencer->PickNextChunk();
    sawTest = chunk->IsTest();
    world.sequencer->PlaceChunk(chunk, nullptr);
  }
  EXPECT_TRUE(sawTest) << "a test race picks the test chunks";
}

TEST(TrackSequencerTest, LookupsOutsideTheRing) {
  TrackWorld world(Chunks(6));
  ASSERT_TRUE(world.Load());
  TestMission mission;
  TestRace race;
  world.track.numChunks = 2;
  // A null track is refused, and the sequencer can still be started normally afterwards.
  EXPECT_FALSE(world.sequencer->Start(nullptr));
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  TrackChunk* first = world.sequencer->GetChunk(0);
  TrackChunk* chunk = world.sequencer->PickNextChunk();
  world.sequencer->PlaceChunk(chunk, nullptr);
  // The ring of 2 now holds chunks 1 and 2, with chunk 0 evicted. That makes 0 to 2 the valid
  // indices, and -1 and 3 below fall just outside.
  EXPECT_EQ(world.sequencer->GetChunk(0), first) << "the evicted chunk stays addressable";
  EXPECT_TRUE(world.sequencer->IsLive(first));
  EXPECT_EQ(world.sequencer->GetChunk(-1), nullptr);
  EXPECT_EQ(world.sequencer->GetChunk(3), nullptr);
  EXPECT_EQ(world.sequencer->GetLane(3, 4), nullptr);
  EXPECT_EQ(world.sequencer->FindLaneSegment(2, 3, Vec3{}), -1) << "no lane in slot 3";
  // A point 250 units into a chunk of 400 lies beyond its first segment, so the index must be at
  // least 1.
  EXPECT_GE(world.sequencer->FindLaneSegment(2, 4, chunk->GetPosition() + Vec3(0, -250.0f, 0)), 1);
  TestRacer racer;
  racer.PlaceOn(9, 0.0f);
  EXPECT_TRUE(world.sequencer->GetSpawnSpots(&racer).empty());
  EXPECT_EQ(world.sequencer->GetAiInputDef(3), nullptr);
  world.sequencer->SetActiveFlag(false);
  // The search above found this same lane, so the null comes from the inactive flag alone.
  EXPECT_EQ(world.sequencer->GetLane(2, 4), nullptr);
  // Starts away from zero, so that the zero checked below must have been written by AdvanceRacer.
  Vec3 point{1, 2, 3};
  world.sequencer->AdvanceRacer(&point, &racer, 1.0f);
  ExpectNear(point, Vec3{});
}

}  // namespace

namespace {

TEST(TrackSequencerTest, StartDeclaresTheDebugPageOfTheTrack) {
  // The server is created before the world and destroyed after the inner block, so it still exists
  // while the world and its sequencer are torn down.
  kovo::StatServer::Create();
  {
    TrackWorld world(Chunks(6));
    ASSERT_TRUE(world.Load());
    TestMission mission;
    TestRace race;
    // Set before Start, because the page takes the track's name when it is created.
    world.track.SetName(kovo::String("CoastRun"));
    EXPECT_EQ(world.sequencer->GetDebugPage(), nullptr);
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    const kovo::StatPage* page = world.sequencer->GetDebugPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), kovo::String("CoastRun"));
    const std::vector<kovo::StatPage::Column>& columns = page->GetColumns();
    const std::vector<std::string> names = {"Name",    "type",     "intention", "intensity",
                                            "LanesIn", "LanesOut", "Shape",     "Position"};
    ASSERT_EQ(columns.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(columns[i].name.ToStdString(), names[i]);
      EXPECT_EQ(columns[i].type, static_cast<uint32_t>(kovo::kStatString)) << names[i] << " is a text column";
    }
    // A copy of the list, so its size still tells the number of pages before the second Start.
    const std::vector<kovo::StatPage*> pages = kovo::StatServer::GetInstance()->GetPages();
    EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << "registered with the server";
    EXPECT_EQ(page->GetData().GetSize(), 0u) << "no rows are written";
    ASSERT_TRUE(world.sequencer->Start(&world.track));
    EXPECT_EQ(kovo::StatServer::GetInstance()->GetPages().size(), pages.size()) << "a new race replaces the page";
  }
  kovo::StatServer::Destroy();
}

}  // namespace
