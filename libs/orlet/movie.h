#pragma once

// Key-framed movies authored with the levels: entity tracks move, turn and scale entities and set
// their animations; event tracks call global functions of the game's Lua state at given frames.
// The database binds the tracks in its start pass and advances every movie each frame; the game
// drives playback through the clock.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "libs/orlet/path.h"

struct lua_State;

namespace kovo::stream {
class IStream;
}

namespace orlet {

class Database;
class DataEntity;
class Entity;
class Movie;

// Playback state of a movie; the game reads and writes its fields directly.
struct MovieClock {
  static constexpr uint32_t kOne = 0x10000;  // 1.0 in 16.16 fixed point

  Movie* movie = nullptr;
  int32_t current = 0;
  int32_t previous = -1;  // the frame before the last advance; applying it again does nothing
  int32_t totalFrames = 0;
  uint32_t speed = kOne;  // frames per millisecond, 16.16
  uint32_t fraction = 0;  // sub-frame remainder, 16.16
  int32_t start = 0;
  int32_t end = 0;
  int32_t loopCount = 0;
  uint8_t loop = 1;
  uint8_t finished = 0;
  uint8_t playing = 0;

  // Jumps to frame, brought into [start, end]: the movie is sought there without running the
  // events passed over, and the former frame becomes the previous one. Nothing happens when
  // frame is the current one.
  void SetFrame(int32_t frame);
};

struct MovieTrack {
  enum Kind : int32_t {
    kEntityTrack = 0,
    kEventTrack = 1,
    kTrackS = 2,
    kTrackM = 3,
    kTrackP = 4,
    kTrackB = 5,
  };
  // Key parts a key frame can carry.
  enum KeyMask : uint16_t {
    kKeyPosition = 0x01,
    kKeyRotation = 0x02,
    kKeyScale = 0x04,
    kKeyAnimation = 0x08,
    kKeyEvent = 0x10,
  };

  struct PositionKey {
    uint32_t frame = 0;
    uint8_t easing = 0;
    kovo::math::Vec3 value;
  };
  struct RotationKey {
    uint32_t frame = 0;
    uint8_t easing = 0;
    kovo::math::Quaternion value;
  };
  struct AnimationKey {
    uint32_t frame = 0;
    kovo::String name;
    uint32_t start = 0;
    uint32_t end = 0;
    uint8_t loop = 0;
  };
  struct EventKey {
    uint32_t frame = 0;
    kovo::String function;
    kovo::String source;
    bool reported = false;  // a failure of this event was logged
  };

  int32_t kind = kEntityTrack;
  Path path;
  Entity* entity = nullptr;
  kovo::math::Vec3 rememberedPosition;
  kovo::math::Quaternion rememberedRotation;
  kovo::math::Vec3 rememberedScale{1.0f, 1.0f, 1.0f};
  std::vector<PositionKey> positionKeys;
  std::vector<RotationKey> rotationKeys;
  std::vector<PositionKey> scaleKeys;
  std::vector<AnimationKey> animationKeys;
  std::vector<EventKey> eventKeys;
  bool reported = false;  // a binding failure of this track was logged
};

class Movie {
 public:
  Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // The easing curves 0 to 12 over t clamped to [0, 1]; 13 and above are linear.
  static float Ease(uint32_t type, float t);

  // Reads a movie record. False, with the reason noted on the database, when it is cut short,
  // its track count cannot fit in the bytes left or a track has an unknown tag.
  bool Read(kovo::stream::IStream& stream, Database& database);
  // Binds entity tracks to the entities of their paths and runs the event scripts, which define
  // the event functions. A track whose entity is missing, or a script that fails, is skipped
  // alone (logged once).
  void BindTracks(Database& database);
  // Advances by elapsed milliseconds while playing and applies the new frame, firing events.
  void Update(uint32_t elapsed);
  // Applies every track at target (nothing when target is the clock's previous frame). With fire,
  // calls the events since the previous frame (after a wrap: to the end, then from the start);
  // without, only the events of the target frame.
  void ApplyFrames(int32_t target, bool fire);
  void Seek(int32_t target, bool fire) { ApplyFrames(target, fire); }
  // True: applies the start frame with events and hands the entities to the movie; false hands
  // them back. The clock is left to the caller.
  void SetControlling(bool controlling);

  MovieClock& GetClock() { return clock_; }
  const MovieClock& GetClock() const { return clock_; }
  const kovo::String& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  uint32_t GetFrameRate() const { return frameRate_; }
  uint32_t GetTrackCount() const { return static_cast<uint32_t>(tracks_.size()); }
  const MovieTrack* GetTrack(uint32_t index) const { return index < tracks_.size() ? &tracks_[index] : nullptr; }

  const kovo::math::Vec3& GetOriginPosition() const { return originPosition_; }
  const kovo::math::Quaternion& GetOriginRotation() const { return originRotation_; }
  void SetOrigin(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation) {
    originPosition_ = position;
    originRotation_ = rotation;
  }

  // Entity tracks are counted on their own: index i is the i-th track of kind 0.
  uint32_t GetEntityTrackCount() const;
  Entity* GetEntityTrackEntity(uint32_t index) const;
  // Binds the index-th entity track to entity and clears its path; nothing out of range.
  void SetEntityTrackEntity(uint32_t index, Entity* entity);
  // Unbinds the entity tracks bound to any of these entities (about to be deleted).
  void ForgetEntities(const std::vector<DataEntity*>& entities);
  Movie* AsMovie() { return this; }

 private:
  bool ReadTrack(kovo::stream::IStream& stream, Database& database, MovieTrack& track);
  void HandBackEntities();
  void ApplyEntityTrack(MovieTrack& track, uint32_t frame);
  void FireEvents(MovieTrack& track, int32_t target, bool fire);
  MovieTrack* EntityTrack(uint32_t index);

  kovo::String name_;
  int32_t id_;
  MovieClock clock_;
  uint32_t frameRate_ = 0;
  std::vector<MovieTrack> tracks_;
  kovo::math::Vec3 originPosition_;
  kovo::math::Quaternion originRotation_;
};

}  // namespace orlet
