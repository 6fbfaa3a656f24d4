#pragma once

// The game's physics world: a Bullet discrete dynamics world stepped in fixed substeps, which tells
// the game's listener about pairs and contact points, collects its contact list after each step
// and answers ray and pair tests; and the factory that makes the world and every physics object.
// Changes asked for while the world steps (from the listener or an action) wait for the step's end.

#include <cstdint>
#include <functional>
#include <vector>

#include <LinearMath/btAlignedObjectArray.h>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/physics_object.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btGhostPairCallback;
struct btOverlapFilterCallback;
class btSequentialImpulseConstraintSolver;
class btDbvtBroadphase;
class btManifoldPoint;
struct btCollisionObjectWrapper;
class btActionInterface;
class btIDebugDraw;

namespace kovo::physics {

class PhysicsShape;
class ShapeDef;
class CollisionMesh;

struct PhysicsContactPoint {
  Vec3 positionOnA, positionOnB, normalOnB;
  float distance = 0.0f;  // negative when penetrating
  int32_t materialA = -1, materialB = -1;
};

struct PhysicsContactManifold {
  PhysicsObject* objectA = nullptr;
  PhysicsObject* objectB = nullptr;
  int32_t pointCount = 0;
  PhysicsContactPoint points[4];
};

struct PhysicsRayHit {
  PhysicsObject* object = nullptr;
  Vec3 point, normal;
  int32_t material = -1;
  float distance = 0.0f;
};

struct PhysicsContactInfo {
  PhysicsObject* objectA = nullptr;
  PhysicsObject* objectB = nullptr;
  Vec3 positionOnA, positionOnB, normalOnB;
  int32_t materialA = -1, materialB = -1;
  float restitution = 0.0f;  // the listener may change both; they are written back
  float friction = 0.0f;
};

// Receives the world's debug view (colours are RGB in 0..1); supplied by the game, not owned.
class PhysicsDebugSink {
 public:
  virtual ~PhysicsDebugSink() = default;
  virtual void DrawLine(const Vec3& from, const Vec3& to, const Vec3& colour) = 0;
  virtual void DrawContactPoint(const Vec3& point, const Vec3& normal, float distance, int32_t lifeTime,
                                const Vec3& colour) = 0;
  virtual void Draw3dText(const Vec3& position, const String& text) = 0;
  virtual void ReportErrorWarning(const String& text) = 0;
};

// Supplied by the game; not owned.
class PhysicsContactListener {
 public:
  virtual bool ShouldPairCollide(PhysicsObject* a, PhysicsObject* b) = 0;
  virtual bool ShouldCollide(PhysicsObject* a, PhysicsObject* b) = 0;
  virtual void OnContactAdded(PhysicsContactInfo& info) = 0;

 protected:
  ~PhysicsContactListener() = default;
};

class PhysicsAction {
 public:
  virtual ~PhysicsAction() = default;
  virtual void UpdateAction(PhysicsWorld* world, float seconds) = 0;
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  // Takes every object and joint out (clearing their world), removes the contact callback it installed.
  virtual ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  virtual void AddObject(PhysicsObject* object);
  virtual void RemoveObject(PhysicsObject* object);
  virtual Vec3 GetGravity() const;
  virtual void SetGravity(const Vec3& gravity);
  // Advances by milliseconds in at most `substeps` equal substeps; 0 runs none. Always 0.
  virtual int32_t Step(uint32_t milliseconds);
  virtual void AddAction(PhysicsAction* action);
  virtual void RemoveAction(PhysicsAction* action);
  virtual void SetContactListener(PhysicsContactListener* listener);
  virtual void SetClearForcesTime(float seconds);
  virtual void AddJoint(PhysicsJoint* joint);
  virtual void RemoveJoint(PhysicsJoint* joint);
  // The closest hit between from and to passing the filter; false (hit unchanged) when none. Non-zero
  // extents take candidates from the broadphase with that box around the ray.
  virtual bool RayTest(const Vec3& from, const Vec3& to, uint16_t group, uint16_t mask, PhysicsRayHit& hit,
                       const Vec3& aabbMin, const Vec3& aabbMax);
  // Appends every hit not already in hits (same object and point); false when nothing was hit.
  virtual bool RayTestAll(const Vec3& from, const Vec3& to, uint16_t group, uint16_t mask,
                          btAlignedObjectArray<PhysicsRayHit>& hits, const Vec3& aabbMin, const Vec3& aabbMax);
  virtual void CollectContacts();
  // Draws the world into the debug sink, when one is set.
  virtual void DebugDraw();
  // Replaces the debug sink; null removes it.
  virtual void SetDebugSink(PhysicsDebugSink* sink);
  bool HasDebugSink() const { return debugDrawer_ != nullptr; }

  // Touching or penetrating points of two bodies; outputs unchanged and false when apart.
  bool ContactPairTest(PhysicsRigidBody* a, PhysicsRigidBody* b, Vec3& positionOnA, Vec3& positionOnB,
                       Vec3& normalOnB);

  const std::vector<PhysicsContactManifold>& GetContacts() const { return contacts_; }
  uint32_t GetSubsteps() const { return substeps_; }
  void SetSubsteps(uint32_t substeps) { substeps_ = substeps; }
  bool IsStepping() const { return stepping_; }
  PhysicsContactListener* GetContactListener() const { return listener_; }
  btDiscreteDynamicsWorld* GetBulletWorld() const { return world_; }

  // Registers an object again after its filter changed (queued while stepping).
  void ReregisterObject(PhysicsObject* object);
  // Brings a moved object's broadphase box up to date (after the step when stepping). Bullet
  // refreshes only active objects' boxes itself, so a static or sleeping one would otherwise be
  // met, and found by rays, where it stood before.
  void RefreshBounds(PhysicsObject* object);
  // Runs work when the current step ends (at once when not stepping).
  void RunAfterStep(std::function<void()> work);

 private:
  class Dispatcher;
  class BroadphaseFilter;
  class ActionAdapter;
  enum class Pending { kAdd, kRemove, kReregister, kRefreshBounds };
  struct PendingChange {
    Pending what;
    PhysicsObject* object;
  };

  static void OnPreTick(btDynamicsWorld* world, float seconds);
  static bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                             const btCollisionObjectWrapper* object1, int part1, int index1);
  void ApplyAdd(PhysicsObject* object);
  void ApplyRemove(PhysicsObject* object);
  void EraseContacts(const PhysicsObject* object);
  void ApplyPending();

 protected:
  // Hooks of the level world: called when an object or joint really enters or leaves.
  virtual void OnObjectAdded(PhysicsObject*) {}
  virtual void OnObjectRemoved(PhysicsObject*) {}

  std::vector<PhysicsContactManifold> contacts_;

 private:
  uint32_t substeps_ = 2;
  btDiscreteDynamicsWorld* world_ = nullptr;
  btDbvtBroadphase* broadphase_ = nullptr;
  btSequentialImpulseConstraintSolver* solver_ = nullptr;
  btGhostPairCallback* ghostPairCallback_ = nullptr;
  btDefaultCollisionConfiguration* configuration_ = nullptr;
  std::vector<ActionAdapter*> actions_;
  std::vector<PhysicsRigidBody*> rigidBodies_;
  std::vector<PhysicsCollisionObject*> collisionObjects_;
  std::vector<PhysicsJoint*> joints_;
  bool stepping_ = false;
  Dispatcher* dispatcher_ = nullptr;
  BroadphaseFilter* broadphaseFilter_ = nullptr;
  float clearForcesTime_ = 0.0f;
  PhysicsContactListener* listener_ = nullptr;
  std::vector<PendingChange> pending_;
  std::vector<std::function<void()>> afterStep_;
  btIDebugDraw* debugDrawer_ = nullptr;
};

// The world the factory creates: counts of what it holds, recomputed after every step.
class LevelPhysicsWorld : public PhysicsWorld {
 public:
  int32_t Step(uint32_t milliseconds) override;
  void AddJoint(PhysicsJoint* joint) override;
  void RemoveJoint(PhysicsJoint* joint) override;

  int32_t GetStaticCount() const { return staticCount_; }
  int32_t GetKinematicCount() const { return kinematicCount_; }
  int32_t GetDynamicCount() const { return dynamicCount_; }
  int32_t GetCollisionObjectCount() const { return collisionObjectCount_; }
  int32_t GetJointCount() const { return jointCount_; }

 protected:
  void OnObjectAdded(PhysicsObject* object) override;
  void OnObjectRemoved(PhysicsObject* object) override;

 private:
  std::vector<PhysicsRigidBody*> bodies_;
  std::vector<PhysicsCollisionObject*> collisionObjects_;
  std::vector<PhysicsJoint*> hinges_;
  int32_t staticCount_ = 0, kinematicCount_ = 0, dynamicCount_ = 0, collisionObjectCount_ = 0, jointCount_ = 0;
};

// Makes the world and every physics object of a level, and keeps lists of what it made.
class PhysicsFactory {
 public:
  PhysicsFactory() = default;
  // Destroys the world first, then every object, joint and shape still listed.
  virtual ~PhysicsFactory();
  PhysicsFactory(const PhysicsFactory&) = delete;
  PhysicsFactory& operator=(const PhysicsFactory&) = delete;

  virtual PhysicsWorld* GetWorld();
  // Takes every object out of the world and deletes it.
  virtual void DestroyWorld();
  virtual PhysicsRigidBody* CreateRigidBody(PhysicsShape* shape);
  virtual void DestroyRigidBody(PhysicsObject* body);
  virtual PhysicsCollisionObject* CreateCollisionObject(PhysicsShape* shape);
  virtual void DestroyCollisionObject(PhysicsObject* object);
  virtual PhysicsShape* CreateShape(const ShapeDef* def, int32_t defaultMaterial);
  virtual PhysicsShape* CreateMeshShape(const CollisionMesh* mesh, const Vec3& scale);
  // A shape still used by a listed body or collision object is kept (and logged).
  virtual void DestroyShape(PhysicsShape* shape);
  // A body still linked by a listed joint is kept (and logged) by DestroyRigidBody.
  virtual PhysicsJoint* CreateHingeJoint(PhysicsRigidBody* a, PhysicsRigidBody* b, const Matrix4& frameA,
                                         const Matrix4& frameB);
  virtual void DestroyJoint(PhysicsJoint* joint);

  LevelPhysicsWorld* GetLevelWorld() const { return world_; }

 private:
  // Deletes now, or when the world's step ends if it is stepping.
  template <typename T>
  void Delete(T* object);

  LevelPhysicsWorld* world_ = nullptr;
  std::vector<PhysicsRigidBody*> bodies_;
  std::vector<PhysicsCollisionObject*> collisionObjects_;
  std::vector<PhysicsShape*> shapes_;
  std::vector<PhysicsJoint*> joints_;
};

}  // namespace kovo::physics
