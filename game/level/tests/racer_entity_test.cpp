/*
 * Checks the state a racer has before anything places it on a track, and how it answers type
 * queries along its base classes, using a StubRacer built directly with no level or database.
 */
#include "game/level/racer_entity.h"

#include <gtest/gtest.h>

#include "game/level/tests/stub_racer.h"
#include "game/level/track_chunk.h"

namespace {

TEST(RacerEntity, StartsOffTheTrackOnTheCentralLane) {
  level_test::StubRacer racer;
  // Both positions must start alike. The -1 values are what mark a racer as off the track, since
  // segment, t and distance are 0.
  for (const TrackPosition* p : {&racer.GetTrackPosition(), &racer.GetTargetPosition()}) {
    EXPECT_EQ(p->chunk, -1);
    EXPECT_EQ(p->reserved, -1);
    EXPECT_EQ(p->lane, 4);
    EXPECT_EQ(p->segment, 0);
    EXPECT_EQ(p->t, 0.0f);
    EXPECT_EQ(p->distance, 0.0f);
  }
  EXPECT_EQ(racer.GetLaneChangeSpan(), 0.0f);
  EXPECT_FALSE(racer.IsPlayer());
  EXPECT_FALSE(racer.IsLaneSwapped());
}

TEST(RacerEntity, IdentityAnswersItsOwnAndBaseTypes) {
  level_test::StubRacer racer;
  struct Case {
    const char* why;
    kovo::TypeId id;
    bool kind;
  } const cases[] = {
      {"its own type", RacerEntity::GetStaticTypeId(), true},
      {"the entity base", GameEntity::GetStaticTypeId(), true},
      {"the record entity", orlet::Entity::GetStaticTypeId(), true},
      {"the data entity", orlet::DataEntity::GetStaticTypeId(), true},
      {"an unrelated entity class", TrackChunk::GetStaticTypeId(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(racer.IsKindOf(c.id), c.kind);
    // The cast must agree with IsKindOf: null exactly where the kind is refused, as for
    // TrackChunk, another entity class outside the racer's bases.
    EXPECT_EQ(racer.CastTo(c.id) != nullptr, c.kind);
  }
  EXPECT_STREQ(racer.GetTypeName(), "RacerEntity");
  EXPECT_EQ(racer.GetTypeId(), RacerEntity::GetStaticTypeId());
  EXPECT_EQ(kovo::TypeCast<RacerEntity>(static_cast<GameEntity*>(&racer)), &racer);
  EXPECT_TRUE(RacerEntity::GetRacerClassKey() == "RacerEntity");
}

}  // namespace
