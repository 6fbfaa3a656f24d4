/*
 * Loads a single chunk whose definition gives it a collision body, switches it on, and compares
 * the body's bounds in the physics world with the place and turn last given to the chunk. The
 * model file is written before the records load, and the body is looked up only after the chunk is
 * shown and enabled.
 */
#include <gtest/gtest.h>

#include "engine/ext/physics_world.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/track_chunk.h"

namespace {

using solid_test::Aabb;
using solid_test::BulletAabb;
using solid_test::Int;
using solid_test::PathTo;
using solid_test::Quaternion;
using solid_test::Record;
using solid_test::SolidWorld;
using solid_test::Text;
using solid_test::Vec3;

constexpr float kMargin = 0.1f;

// The chunk's own body is the obstacle body of its definition; it follows the chunk's placing.
TEST(TrackChunkBodyTest, OwnBodyFollowsThePlacedChunk) {
  SolidWorld world;
  world.WriteFile("road.pig", solid_test::WriteModel(solid_test::ModelLayout({{"end", Vec3(0, -400, 0)}})));
  Record def{"UnbreakableDef", "RoadDef",
             {Text("Model", "road.pig"), Int("CollisionShape", 0), Int("CollisionMaterial", 0), Int("RigidBodyPoolSize", 4)}};
  // Full sizes, as the bounds below show: 400 along y centred on -400 gives -600 to -200.
  def.scale = Vec3(20, 400, 1);
  ASSERT_TRUE(world.Load({def, Record("TrackChunk", "chunk", {PathTo("Def", "RoadDef")})}));
  TrackChunk* chunk = world.Find<TrackChunk>("chunk");
  ASSERT_NE(chunk, nullptr);
  EXPECT_TRUE(chunk->IsKindOf(Unbreakable::GetStaticTypeId()));
  chunk->ApplyActivationClass(kActivationOut, false);
  chunk->SetHeld();
  EXPECT_FALSE(chunk->IsHidden()) << "a chunk never takes the obstacles' low-end hiding";
  chunk->SetVisible(true);
  chunk->SetEnabled(true);
  kovo::physics::PhysicsRigidBody* body = Unbreakable::RigidBodyPool::GetInstance().FindBody(chunk);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(world.NumCollisionObjects(), 1);
  chunk->SetPosition(Vec3(0, -400, 0));
  Aabb box = BulletAabb(body);
  EXPECT_NEAR(box.min.y, -600.0f, kMargin);
  EXPECT_NEAR(box.max.y, -200.0f, kMargin);
  // A quarter turn about z at a new place: the long side lies along x.
  chunk->SetPositionRotation(Vec3(100, 0, 0), Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f));
  // The box is a copy, so it has to be read again after each move.
  box = BulletAabb(body);
  // A width subtracts two bounds, each of which may be off by the margin, hence twice the
  // tolerance.
  EXPECT_NEAR(box.max.x - box.min.x, 400.0f, 2 * kMargin);
  EXPECT_NEAR(box.max.y - box.min.y, 20.0f, 2 * kMargin);
  EXPECT_NEAR(0.5f * (box.min.x + box.max.x), 100.0f, kMargin);
  chunk->SetEnabled(false);
  EXPECT_EQ(world.NumCollisionObjects(), 0);
}

}  // namespace
