#include "engine/ext/collision_mesh.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/trail_mgr.h"
#include "game/app/game.h"

void Game::RebuildWorldManagers() {
  // Only the managers the game made are its to replace; one a test or tool installed stays.
  if (m_trailMgr != nullptr) {
    m_trailMgr.reset();
    m_trailMgr = std::make_unique<kovo::TrailMgr>();
  }
  if (m_collisionMeshMgr != nullptr) {
    m_collisionMeshMgr.reset();
    m_collisionMeshMgr = std::make_unique<kovo::physics::CollisionMeshMgr>();
  }
  if (m_shapeDefMgr != nullptr) {
    m_shapeDefMgr.reset();
    m_shapeDefMgr = std::make_unique<kovo::physics::ShapeDefMgr>();
  }
}
