/*
 * Wraps one Bullet dynamics world and keeps the game's objects and contact list in step with it.
 * Step runs the substeps, copies the contact points out and only then applies the changes
 * requested meanwhile: during a step AddObject, RemoveObject, ReregisterObject and RefreshBounds
 * just queue, because Bullet is iterating over its lists. LevelPhysicsWorld builds its own lists
 * and counts on the add and remove hooks. PhysicsFactory owns the shapes, bodies, collision
 * objects and joints it creates, and puts off a delete until the step has ended.
 */
#include "engine/ext/physics_world.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/ext/bullet_convert.h"
#include "engine/ext/physics_debug_draw.h"
#include "engine/ext/physics_shape.h"

namespace kovo::physics {

namespace {

constexpr int kPoolSize = 512;
constexpr int kSolverIterations = 4;
// Worlds with a listener installed: the process-wide contact callback stays set while any has one.
int worldsWithListener = 0;

// Gives -1 without an owner or a shape. Passing -1 for part and index asks the shape for its
// default material.
int32_t MaterialOf(const PhysicsObject* owner, int part, int index) {
  if (owner == nullptr || owner->GetShape() == nullptr) return -1;
  return owner->GetShape()->GetMaterial(part, index);
}

PhysicsObject* OwnerOf(const btBroadphaseProxy* proxy) {
  return PhysicsObject::Owner(static_cast<const btCollisionObject*>(proxy->m_clientObject));
}

// Removes the first match and keeps the order of the rest. A missing item is no error, which
// LevelPhysicsWorld::RemoveJoint relies on.
template <typename Vector, typename T>
void Erase(Vector& vector, T* item) {
  const auto found = std::find(vector.begin(), vector.end(), item);
  if (found != vector.end()) vector.erase(found);
}

// Records the material of every hit the ray callback is told about.
struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  ClosestRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const PhysicsObject* owner = PhysicsObject::Owner(result.m_collisionObject);
    // Bullet reports a hit here only when it is nearer than the nearest so far, so the material
    // written last belongs to the hit that is returned.
    material = result.m_localShapeInfo != nullptr
                   ? MaterialOf(owner, result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex)
                   : MaterialOf(owner, -1, -1);
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  int32_t material = -1;
};

struct AllRays : btCollisionWorld::AllHitsRayResultCallback {
  AllRays(const btVector3& from, const btVector3& to) : AllHitsRayResultCallback(from, to) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const PhysicsObject* owner = PhysicsObject::Owner(result.m_collisionObject);
    // The base class appends one entry to its own arrays per call, so adding exactly one material
    // per call keeps the indices equal; RayTestAll pairs them by index.
    materials.push_back(result.m_localShapeInfo != nullptr ? MaterialOf(owner, result.m_localShapeInfo->m_shapePart,
                                                                        result.m_localShapeInfo->m_triangleIndex)
                                                           : MaterialOf(owner, -1, -1));
    return AllHitsRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  std::vector<int32_t> materials;
};

// Tests every broadphase candidate that passes the filter, as Bullet's own ray test does.
struct ProxyRay : btBroadphaseRayCallback {
  ProxyRay(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& callback)
      : from_(from), to_(to), callback_(callback) {
    // The broadphase tree tests boxes with the inverse direction, its signs and the ray length. A
    // ray of 5 units along x gives an inverse of (1, large, large) and a length of 5; the large
    // value replaces a division by 0. The two ends must differ, as a zero-length ray has no
    // direction.
    const btVector3 direction = (to - from).normalized();
    m_rayDirectionInverse.setValue(direction[0] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[0],
                                   direction[1] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[1],
                                   direction[2] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[2]);
    m_signs[0] = m_rayDirectionInverse[0] < 0.0f;
    m_signs[1] = m_rayDirectionInverse[1] < 0.0f;
    m_signs[2] = m_rayDirectionInverse[2] < 0.0f;
    m_lambda_max = direction.dot(to - from);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    if (callback_.m_closestHitFraction == 0.0f) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (callback_.needsCollision(object->getBroadphaseHandle())) {
      btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from_),
                                      btTransform(btMatrix3x3::getIdentity(), to_), object,
                                      object->getCollisionShape(), object->getWorldTransform(), callback_);
    }
    return true;
  }
  btVector3 from_, to_;
  btCollisionWorld::RayResultCallback& callback_;
};

struct PairResult : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Bullet also reports points that are still slightly apart; only touching or overlapping ones
    // count. With several, the last one reported is kept.
    if (point.getDistance() <= 0.0f) {
      found = true;
      positionOnA = FromBullet(point.getPositionWorldOnA());
      positionOnB = FromBullet(point.getPositionWorldOnB());
      normalOnB = FromBullet(point.m_normalWorldOnB);
    }
    return 0.0f;
  }
  bool found = false;
  Vec3 positionOnA, positionOnB, normalOnB;
};

}  // namespace

// The narrowphase filter: the listener may reject a pair the broadphase let through.
class PhysicsWorld::Dispatcher : public btCollisionDispatcher {
 public:
  explicit Dispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (listener != nullptr && !listener->ShouldCollide(PhysicsObject::Owner(a), PhysicsObject::Owner(b)))
      return false;
    return btCollisionDispatcher::needsCollision(a, b);
  }
  PhysicsContactListener* listener = nullptr;
};

class PhysicsWorld::BroadphaseFilter : public btOverlapFilterCallback {
 public:
  explicit BroadphaseFilter(PhysicsContactListener* listener) : listener_(listener) {}
  // An installed filter callback replaces Bullet's group and mask test for pairs, so with a
  // listener ShouldPairCollide alone decides at this stage. The filter is created only for a
  // listener, so listener_ is never null.
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return listener_->ShouldPairCollide(OwnerOf(a), OwnerOf(b));
  }

 private:
  PhysicsContactListener* listener_;
};

class PhysicsWorld::ActionAdapter : public btActionInterface {
 public:
  ActionAdapter(PhysicsWorld* world, PhysicsAction* action) : world_(world), action(action) {}
  // Bullet calls this in each substep after it has moved the bodies, so an impulse given by an
  // action shows in the motion of the next substep.
  void updateAction(btCollisionWorld*, btScalar seconds) override { action->UpdateAction(world_, seconds); }
  void debugDraw(btIDebugDraw*) override {}

 private:
  PhysicsWorld* world_;

 public:
  PhysicsAction* action;
};

PhysicsWorld::PhysicsWorld() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
  info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = true;
  configuration_ = new btDefaultCollisionConfiguration(info);
  configuration_->setConvexConvexMultipointIterations(3, 3);
  dispatcher_ = new Dispatcher(configuration_);
  broadphase_ = new btDbvtBroadphase();
  solver_ = new btSequentialImpulseConstraintSolver();
  world_ = new btDiscreteDynamicsWorld(dispatcher_, broadphase_, solver_, configuration_);
  // The last argument asks for the call before each substep instead of after it. The pointer
  // becomes the world's user info, which OnPreTick casts back.
  world_->setInternalTickCallback(&PhysicsWorld::OnPreTick, this, true);
  world_->setGravity(btVector3(0, 0, -10));
  // Bullet then refreshes only the boxes of active objects; RefreshBounds does it for an object
  // that was moved while inactive.
  world_->setForceUpdateAllAabbs(false);
  // Ghost objects that cache their pairs learn of overlaps through this callback. The broadphase
  // keeps the pointer, so the destructor deletes the broadphase first.
  ghostPairCallback_ = new btGhostPairCallback();
  broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback_);
  world_->getSolverInfo().m_numIterations = kSolverIterations;
  world_->getDispatchInfo().m_allowedCcdPenetration = 0.0f;
}

// Everything is taken out first, so that objects which live on are not left pointing at this
// world. The loops run over copies because each removal edits the list itself, and joints go
// before bodies because a constraint refers to its bodies. The Bullet world is then deleted before
// the solver, broadphase, dispatcher and configuration it uses.
PhysicsWorld::~PhysicsWorld() {
  SetContactListener(nullptr);
  for (PhysicsJoint* joint : std::vector<PhysicsJoint*>(joints_)) RemoveJoint(joint);
  for (PhysicsRigidBody* body : std::vector<PhysicsRigidBody*>(rigidBodies_)) RemoveObject(body);
  for (PhysicsCollisionObject* object : std::vector<PhysicsCollisionObject*>(collisionObjects_)) RemoveObject(object);
  for (ActionAdapter* adapter : actions_) world_->removeAction(adapter);
  SetDebugSink(nullptr);
  delete world_;
  delete solver_;
  delete broadphase_;
  delete ghostPairCallback_;
  delete dispatcher_;
  delete configuration_;
  delete broadphaseFilter_;
  for (ActionAdapter* adapter : actions_) delete adapter;
}

Vec3 PhysicsWorld::GetGravity() const { return FromBullet(world_->getGravity()); }
void PhysicsWorld::SetGravity(const Vec3& gravity) { world_->setGravity(ToBullet(gravity)); }

int32_t PhysicsWorld::Step(uint32_t milliseconds) {
  stepping_ = true;
  // A zero-length frame runs no substep: Bullet would divide its time by a fixed step of 0.
  if (milliseconds > 0 && substeps_ > 0) {
    const float seconds = static_cast<float>(milliseconds) * 0.001f;
    // 16 ms with 4 substeps asks for fixed steps of 4 ms: a longer frame gets longer substeps, not
    // more of them.
    world_->stepSimulation(seconds, static_cast<int>(substeps_), seconds / static_cast<float>(substeps_));
  }
  CollectContacts();
  // Cleared before ApplyPending, because some queued changes go back through functions that would
  // only queue them again while it is set.
  stepping_ = false;
  ApplyPending();
  return 0;
}

// Bullet adds gravity to the forces once, before the first substep, so clearing them here takes
// gravity away too while clearForcesTime_ runs. The saved transform is the pose before this
// substep's collisions, which OnContactAdded has dynamic bodies report to the listener.
void PhysicsWorld::OnPreTick(btDynamicsWorld* world, float seconds) {
  auto* self = static_cast<PhysicsWorld*>(world->getWorldUserInfo());
  if (self->clearForcesTime_ > 0.0f) {
    self->world_->clearForces();
    self->clearForcesTime_ -= seconds;
  }
  for (PhysicsRigidBody* body : self->rigidBodies_) {
    if (body->GetMotionType() == PhysicsRigidBody::kDynamic) body->SaveTransform();
  }
}

// Bullet has one such callback for the whole process, so the world has to be found from the
// objects. It is called only for pairs in which an object carries Bullet's custom material
// callback flag.
bool PhysicsWorld::OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0,
                                  int index0, const btCollisionObjectWrapper* object1, int part1, int index1) {
  PhysicsObject* a = PhysicsObject::Owner(object0->getCollisionObject());
  PhysicsObject* b = PhysicsObject::Owner(object1->getCollisionObject());
  // The listener is the one of the world these objects are in, never one of a world already gone.
  PhysicsWorld* world = a != nullptr && a->GetWorld() != nullptr ? a->GetWorld() : (b != nullptr ? b->GetWorld() : nullptr);
  PhysicsContactListener* listener = world != nullptr ? world->listener_ : nullptr;
  if (listener == nullptr) return true;
  // While the listener runs, dynamic bodies answer with the transform saved in OnPreTick. The
  // switch must be undone on every path, so a new early return further down would have to reset
  // it.
  auto report = [](PhysicsObject* object, bool on) {
    if (object != nullptr && object->GetKind() == PhysicsObject::kRigidBody) {
      auto* body = static_cast<PhysicsRigidBody*>(object);
      if (body->GetMotionType() == PhysicsRigidBody::kDynamic) body->SetReportSavedTransform(on);
    }
  };
  report(a, true);
  report(b, true);
  // Bullet's edge smoothing ignores multimaterial meshes: hand it the mesh's plain twin in their place.
  const btCollisionObject* twin =
      b != nullptr && b->GetShape() != nullptr
          ? b->GetShape()->GetEdgeObject(object1->getCollisionObject()->getWorldTransform())
          : nullptr;
  if (twin != nullptr) {
    // Only the collision object is exchanged; shape, transform, part and index stay those of the
    // real contact, so that the same triangle is looked up in the info map.
    const btCollisionObjectWrapper standIn(object1->m_parent, object1->getCollisionShape(), twin,
                                           object1->getWorldTransform(), object1->m_partId, object1->m_index);
    btAdjustInternalEdgeContacts(point, &standIn, object0, part1, index1, 0);
  } else {
    // Bullet's function takes the triangle side first, hence object1 with part1 and index1.
    btAdjustInternalEdgeContacts(point, object1, object0, part1, index1, 0);
  }
  // Filled after the edge adjustment, which may change the normal.
  PhysicsContactInfo info;
  info.objectA = a;
  info.objectB = b;
  info.positionOnA = FromBullet(point.getPositionWorldOnA());
  info.positionOnB = FromBullet(point.getPositionWorldOnB());
  info.normalOnB = FromBullet(point.m_normalWorldOnB);
  info.materialA = MaterialOf(a, point.m_partId0, point.m_index0);
  info.materialB = MaterialOf(b, point.m_partId1, point.m_index1);
  info.restitution = point.m_combinedRestitution;
  info.friction = point.m_combinedFriction;
  (void)part0;
  (void)index0;
  listener->OnContactAdded(info);
  // Only these two values go back to Bullet; other changes the listener makes to info are dropped.
  point.m_combinedRestitution = info.restitution;
  point.m_combinedFriction = info.friction;
  report(a, false);
  report(b, false);
  return true;
}

// The listener is not owned. The new filter is installed before the old one is deleted, so the
// pair cache never holds a dead pointer. The count changes only between none and some: swapping
// one listener for another leaves it alone, and when one of two listening worlds clears its
// listener, 1 remains and the callback stays.
void PhysicsWorld::SetContactListener(PhysicsContactListener* listener) {
  BroadphaseFilter* filter = listener != nullptr ? new BroadphaseFilter(listener) : nullptr;
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter);
  dispatcher_->listener = listener;
  if (listener_ == nullptr && listener != nullptr) ++worldsWithListener;
  if (listener_ != nullptr && listener == nullptr) --worldsWithListener;
  listener_ = listener;
  gContactAddedCallback = worldsWithListener > 0 ? &PhysicsWorld::OnContactAdded : nullptr;
  delete broadphaseFilter_;
  broadphaseFilter_ = filter;
}

void PhysicsWorld::SetClearForcesTime(float seconds) { clearForcesTime_ = seconds; }

void PhysicsWorld::DebugDraw() {
  if (debugDrawer_ != nullptr) world_->debugDrawWorld();
}

void PhysicsWorld::SetDebugSink(PhysicsDebugSink* sink) {
  // Bullet gets the new drawer (or none) before the old one goes, so it never holds a deleted one.
  btIDebugDraw* previous = debugDrawer_;
  debugDrawer_ = sink != nullptr ? new PhysicsDebugDrawAdapter(sink) : nullptr;
  world_->setDebugDrawer(debugDrawer_);
  delete previous;
}

// Rebuilds the list from the manifolds left after the last substep, so a contact that came and
// went within the frame is not in it. A point may have a positive distance, meaning near but not
// touching.
void PhysicsWorld::CollectContacts() {
  contacts_.clear();
  const int count = dispatcher_->getNumManifolds();
  contacts_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(i);
    const int points = std::min(manifold->getNumContacts(), 4);
    if (points < 1) continue;
    PhysicsContactManifold entry;
    entry.objectA = PhysicsObject::Owner(manifold->getBody0());
    entry.objectB = PhysicsObject::Owner(manifold->getBody1());
    entry.pointCount = points;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& point = manifold->getContactPoint(p);
      PhysicsContactPoint& out = entry.points[p];
      out.positionOnA = FromBullet(point.getPositionWorldOnA());
      out.positionOnB = FromBullet(point.getPositionWorldOnB());
      out.normalOnB = FromBullet(point.m_normalWorldOnB);
      out.distance = point.getDistance();
      out.materialA = MaterialOf(entry.objectA, point.m_partId0, point.m_index0);
      out.materialB = MaterialOf(entry.objectB, point.m_partId1, point.m_index1);
    }
    contacts_.push_back(entry);
  }
}

// The world pointer is set even when the add is only queued, so a second AddObject in the same
// step does nothing. An object of another world is taken out of that one first.
void PhysicsWorld::AddObject(PhysicsObject* object) {
  if (object == nullptr || object->GetWorld() == this) return;
  if (object->GetWorld() != nullptr) object->GetWorld()->RemoveObject(object);
  object->SetWorld(this);
  if (stepping_) {
    pending_.push_back({Pending::kAdd, object});
    return;
  }
  ApplyAdd(object);
}

void PhysicsWorld::ApplyAdd(PhysicsObject* object) {
  if (object->GetKind() == PhysicsObject::kCollisionObject) {
    world_->addCollisionObject(object->GetBulletObject(), object->GetCollisionGroup(), object->GetCollisionMask());
    collisionObjects_.push_back(static_cast<PhysicsCollisionObject*>(object));
  } else if (object->GetKind() == PhysicsObject::kRigidBody) {
    auto* body = static_cast<PhysicsRigidBody*>(object);
    btRigidBody* bullet = body->GetBulletBody();
    // Bullet interpolates the shown pose from this transform, which would otherwise still hold an
    // older place of the body.
    bullet->setInterpolationWorldTransform(bullet->getWorldTransform());
    world_->addRigidBody(bullet, object->GetCollisionGroup(), object->GetCollisionMask());
    rigidBodies_.push_back(body);
  } else {
    object->SetWorld(nullptr);
    return;
  }
  OnObjectAdded(object);
}

// During a step an add that is still queued is dropped, and the hooks never hear of the object.
// Remove, add and remove again leaves just the first remove in the queue.
void PhysicsWorld::RemoveObject(PhysicsObject* object) {
  if (object == nullptr || object->GetWorld() != this) return;
  object->SetWorld(nullptr);
  EraseContacts(object);
  if (stepping_) {
    // An add still waiting is simply dropped.
    const auto waiting = std::find_if(pending_.begin(), pending_.end(), [object](const PendingChange& change) {
      return change.object == object && change.what == Pending::kAdd;
    });
    if (waiting != pending_.end()) {
      pending_.erase(waiting);
      return;
    }
    pending_.push_back({Pending::kRemove, object});
    return;
  }
  ApplyRemove(object);
}

void PhysicsWorld::EraseContacts(const PhysicsObject* object) {
  // So that the owner does not meet the object in this frame's contacts.
  contacts_.erase(std::remove_if(contacts_.begin(), contacts_.end(),
                                 [object](const PhysicsContactManifold& m) {
                                   return m.objectA == object || m.objectB == object;
                                 }),
                  contacts_.end());
}

void PhysicsWorld::ApplyRemove(PhysicsObject* object) {
  // RemoveObject has erased them already, but after a removal in mid-step CollectContacts has
  // rebuilt the list, possibly with the object in it.
  EraseContacts(object);
  if (object->GetKind() == PhysicsObject::kCollisionObject) {
    world_->removeCollisionObject(object->GetBulletObject());
    Erase(collisionObjects_, static_cast<PhysicsCollisionObject*>(object));
  } else if (object->GetKind() == PhysicsObject::kRigidBody) {
    world_->removeRigidBody(static_cast<PhysicsRigidBody*>(object)->GetBulletBody());
    Erase(rigidBodies_, static_cast<PhysicsRigidBody*>(object));
  } else {
    return;
  }
  OnObjectRemoved(object);
}

void PhysicsWorld::ReregisterObject(PhysicsObject* object) {
  // Also drops a queued call whose object has left the world since.
  if (object->GetWorld() != this) return;
  if (stepping_) {
    pending_.push_back({Pending::kReregister, object});
    return;
  }
  // Bullet takes group and mask when it creates the broadphase proxy, so new values count only
  // once the object is taken out and added again. The lists and hooks are left alone, because
  // membership does not change.
  if (object->GetKind() == PhysicsObject::kCollisionObject) {
    world_->removeCollisionObject(object->GetBulletObject());
    world_->addCollisionObject(object->GetBulletObject(), object->GetCollisionGroup(), object->GetCollisionMask());
  } else if (object->GetKind() == PhysicsObject::kRigidBody) {
    btRigidBody* body = static_cast<PhysicsRigidBody*>(object)->GetBulletBody();
    world_->removeRigidBody(body);
    world_->addRigidBody(body, object->GetCollisionGroup(), object->GetCollisionMask());
  }
}

void PhysicsWorld::RefreshBounds(PhysicsObject* object) {
  if (object == nullptr || object->GetWorld() != this) return;
  if (stepping_) {
    pending_.push_back({Pending::kRefreshBounds, object});
    return;
  }
  btCollisionObject* bullet = object->GetBulletObject();
  if (bullet->getBroadphaseHandle() != nullptr) world_->updateSingleAabb(bullet);
}

void PhysicsWorld::RunAfterStep(std::function<void()> work) {
  if (stepping_) {
    afterStep_.push_back(std::move(work));
  } else {
    work();
  }
}

// The queues are swapped into locals, so work that adds to them does not disturb the loops.
// Changes are applied in the order they were requested. The deferred work comes last, because it
// includes deletes of objects that the changes still refer to.
void PhysicsWorld::ApplyPending() {
  std::vector<PendingChange> changes;
  changes.swap(pending_);
  for (const PendingChange& change : changes) {
    switch (change.what) {
      case Pending::kAdd:
        ApplyAdd(change.object);
        break;
      case Pending::kRemove:
        ApplyRemove(change.object);
        break;
      case Pending::kReregister:
        ReregisterObject(change.object);
        break;
      case Pending::kRefreshBounds:
        RefreshBounds(change.object);
        break;
    }
  }
  std::vector<std::function<void()>> work;
  work.swap(afterStep_);
  for (auto& item : work) item();
}

// A joint that is not a hinge, or is already in a world, is ignored. The true turns off collision
// between the two linked bodies.
void PhysicsWorld::AddJoint(PhysicsJoint* joint) {
  if (joint == nullptr || joint->GetKind() != PhysicsJoint::kHinge || joint->GetWorld() != nullptr) return;
  world_->addConstraint(joint->GetBulletConstraint(), true);
  joint->SetWorld(this);
  joints_.push_back(joint);
}

void PhysicsWorld::RemoveJoint(PhysicsJoint* joint) {
  if (joint == nullptr || joint->GetKind() != PhysicsJoint::kHinge || joint->GetWorld() != this) return;
  world_->removeConstraint(joint->GetBulletConstraint());
  joint->SetWorld(nullptr);
  Erase(joints_, joint);
}

// The world owns the adapter, not the action. An action added twice runs twice per substep, and
// RemoveAction takes out one adapter at a time.
void PhysicsWorld::AddAction(PhysicsAction* action) {
  auto* adapter = new ActionAdapter(this, action);
  actions_.push_back(adapter);
  world_->addAction(adapter);
}

void PhysicsWorld::RemoveAction(PhysicsAction* action) {
  const auto found =
      std::find_if(actions_.begin(), actions_.end(), [action](const ActionAdapter* a) { return a->action == action; });
  if (found == actions_.end()) return;
  ActionAdapter* adapter = *found;
  world_->removeAction(adapter);
  actions_.erase(found);
  delete adapter;
}

// hit is written only on success. With a zero box Bullet's plain ray test runs; a larger box
// widens the broadphase search and so offers more candidates, but each object is still tested with
// the thin ray.
bool PhysicsWorld::RayTest(const Vec3& from, const Vec3& to, uint16_t group, uint16_t mask, PhysicsRayHit& hit,
                           const Vec3& aabbMin, const Vec3& aabbMax) {
  const btVector3 bFrom = ToBullet(from), bTo = ToBullet(to);
  ClosestRay callback(bFrom, bTo);
  callback.m_collisionFilterGroup = group;
  callback.m_collisionFilterMask = mask;
  if (aabbMin.Length() > 0.0f || aabbMax.Length() > 0.0f) {
    ProxyRay proxies(bFrom, bTo, callback);
    broadphase_->rayTest(bFrom, bTo, proxies, ToBullet(aabbMin), ToBullet(aabbMax));
  } else {
    world_->rayTest(bFrom, bTo, callback);
  }
  if (!callback.hasHit()) return false;
  hit.object = PhysicsObject::Owner(callback.m_collisionObject);
  hit.point = FromBullet(callback.m_hitPointWorld);
  hit.normal = FromBullet(callback.m_hitNormalWorld);
  hit.material = callback.material;
  // The fraction runs from 0 to 1 along the ray: 0.25 on a ray of 8 units is a distance of 2.
  hit.distance = callback.m_closestHitFraction * (to - from).Length();
  return true;
}

// Appends to hits without clearing it, in the order Bullet reports them and not by distance. The
// result tells whether the ray hit something, so it is true even when each hit was in the list
// already.
bool PhysicsWorld::RayTestAll(const Vec3& from, const Vec3& to, uint16_t group, uint16_t mask,
                              btAlignedObjectArray<PhysicsRayHit>& hits, const Vec3& aabbMin, const Vec3& aabbMax) {
  const btVector3 bFrom = ToBullet(from), bTo = ToBullet(to);
  AllRays callback(bFrom, bTo);
  callback.m_collisionFilterGroup = group;
  callback.m_collisionFilterMask = mask;
  if (aabbMin.Length() > 0.0f || aabbMax.Length() > 0.0f) {
    ProxyRay proxies(bFrom, bTo, callback);
    broadphase_->rayTest(bFrom, bTo, proxies, ToBullet(aabbMin), ToBullet(aabbMax));
  } else {
    world_->rayTest(bFrom, bTo, callback);
  }
  if (!callback.hasHit()) return false;
  const float length = (to - from).Length();
  for (int i = 0; i < callback.m_collisionObjects.size(); ++i) {
    PhysicsRayHit entry;
    entry.object = PhysicsObject::Owner(callback.m_collisionObjects[i]);
    entry.point = FromBullet(callback.m_hitPointWorld[i]);
    entry.normal = FromBullet(callback.m_hitNormalWorld[i]);
    entry.material = callback.materials[static_cast<size_t>(i)];
    entry.distance = callback.m_hitFractions[i] * length;
    bool known = false;
    // Two triangles can report the same point where the ray meets their common edge. One entry is
    // kept per object and exactly equal point, and the search covers entries from earlier calls
    // too.
    for (int j = 0; j < hits.size() && !known; ++j) known = hits[j].object == entry.object && hits[j].point == entry.point;
    if (!known) hits.push_back(entry);
  }
  return true;
}

// Runs Bullet's narrowphase on the pair at once, apart from Step. Neither body may be null, and
// the outputs keep their values when nothing touches.
bool PhysicsWorld::ContactPairTest(PhysicsRigidBody* a, PhysicsRigidBody* b, Vec3& positionOnA, Vec3& positionOnB,
                                   Vec3& normalOnB) {
  PairResult result;
  result.m_collisionFilterGroup = 1;
  result.m_collisionFilterMask = -1;
  world_->contactPairTest(a->GetBulletBody(), b->GetBulletBody(), result);
  if (!result.found) return false;
  positionOnA = result.positionOnA;
  positionOnB = result.positionOnB;
  normalOnB = result.normalOnB;
  return true;
}

// Counting follows the base step, when queued adds and removes have been applied, so the counts
// include them and stand until the next Step. A body that is neither kinematic nor dynamic counts
// as static.
int32_t LevelPhysicsWorld::Step(uint32_t milliseconds) {
  PhysicsWorld::Step(milliseconds);
  staticCount_ = kinematicCount_ = dynamicCount_ = 0;
  for (const PhysicsRigidBody* body : bodies_) {
    if (body->GetMotionType() == PhysicsRigidBody::kKinematic) {
      ++kinematicCount_;
    } else if (body->GetMotionType() == PhysicsRigidBody::kDynamic) {
      ++dynamicCount_;
    } else {
      ++staticCount_;
    }
  }
  collisionObjectCount_ = static_cast<int32_t>(collisionObjects_.size());
  jointCount_ = static_cast<int32_t>(hinges_.size());
  return 0;
}

void LevelPhysicsWorld::OnObjectAdded(PhysicsObject* object) {
  if (object->GetKind() == PhysicsObject::kRigidBody) bodies_.push_back(static_cast<PhysicsRigidBody*>(object));
  if (object->GetKind() == PhysicsObject::kCollisionObject)
    collisionObjects_.push_back(static_cast<PhysicsCollisionObject*>(object));
}

void LevelPhysicsWorld::OnObjectRemoved(PhysicsObject* object) {
  if (object->GetKind() == PhysicsObject::kRigidBody) Erase(bodies_, static_cast<PhysicsRigidBody*>(object));
  if (object->GetKind() == PhysicsObject::kCollisionObject)
    Erase(collisionObjects_, static_cast<PhysicsCollisionObject*>(object));
}

void LevelPhysicsWorld::AddJoint(PhysicsJoint* joint) {
  // Taken before the base call, which sets the world pointer. Without it a joint that was already
  // here would be listed twice; one that the base refused does not get this world and is not
  // listed.
  const bool added = joint != nullptr && joint->GetWorld() == nullptr;
  PhysicsWorld::AddJoint(joint);
  if (added && joint->GetWorld() == this) hinges_.push_back(joint);
}

void LevelPhysicsWorld::RemoveJoint(PhysicsJoint* joint) {
  PhysicsWorld::RemoveJoint(joint);
  Erase(hinges_, joint);
}

// The world goes first so that Bullet lets go of everything, then joints before the bodies they
// link, and shapes last, because bodies and collision objects refer to them.
PhysicsFactory::~PhysicsFactory() {
  DestroyWorld();
  for (PhysicsJoint* joint : joints_) delete joint;
  for (PhysicsRigidBody* body : bodies_) delete body;
  for (PhysicsCollisionObject* object : collisionObjects_) delete object;
  for (PhysicsShape* shape : shapes_) delete shape;
}

PhysicsWorld* PhysicsFactory::GetWorld() {
  if (world_ == nullptr) world_ = new LevelPhysicsWorld();
  return world_;
}

void PhysicsFactory::DestroyWorld() {
  // The world's destructor takes every object and joint out and clears their world pointers.
  delete world_;
  world_ = nullptr;
}

// Expects the object to be off the factory's lists already. During a step the removal is queued
// and the delete runs after it, so ApplyRemove still finds the object alive. The world is read
// first, because RemoveObject clears the object's pointer to it. A joint gets only the late
// delete.
template <typename T>
void PhysicsFactory::Delete(T* object) {
  PhysicsWorld* world = object->GetWorld();
  if (world != nullptr && world->IsStepping()) {
    // Bullet is walking its lists: take the object out and delete it once the step is over.
    if constexpr (std::is_base_of_v<PhysicsObject, T>) {
      world->RemoveObject(object);
    }
    world->RunAfterStep([object] { delete object; });
    return;
  }
  delete object;
}

PhysicsRigidBody* PhysicsFactory::CreateRigidBody(PhysicsShape* shape) {
  bodies_.push_back(new PhysicsRigidBody(shape));
  return bodies_.back();
}

void PhysicsFactory::DestroyRigidBody(PhysicsObject* body) {
  const auto found = std::find(bodies_.begin(), bodies_.end(), body);
  if (found == bodies_.end()) return;
  // A Bullet constraint refers to its bodies, so the joint has to be destroyed first.
  for (const PhysicsJoint* joint : joints_) {
    if (joint->Uses(*found)) {
      log::Print("Physics: a rigid body still linked by a joint is kept");
      return;
    }
  }
  PhysicsRigidBody* doomed = *found;
  bodies_.erase(found);
  Delete(doomed);
}

PhysicsCollisionObject* PhysicsFactory::CreateCollisionObject(PhysicsShape* shape) {
  collisionObjects_.push_back(new PhysicsCollisionObject(shape));
  return collisionObjects_.back();
}

void PhysicsFactory::DestroyCollisionObject(PhysicsObject* object) {
  const auto found = std::find(collisionObjects_.begin(), collisionObjects_.end(), object);
  if (found == collisionObjects_.end()) return;
  PhysicsCollisionObject* doomed = *found;
  collisionObjects_.erase(found);
  Delete(doomed);
}

PhysicsShape* PhysicsFactory::CreateShape(const ShapeDef* def, int32_t defaultMaterial) {
  shapes_.push_back(new PhysicsShape(def, defaultMaterial));
  return shapes_.back();
}

PhysicsShape* PhysicsFactory::CreateMeshShape(const CollisionMesh* mesh, const Vec3& scale) {
  shapes_.push_back(new PhysicsShape(mesh, scale));
  return shapes_.back();
}

// Objects hold a bare pointer to their shape, so it is deleted only when no listed body or
// collision object has it. A shape this factory did not create is ignored.
void PhysicsFactory::DestroyShape(PhysicsShape* shape) {
  const auto found = std::find(shapes_.begin(), shapes_.end(), shape);
  if (found == shapes_.end()) return;
  const auto uses = [shape](const PhysicsObject* object) { return object->GetShape() == shape; };
  if (std::any_of(bodies_.begin(), bodies_.end(), uses) ||
      std::any_of(collisionObjects_.begin(), collisionObjects_.end(), uses)) {
    log::Print("Physics: a shape still used by a body or collision object is kept");
    return;
  }
  shapes_.erase(found);
  delete shape;
}

// The factory owns the joint, and while it is listed here DestroyRigidBody keeps the bodies it
// uses.
PhysicsJoint* PhysicsFactory::CreateHingeJoint(PhysicsRigidBody* a, PhysicsRigidBody* b, const Matrix4& frameA,
                                               const Matrix4& frameB) {
  joints_.push_back(new PhysicsHingeJoint(a, b, frameA, frameB));
  return joints_.back();
}

void PhysicsFactory::DestroyJoint(PhysicsJoint* joint) {
  const auto found = std::find(joints_.begin(), joints_.end(), joint);
  if (found == joints_.end()) return;
  joints_.erase(found);
  if (joint->GetKind() == PhysicsJoint::kHinge) Delete(joint);
}

}  // namespace kovo::physics
