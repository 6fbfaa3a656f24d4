// The track's mission link over the quest manager's services: the design and tier the real
// sequencer and chunks read through it, the balancing switch, the speed trap and the rewards.
#include "game/level/quest_track_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/level/tests/track_fixture.h"

namespace {

using namespace track_test;

// Holds the services' answers as plain fields that a test sets before it calls the link, and
// counts or adds up what the link sends back. Clearing playing makes the current quest null while
// quest and design keep their values, so a case without a mission differs from the others by that
// pointer alone.
class FakeQuests : public QuestServices {
 public:
  const QuestInfo* GetCurrentQuest() override { return playing ? &quest : nullptr; }
  const std::vector<LevelDesignStep>& GetLevelDesign() override { return design; }
  void CheckDistanceObjective() override { ++distanceChecks; }
  void AddCoins(double amount) override { coins += amount; }
  void AddCash(double amount) override { cash += amount; }
  void AddPoints(float value) override { points += value; }
  void CountSpeedTrap() override { ++speedTraps; }

  bool playing = true;
  QuestInfo quest;
  std::vector<LevelDesignStep> design{{1, 0.0f, 10.0f, 0}};
  int distanceChecks = 0;
  double coins = 0.0;
  double cash = 0.0;
  float points = 0.0f;
  int speedTraps = 0;
};

// Even places get type 0 and odd ones type 1, so the ten chunks split into five of each. Type 1 in
// every ring slot can then come only from the design, not from the order of the chunks.
std::vector<ChunkSpec> TwoTypes() {
  std::vector<ChunkSpec> chunks = Chunks(10);
  for (size_t i = 0; i < chunks.size(); ++i) chunks[i].type = i % 2 == 0 ? 0 : 1;
  return chunks;
}

TEST(QuestTrackLinkTest, TheSequencerBuildsTheQuestsDesign) {
  TrackWorld world(TwoTypes());
  ASSERT_TRUE(world.Load());
  TestRace race;
  FakeQuests quests;
  QuestTrackLink link(quests);
  // Constructing the link is enough to install it for both lookups; nothing registers it by hand.
  // It has to exist before Start, because the sequencer finds the mission through these globals.
  EXPECT_EQ(TrackMissionLink::Get(), &link);
  EXPECT_EQ(MissionTierSource::Get(), &link);
  world.track.numChunks = 3;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  ASSERT_EQ(world.sequencer->GetLiveCount(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(world.sequencer->GetRingChunk(i)->GetType(), 1u) << "the design's type";
  // Start may have run the check already, so the count is compared with its value just before the
  // pick and not with zero.
  const int checksBefore = quests.distanceChecks;
  world.sequencer->PickNextChunk();
  EXPECT_EQ(quests.distanceChecks, checksBefore + 1) << "the distance objective before each pick";

  // Without a mission there is no design: the track's free chunks are chained, so the race still
  // drives on a road.
  quests.playing = false;
  ASSERT_TRUE(world.sequencer->Start(&world.track));
  EXPECT_EQ(world.sequencer->GetLiveCount(), 3u);
}

TEST(QuestTrackLinkTest, TheChunksTierIsTheQuests) {
  FakeQuests quests;
  QuestTrackLink link(quests);
  quests.quest.tier = 4;
  EXPECT_EQ(TrackChunk::GetRequestedTier(), 4);
  int32_t tier = 0;
  quests.playing = false;
  // The two getters differ without a mission: this one reports failure so that the caller can use
  // its own default, while GetTier gives 1.
  EXPECT_FALSE(link.GetCurrentTier(&tier)) << "no mission: the level's default tier applies";
  EXPECT_EQ(link.GetTier(), 1);
}

TEST(QuestTrackLinkTest, BalancingOnlyForHighScoreMissionsWithTheirRecord) {
  struct Case {
    const char* why;
    int32_t objective;
    uint32_t kind;
    bool linked;
    bool playing;
    bool balancing;
  };
  // Every row after the first changes one field of the first row, so a failing row points at the
  // condition that is no longer tested.
  const Case cases[] = {
      {"a high-score mission with its record", QuestInfo::kObjectiveHighScore, 1, true, true, true},
      {"a speed mission", QuestInfo::kObjectiveSpeed, 1, true, true, false},
      {"a tutorial", QuestInfo::kObjectiveHighScore, QuestInfo::kTutorialKind, true, true, false},
      {"no linked record", QuestInfo::kObjectiveHighScore, 1, false, true, false},
      {"no mission", QuestInfo::kObjectiveHighScore, 1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeQuests quests;
    QuestTrackLink link(quests);
    quests.quest.firstObjectiveKind = c.objective;
    quests.quest.kind = c.kind;
    quests.quest.hasLinkedRecord = c.linked;
    quests.playing = c.playing;
    EXPECT_EQ(link.UsesBalancing(), c.balancing);
  }
}

TEST(QuestTrackLinkTest, SpeedTrapsNeedTheSpeedObjectiveThePlayerAndTheSpeed) {
  struct Case {
    const char* why;
    int32_t objective;
    bool player;
    float speed;
    bool beaten;
  };
  // The comparison is strict: with a threshold of 180, a speed of 181 beats the trap and 180 does
  // not. The last two rows drive at 250, so the speed can't be what refuses them.
  const Case cases[] = {
      {"the player above the threshold", QuestInfo::kObjectiveSpeed, true, 181.0f, true},
      {"at the threshold", QuestInfo::kObjectiveSpeed, true, 180.0f, false},
      {"another racer", QuestInfo::kObjectiveSpeed, false, 250.0f, false},
      {"another objective", QuestInfo::kObjectiveHighScore, true, 250.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeQuests quests;
    QuestTrackLink link(quests);
    quests.quest.firstObjectiveKind = c.objective;
    quests.quest.speedThreshold = 180.0f;
    TestRace race;
    TestRacer player, other;
    race.player = &player;
    // Both racers exist in each case and race.player names the first, so the link has to compare
    // the car it is given with the race's player.
    TestRacer& car = c.player ? player : other;
    car.speed = c.speed;
    EXPECT_EQ(link.CheckSpeedTrap(&car), c.beaten);
    EXPECT_EQ(quests.speedTraps, c.beaten ? 1 : 0) << "counted when beaten";
  }
}

TEST(QuestTrackLinkTest, RewardsAndTheCountedKindReachTheQuests) {
  FakeQuests quests;
  QuestTrackLink link(quests);
  quests.quest.countedPickupKind = 9;
  TrackMissionLink* mission = TrackMissionLink::Get();
  mission->AddCoins(2.5);
  mission->AddCash(4.0);
  mission->AddPoints(7.0f);
  EXPECT_DOUBLE_EQ(quests.coins, 2.5);
  EXPECT_DOUBLE_EQ(quests.cash, 4.0);
  EXPECT_FLOAT_EQ(quests.points, 7.0f);
  EXPECT_EQ(mission->GetCountedPickupKind(), 9);
  {
    FakeQuests later;
    QuestTrackLink replaced(later);
    // The newer link takes the place of the first one, which is still alive. When the newer one
    // goes the lookup becomes null; the first link is not put back, so links must not be nested
    // where the outer one is needed again.
    EXPECT_EQ(TrackMissionLink::Get(), &replaced);
  }
  EXPECT_EQ(TrackMissionLink::Get(), nullptr) << "a link that goes uninstalls itself";
}

}  // namespace
