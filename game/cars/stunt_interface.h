#pragma once

// The stunts as the car drives them. A stunt is a short-lived object that takes the car over for
// one trick: it waits for the takeoff point, flies the car, lands it and reports the trick. The
// car owns its current stunt through a StuntSlot, which also holds the stunt record the car, the
// swipe handling and the stunts share. The stunt classes live in the race code above this library;
// it installs the maker StuntFactory::Create calls. What a stunt asks of the car goes through
// StuntCar, which the car implements.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/stream/type_id.h"

class ChunkLane;

namespace kovo::cars {

// The car's motion states; each one above 0 is a stunt type.
enum StuntType : int32_t {
  kStuntNone = 0,
  kStuntJump = 1,
  kStuntBarrelRollLeft = 2,
  kStuntBarrelRollRight = 3,
  kStuntFlip = 4,
  kStuntTwisterLeft = 5,
  kStuntTwisterRight = 6,
  kStuntThreeSixtyLeft = 7,
  kStuntThreeSixtyRight = 8,
  kStuntTunnel = 9,
  kStuntSlide = 10,
  kStuntTwoWheels = 11,
  kStuntSkateJump = 12,
  kStuntSpline = 13,
  kStuntWrongJump = 14,
  kStuntWaitingSwipe = 15,
};

enum StuntState : int32_t {
  kStuntUnknown = 0,
  kStuntBegin = 1,     // waiting to launch
  kStuntUpdating = 2,  // running
  kStuntEnding = 3,    // finished: the car ends it
};

// The debug names of the motion states and of the stunt states ("?" out of range).
const char* GetStuntTypeName(int32_t type);
const char* GetStuntStateName(int32_t state);

// Swipe ratings.
enum StuntRating : int32_t { kRatingNone = 0, kRatingPerfect = 1, kRatingEarly = 2, kRatingLate = 3 };

// The block through which the car, the swipe handling and the stunts exchange data.
struct StuntRecord {
  math::Vec3 target;     // takeoff point of the armed initiator; all zero: none
  math::Vec3 auxVector;  // z read by the waiting stunt, the length by the twister
  math::Vec3 launchPosition;
  math::Quaternion launchRotation;
  math::Vec3 launchVelocity;
  math::Vec3 rotationOffset;  // radians: the tilt of an early or late swipe
  math::Vec3 pivotOffset;
  math::Vec3 lastFlightPosition;
  float previousProgress = 0.0f;
  float fallProgress = 0.0f;
  float fallHeight = 0.0f;
  float airTime = 0.0f;  // ms in the air
  float jumpTime = 0.0f;
  float swipeWindow = 0.0f;  // ms: the waiting stunt's limit on airTime
  float twisterTime = 0.0f;
  float slideProgress = 0.0f;
  float slideBalance = 0.0f;
  const ChunkLane* splinePath = nullptr;  // the lane path of a spline jump, not owned
  int32_t rating = kRatingNone;
  int32_t splineSegment = 0;
  float splineFraction = 0.0f;
  int32_t splineBlendTime = 0;  // ms
  bool customJump = false;
  float customHeight = 0.0f;
  float customDistance = 0.0f;
  float twisterPerc = 1.0f;
};

// What a stunt asks of the car it runs on. Directions and velocities are world space, m/s; the
// world is z-up.
class StuntCar {
 public:
  virtual ~StuntCar() = default;

  virtual math::Vec3 GetStuntPosition() const = 0;
  virtual math::Quaternion GetStuntRotation() const = 0;
  virtual void SetStuntPosition(const math::Vec3& position) = 0;
  virtual void SetStuntRotation(const math::Quaternion& rotation) = 0;
  // Sets the entity's position and rotation from the collision box body's transform.
  virtual void SyncWithCollisionBox() = 0;
  virtual math::Vec3 GetStuntVelocity() const = 0;
  // The unit direction of the car's lane at its place, and the lane's rotation.
  virtual math::Vec3 GetLaneForward() = 0;
  virtual math::Quaternion GetLaneRotationNow() = 0;
  virtual int32_t GetLaneSlot() const = 0;
  // Sets the car's speed (km/h); the top speed (km/h).
  virtual void SetStuntSpeed(float kmh) = 0;
  virtual float GetTopSpeed() const = 0;
  virtual void ApplyStuntSpeedLoss(float fraction) = 0;
  virtual void SetGhostMode(bool ghost) = 0;
  virtual int32_t GetArmedStunt() const = 0;
  virtual void SetArmedStunt(int32_t kind) = 0;
  // The physics body's linear and angular velocity.
  virtual void SetBodyVelocities(const math::Vec3& linear, const math::Vec3& angular) = 0;
  // A wheel touches the ground; a wheel is within a distance of it (metres).
  virtual bool IsOnGround() const = 0;
  virtual bool IsWheelNearGround(float metres) const = 0;
  // The size of the car's collision box.
  virtual math::Vec3 GetBodyExtents() const = 0;
  // One lane over towards a side (0 lower, 1 higher) over a track distance; false when refused.
  virtual bool ChangeStuntLane(int32_t direction, float span) = 0;
  // A gesture's or a failed jump's result: the car's sound and, on failure, the wrong-jump report.
  virtual void OnStuntResult(bool success) = 0;
  // The car's reaction to a landing with a non-perfect rating.
  virtual void OnStuntLanded(int32_t rating) = 0;
  virtual void ClearStuntMotion() = 0;
  virtual void SetOnAir(bool onAir) = 0;
  virtual bool IsPlayerCar() const = 0;
  // A number of the car definition by key, fallback without it.
  virtual float GetDefValue(const char* key, float fallback) const = 0;
  // The point `advance` metres further along the car's lane, crossing chunks; false when the
  // car's chunk is no longer live (the point is then left as it is).
  virtual bool GetChunkPoint(float advance, math::Vec3* point) = 0;
  // The global index of the car's chunk and the sequencer's first live chunk index.
  virtual int32_t GetChunkIndex() const = 0;
  virtual int32_t GetFirstChunkIndex() const = 0;
  // The player car's camera shake; a sound event at the origin.
  virtual void StartStuntShake(float amplitudeB, float frequencyB, float amplitudeA, float frequencyA, int32_t ms) = 0;
  virtual void PlayStuntSound(const char* event) = 0;
  // The camera director's car camera mode with a blend (ms): the tunnel's switches.
  virtual void SwitchCarCamera(int32_t mode, int32_t blendMs) = 0;
  // Puts the car on a lane slot of its chunk (the tunnel's lane changes).
  virtual void SetStuntLane(int32_t lane) = 0;
  // A health change (negative damages).
  virtual void ChangeHealth(float amount) = 0;
  // A pseudo-random number for the stunts' random choices.
  virtual uint32_t StuntRandom() = 0;

  // The grind's and the two wheels' calls on the drawn car. Starts the grind-in animation (looped,
  // from frame 0); false when the car has none.
  virtual bool StartGrindIn() = 0;
  // The grind-in animation's playing flag.
  virtual bool IsGrindInPlaying() const = 0;
  // Places the physics body at the animation's "Car" node while it plays.
  virtual void PlaceBodyAtGrindNode() = 0;
  // Syncs the entity to the "Car" node and lets go of the animation.
  virtual void FinishGrindIn() = 0;
  // The grind effect on and off, whether the needle is in the perfect zone, the grind sound, the
  // sound module's needle value and the two-wheels loop.
  virtual void SetGrindEffect(bool on) = 0;
  virtual void ShowGrindZone(bool perfect) = 0;
  virtual void SetGrindSound(bool on) = 0;
  virtual void SetSoundNeedle(float needle) = 0;
  virtual void SetTwoWheelsSound(bool on) = 0;
  // A forced nitro gain.
  virtual void AddStuntNitro(float amount) = 0;
  // Adds to the physics body's angular velocity.
  virtual void AddBodySpin(const math::Vec3& spin) = 0;
  // The balance failed: the car's wreck (its wreck state when already wrecked, else its crash).
  virtual void WreckFromStunt() = 0;
  // Eases the game's time factor back to 1 over ms.
  virtual void EaseTimeBack(int32_t ms) = 0;
};

// The stunt base: the three-state protocol the car drives. Start, Update and End do nothing here.
class StuntBase {
 public:
  KOVO_TYPE_ROOT(StuntBase)
  explicit StuntBase(StuntCar* car) : car_(car) {}
  virtual ~StuntBase() = default;
  StuntBase(const StuntBase&) = delete;
  StuntBase& operator=(const StuntBase&) = delete;

  virtual void Start(StuntRecord& record) { (void)record; }
  virtual void Update(uint32_t dtMs, StuntRecord& record) { (void)dtMs, (void)record; }
  virtual void End(StuntRecord& record) { (void)record; }
  // The stunt type the car must switch to at its next update, 0 for none.
  int32_t GetNextStunt() const { return nextStunt_; }
  virtual int32_t GetType() const { return kStuntNone; }
  int32_t GetState() const { return state_; }

  // Runs End once: a stunt already ended is not ended again.
  void Finish(StuntRecord& record);
  bool HasEnded() const { return ended_; }
  StuntCar* GetCar() const { return car_; }
  const math::Vec3& GetVelocity() const { return velocity_; }

 protected:
  StuntCar* car_;
  math::Vec3 velocity_;
  int32_t state_ = kStuntBegin;
  int32_t nextStunt_ = kStuntNone;

 private:
  bool ended_ = false;
};

// The stunt factory: the race code installs the maker; without one no stunt is made.
class StuntFactory {
 public:
  using Maker = std::unique_ptr<StuntBase> (*)(int32_t type, StuntCar* car);
  // The stunt for a motion state, null for a state that has none (0, above 15) or without a maker.
  static std::unique_ptr<StuntBase> Create(int32_t type, StuntCar* car);
  static void SetMaker(Maker maker);
  static Maker GetMaker();
};

// The car's current stunt and the stunt record.
class StuntSlot {
 public:
  StuntBase* Get() const { return stunt_.get(); }
  // The current stunt's type, 0 when none runs.
  int32_t GetType() const { return stunt_ != nullptr ? stunt_->GetType() : kStuntNone; }
  StuntRecord& GetRecord() { return record_; }
  const StuntRecord& GetRecord() const { return record_; }

  // Replaces the current stunt for a new motion state: the old one is ended unless it waits for
  // a swipe, the new type is JUMP or it has ended already; then the factory's stunt is installed
  // (none for 0).
  void Replace(int32_t type, StuntCar* car);
  // One frame of the current stunt. Answers the motion state the car must switch to now (through
  // its own SetMotionState, which calls Replace), or -1 to stay: a requested next stunt, or 0
  // once an ending stunt has been ended.
  int32_t Step(uint32_t dtMs);
  // Drops the current stunt without ending it (the car's destruction).
  void Clear() { stunt_.reset(); }

 private:
  std::unique_ptr<StuntBase> stunt_;
  StuntRecord record_;
};

class CarDefEntity;

// A stunt number of a car definition by its key ("JumpDistance", "BarrelRollHeigth",
// "SkartJumpRotationOffset_X", ...); fallback for another key or without a definition. The car's
// StuntCar::GetDefValue answers through it.
float GetCarDefStuntValue(const CarDefEntity* def, const char* key, float fallback);

// The takeoff point is level with or behind the car along its lane (false without a point).
bool HasPassedTakeoffPoint(const StuntRecord& record, StuntCar& car);

}  // namespace kovo::cars
