// The level's debug pass over its entities: lane strips of the track chunks and whatever else an
// entity's DebugDraw draws, over the scene in the game's 3D painter.
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/video/painter.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"

void GameLevel::DrawEntityDebug() {
  if (!DebugSettings::IsEnabled() || !(*DebugSettings::GetFlags())[kDebugTrack3d]) return;
  kovo::video::Painter* painter = debugPainter_;
  if (painter == nullptr) {
    Game* game = Game::Get();
    painter = game != nullptr ? game->GetVertexColourPainter() : nullptr;
  }
  if (painter == nullptr || camera_ == nullptr) return;
  painter->SetCamera(camera_.get());
  painter->SetTransform(kovo::math::Matrix4());
  GameEntity::SetDebugPainter(painter);
  // A copy: an entity's drawing must not change the list it is drawn from.
  const std::vector<GameEntity*> entities = renderList_;
  for (GameEntity* entity : entities) entity->DebugDraw(0);
  GameEntity::SetDebugPainter(nullptr);
  painter->Flush();
}

void GameLevel::DrawPhysicsDebug() {
  // The world is never made for this: a level without one has nothing to show.
  if (physicsWorld_ == nullptr || tearingDown_ || !physicsWorld_->HasDebugSink()) return;
  if (collisionPainter_ != nullptr && camera_ != nullptr) {
    collisionPainter_->SetCamera(camera_.get());
    collisionPainter_->SetTransform(kovo::math::Matrix4());
  }
  physicsWorld_->DebugDraw();
  if (collisionPainter_ != nullptr) collisionPainter_->Flush();
}
