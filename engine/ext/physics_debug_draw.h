#pragma once

// Bullet's debug drawer over the game's PhysicsDebugSink: lines, contact points, texts and
// warnings go to the sink; every shape Bullet decomposes itself reaches it as lines.

#include <LinearMath/btIDebugDraw.h>

#include "engine/ext/physics_world.h"

namespace kovo::physics {

class PhysicsDebugDrawAdapter : public btIDebugDraw {
 public:
  // Wireframe and constraints, whatever mode is asked for.
  static constexpr int kDebugMode = DBG_DrawWireframe | DBG_DrawConstraints;

  explicit PhysicsDebugDrawAdapter(PhysicsDebugSink* sink) : sink_(sink) {}

  void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override;
  void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                        const btVector3& colour) override;
  void reportErrorWarning(const char* text) override;
  void draw3dText(const btVector3& position, const char* text) override;
  void setDebugMode(int) override {}
  int getDebugMode() const override { return kDebugMode; }

 private:
  PhysicsDebugSink* sink_;
};

}  // namespace kovo::physics
