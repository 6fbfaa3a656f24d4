/*
 * Passes Bullet's drawing callbacks straight on to the sink, turning Bullet vectors into the
 * engine's and C strings into String on the way, so that a sink needs no Bullet types.
 */
#include "engine/ext/physics_debug_draw.h"

#include "engine/ext/bullet_convert.h"

namespace kovo::physics {

// The colour is not clamped here; bringing it into range is left to the sink.
void PhysicsDebugDrawAdapter::drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) {
  sink_->DrawLine(FromBullet(from), FromBullet(to), FromBullet(colour));
}

void PhysicsDebugDrawAdapter::drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance,
                                               int lifeTime, const btVector3& colour) {
  sink_->DrawContactPoint(FromBullet(point), FromBullet(normal), distance, lifeTime, FromBullet(colour));
}

void PhysicsDebugDrawAdapter::reportErrorWarning(const char* text) { sink_->ReportErrorWarning(String(text)); }

void PhysicsDebugDrawAdapter::draw3dText(const btVector3& position, const char* text) {
  sink_->Draw3dText(FromBullet(position), String(text));
}

}  // namespace kovo::physics
