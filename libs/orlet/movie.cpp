/*
 * Reads a movie's tracks of keyframes, ties them to entities and Lua functions, and plays them
 * against a frame clock. Read must come first, then BindTracks, which finds the entities and runs
 * the event sources; after that Update advances the clock and passes the new frame to ApplyFrames,
 * which fires events and poses entities. All of these share clock_ and tracks_. The previous frame
 * in the clock decides which events are due and whether there is anything to apply at all.
 */
#include "libs/orlet/movie.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/read_util.h"

namespace orlet {

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// The fewest bytes of a track record: its tag and the negative frame that ends it.
constexpr uint64_t kMinTrackBytes = 1 + 4;

struct TrackTag {
  uint8_t tag;
  int32_t kind;
};
// ReadTrack searches this table and stores the kind, not the tag. ApplyFrames acts on event and
// entity tracks; the other kinds are parsed, so the stream stays in step, but play nothing there.
constexpr TrackTag kTrackTags[] = {
    {'e', MovieTrack::kEntityTrack}, {'x', MovieTrack::kEventTrack}, {'s', MovieTrack::kTrackS},
    {'m', MovieTrack::kTrackM},      {'p', MovieTrack::kTrackP},     {'b', MovieTrack::kTrackB},
};

// An exponent of 0 gives 1.
float PowerOf(float value, int exponent) {
  float result = 1.0f;
  for (int i = 0; i < exponent; ++i) result *= value;
  return result;
}

float EaseIn(float t, int exponent) { return PowerOf(t, exponent); }
float EaseOut(float t, int exponent) { return 1.0f - PowerOf(1.0f - t, exponent); }
// Both halves meet at 0.5 when t is 0.5. The second half raises a negative number, u - 2, so the
// exponent must be even for the curve to end properly: with exponent 2 and t = 0.75, u is 1.5 and
// the result is 1 - 0.25 / 2 = 0.875.
float EaseInOut(float t, int exponent) {
  const float u = 2.0f * t;
  return u < 1.0f ? PowerOf(u, exponent) / 2.0f : 1.0f - PowerOf(u - 2.0f, exponent) / 2.0f;
}

// The value of keys at frame: the last key at or before it, eased toward the next one. Before the
// first key the first key holds.
template <class Key, class Value, class Blend>
Value LookUp(const std::vector<Key>& keys, uint32_t frame, const Value& fallback, Blend blend) {
  if (keys.empty()) return fallback;
  // The search needs keys in ascending frame order, and the reader keeps them in file order. When
  // several keys share a frame the last of them wins.
  const auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                      [](uint32_t f, const Key& key) { return f < key.frame; });
  if (after == keys.begin()) return keys.front().value;
  const Key& key = *(after - 1);
  // The easing of the earlier key governs the stretch up to the next one; easing 0 holds the value
  // until then. The frame comparison keeps the divisor below above zero. Linear keys of 0 at frame
  // 10 and 10 at frame 20 give t = 0.5 and the value 5 at frame 15.
  if (key.easing == 0 || after == keys.end() || after->frame <= key.frame) return key.value;
  const float t = static_cast<float>(frame - key.frame) / static_cast<float>(after->frame - key.frame);
  return blend(key.value, after->value, Movie::Ease(key.easing, t));
}

Vec3 BlendVec3(const Vec3& a, const Vec3& b, float e) { return a * (1.0f - e) + b * e; }
Quaternion BlendRotation(const Quaternion& a, const Quaternion& b, float e) { return Quaternion::Slerp(a, b, e); }

}  // namespace

// Clamping t first keeps each curve between its two end values. A type outside the table falls
// back to linear.
float Movie::Ease(uint32_t type, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (type) {
    case 0: return t < 1.0f ? 0.0f : 1.0f;
    case 1: return t;
    case 2: return t * t * (3.0f - 2.0f * t);
    case 3: return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
    case 4: return EaseIn(t, 2);
    case 5: return EaseOut(t, 2);
    case 6: return EaseInOut(t, 2);
    case 7: return EaseIn(t, 4);
    case 8: return EaseOut(t, 4);
    case 9: return EaseInOut(t, 4);
    case 10: return EaseIn(t, 8);
    case 11: return EaseOut(t, 8);
    case 12: return EaseInOut(t, 8);
    default: return t;
  }
}

void MovieClock::SetFrame(int32_t frame) {
  if (frame == current) return;
  // std::clamp needs its low bound first, so the bounds are sorted in case end lies before start.
  // The test above compares the unclamped frame, so asking for 150 when the clock already stands
  // on its end of 100 still seeks to 100.
  const int32_t clamped = std::clamp(frame, std::min(start, end), std::max(start, end));
  const int32_t former = current;
  current = clamped;
  if (movie != nullptr) movie->Seek(clamped, false);
  // Written after Seek, so the frame held before the jump is what remains as previous, whatever
  // Seek did with it.
  previous = former;
}

// The clock reaches Seek through this pointer, so a movie must stay at the same address for its
// whole life.
Movie::Movie() : id_(Database::NewObjectId()) { clock_.movie = this; }

bool Movie::Read(kovo::stream::IStream& stream, Database& database) {
  kovo::MemTagScope tag("Orlet_movie");
  int32_t start = 0;
  int32_t end = 0;
  uint8_t loop = 0;
  uint32_t trackCount = 0;
  if (!detail::ReadString(stream, name_) || !detail::ReadU32(stream, frameRate_) || !detail::ReadI32(stream, start) ||
      !detail::ReadI32(stream, end) || !detail::ReadU8(stream, loop) || !detail::ReadU32(stream, trackCount)) {
    database.NoteReadError("a movie header is cut short");
    return false;
  }
  // Checked before the resize below, so a damaged count cannot ask for a huge allocation: 1000
  // tracks need at least 5000 bytes.
  if (!detail::CountFits(stream, trackCount, kMinTrackBytes)) {
    database.NoteReadError("movie '%s' announces %u tracks, more than the bytes left", name_.c_str(), trackCount);
    return false;
  }
  clock_.start = start;
  clock_.end = end;
  // This runs while tracks_ still holds the tracks from before this read. A movie without tracks
  // only has its clock moved; one that is read again has its old entities posed at the lower
  // bound.
  if (clock_.current != start) {
    const int32_t old = clock_.current;
    clock_.current = std::min(start, end);
    ApplyFrames(clock_.current, false);
    clock_.previous = old;
  }
  clock_.loop = loop;
  // A running movie must let go of its entities before tracks_ is cleared, because
  // HandBackEntities finds them through the tracks.
  if (clock_.playing != 0) {
    clock_.playing = 0;
    HandBackEntities();
  }
  tracks_.clear();
  tracks_.resize(trackCount);
  for (MovieTrack& track : tracks_) {
    if (!ReadTrack(stream, database, track)) return false;
  }
  return true;
}

// A track is its tag, a path for entity tracks only, then key records until a negative frame ends
// it. Each record's mask says which values follow, and they come in the fixed order position,
// rotation, scale, animation, event, so the tests below cannot be reordered.
bool Movie::ReadTrack(kovo::stream::IStream& stream, Database& database, MovieTrack& track) {
  uint8_t tag = 0;
  if (!detail::ReadU8(stream, tag)) return false;
  const auto known = std::find_if(std::begin(kTrackTags), std::end(kTrackTags),
                                  [tag](const TrackTag& entry) { return entry.tag == tag; });
  // A tag this reader does not know is read as an entity track.
  track.kind = known != std::end(kTrackTags) ? known->kind : MovieTrack::kEntityTrack;
  if (track.kind == MovieTrack::kEntityTrack && !ReadPath(stream, track.path)) return false;
  for (;;) {
    int32_t frame = 0;
    if (!detail::ReadI32(stream, frame)) {
      database.NoteReadError("a track of movie '%s' is cut short", name_.c_str());
      return false;
    }
    if (frame < 0) return true;
    const uint32_t at = static_cast<uint32_t>(frame);
    uint16_t mask = 0;
    if (!detail::ReadU16(stream, mask)) return false;
    if (mask & MovieTrack::kKeyPosition) {
      MovieTrack::PositionKey key{at, 0, {}};
      if (!detail::ReadU8(stream, key.easing) || !detail::ReadVec3(stream, key.value)) return false;
      track.positionKeys.push_back(key);
    }
    if (mask & MovieTrack::kKeyRotation) {
      MovieTrack::RotationKey key{at, 0, {}};
      if (!detail::ReadU8(stream, key.easing) || !detail::ReadQuaternion(stream, key.value)) return false;
      track.rotationKeys.push_back(key);
    }
    if (mask & MovieTrack::kKeyScale) {
      MovieTrack::PositionKey key{at, 0, {}};
      if (!detail::ReadU8(stream, key.easing) || !detail::ReadVec3(stream, key.value)) return false;
      track.scaleKeys.push_back(key);
    }
    if (mask & MovieTrack::kKeyAnimation) {
      MovieTrack::AnimationKey key;
      key.frame = at;
      if (!detail::ReadString(stream, key.name) || !detail::ReadU32(stream, key.start) ||
          !detail::ReadU32(stream, key.end) || !detail::ReadU8(stream, key.loop)) {
        return false;
      }
      track.animationKeys.push_back(key);
    }
    if (mask & MovieTrack::kKeyEvent) {
      MovieTrack::EventKey key;
      key.frame = at;
      if (!detail::ReadString(stream, key.function) || !detail::ReadString(stream, key.source)) return false;
      track.eventKeys.push_back(key);
    }
  }
}

void Movie::BindTracks(Database& database) {
  lua_State* lua = database.GetScriptHost();
  for (MovieTrack& track : tracks_) {
    if (track.kind == MovieTrack::kEntityTrack) {
      track.entity = kovo::TypeCast<Entity>(database.FindEntityByPath(track.path));
      if (track.entity != nullptr) {
        // The pose at binding time stands in for any channel without keys, so a track with only
        // position keys leaves rotation and scale at these values.
        track.rememberedPosition = track.entity->GetPosition();
        track.rememberedRotation = track.entity->GetRotation();
        track.rememberedScale = track.entity->GetScale();
      } else if (!track.reported) {
        track.reported = true;
        kovo::log::Print("movie %s: no entity at %s", name_.c_str(), track.path.ToString().c_str());
      }
    }
    if (track.eventKeys.empty()) continue;
    if (lua == nullptr) {
      if (!track.reported) {
        track.reported = true;
        kovo::log::Print("movie %s: events without a script host", name_.c_str());
      }
      continue;
    }
    for (MovieTrack::EventKey& key : track.eventKeys) {
      const int top = lua_gettop(lua);
      // Running the source is what defines the global function that FireEvents later looks up by
      // name. Binding again runs it again. The function name doubles as the chunk name in Lua's
      // error messages.
      const int failed = luaL_loadbuffer(lua, key.source.c_str(), key.source.Length(), key.function.c_str()) != 0 ||
                         lua_pcall(lua, 0, 0, 0) != 0;
      if (failed && !key.reported) {
        key.reported = true;
        const char* message = lua_tostring(lua, -1);
        kovo::log::Print("movie %s: script %s: %s", name_.c_str(), key.function.c_str(), message ? message : "");
      }
      // Drops the error message and anything else left on the stack, whether or not the source
      // ran.
      lua_settop(lua, top);
    }
  }
}

void Movie::Update(uint32_t elapsed) {
  if (clock_.playing == 0) return;
  // Speed is in 1/65536 of a frame per unit of elapsed, and the low 16 bits carry over to the next
  // call. With speed 32768 and elapsed 3 the sum is 98304: one whole frame, with 32768 kept as the
  // fraction.
  const uint32_t advanced = clock_.fraction + elapsed * clock_.speed;
  clock_.fraction = advanced & 0xFFFF;
  const uint32_t whole = advanced >> 16;
  clock_.previous = clock_.current;
  // Added as unsigned so that an overflow wraps instead of being undefined for signed integers.
  clock_.current = static_cast<int32_t>(static_cast<uint32_t>(clock_.current) + whole);
  clock_.totalFrames = static_cast<int32_t>(static_cast<uint32_t>(clock_.totalFrames) + whole);
  if (clock_.current >= clock_.end) {
    clock_.finished = 1;
    if (clock_.loop != 0) {
      ++clock_.loopCount;
      // Widened to 64 bits so the subtraction cannot overflow; a length below 1 would make the
      // remainder meaningless or divide by zero. With start 10 and end 40, reaching 45 continues
      // at 15, and reaching exactly 40 continues at 10.
      const int64_t length = int64_t{clock_.end} - clock_.start;
      clock_.current = length < 1 ? clock_.start
                                  : static_cast<int32_t>(clock_.start + (int64_t{clock_.current} - clock_.end) % length);
    } else {
      // The end frame is still applied below, after the entities have been handed back.
      clock_.current = clock_.end;
      if (clock_.playing != 0) {
        clock_.playing = 0;
        HandBackEntities();
      }
    }
  }
  ApplyFrames(clock_.current, true);
  // ApplyFrames can run scripts, so the clock's state is tested afresh here.
  if (clock_.loop == 0 && clock_.finished != 0 && clock_.playing != 0) {
    clock_.playing = 0;
    HandBackEntities();
  }
}

// Does nothing while the frame is unchanged, as when Update gains only a fraction. It reads
// previous but does not set it; that is left to the callers.
void Movie::ApplyFrames(int32_t target, bool fire) {
  if (target == clock_.previous) return;
  for (MovieTrack& track : tracks_) {
    if (track.kind == MovieTrack::kEventTrack) FireEvents(track, target, fire);
    if (track.kind == MovieTrack::kEntityTrack) ApplyEntityTrack(track, static_cast<uint32_t>(target));
  }
}

// Gathers the due keys first, then calls their functions in frame order. With fire set, going from
// 10 to 13 runs frames 11 to 13; without it only events exactly on the target run, so a jump skips
// those in between.
void Movie::FireEvents(MovieTrack& track, int32_t target, bool fire) {
  // Frames compare unsigned: a previous frame of -1 makes the first frame after it 0.
  const uint32_t to = static_cast<uint32_t>(target);
  const uint32_t after = static_cast<uint32_t>(clock_.previous) + 1;
  // Points into track.eventKeys, which must not change size until the calls below are done.
  std::vector<MovieTrack::EventKey*> due;
  auto collect = [&](uint32_t low, uint32_t high) {
    for (MovieTrack::EventKey& key : track.eventKeys) {
      // Relies on the keys ascending by frame.
      if (key.frame > high) break;
      if (key.frame >= low) due.push_back(&key);
    }
  };
  if (!fire) {
    collect(to, to);
  } else if (after <= to) {
    collect(after, to);
  } else {
    // The clock wrapped: the rest up to the end, then from the start frame on.
    collect(after, static_cast<uint32_t>(clock_.end));
    collect(static_cast<uint32_t>(clock_.start), to);
  }
  if (due.empty()) return;

  Database* database = Database::GetInstance();
  lua_State* lua = database != nullptr ? database->GetScriptHost() : nullptr;
  for (MovieTrack::EventKey* key : due) {
    if (lua == nullptr) {
      if (!key->reported) kovo::log::Print("movie %s: event %s without a script host", name_.c_str(), key->function.c_str());
      key->reported = true;
      continue;
    }
    const int top = lua_gettop(lua);
    // The function is looked up at every firing, so a script may replace it while the movie plays.
    lua_getfield(lua, LUA_GLOBALSINDEX, key->function.c_str());
    if (lua_type(lua, -1) == LUA_TNIL) {
      if (!key->reported) kovo::log::Print("movie %s: no event function %s", name_.c_str(), key->function.c_str());
      key->reported = true;
    } else if (lua_pcall(lua, 0, 0, 0) != 0) {
      if (!key->reported) {
        const char* message = lua_tostring(lua, -1);
        kovo::log::Print("movie %s: event %s: %s", name_.c_str(), key->function.c_str(), message ? message : "");
      }
      key->reported = true;
    }
    lua_settop(lua, top);
  }
}

void Movie::ApplyEntityTrack(MovieTrack& track, uint32_t frame) {
  Entity* entity = track.entity;
  if (entity == nullptr || !entity->HasFlag(DataEntity::FlagAnimated)) return;
  const Vec3 position = LookUp(track.positionKeys, frame, track.rememberedPosition, BlendVec3);
  const Quaternion rotation = LookUp(track.rotationKeys, frame, track.rememberedRotation, BlendRotation);
  const Vec3 scale = LookUp(track.scaleKeys, frame, track.rememberedScale, BlendVec3);
  // Keys are relative to the movie's origin: the position is turned by the origin's rotation, then
  // shifted. With no rotation and an origin of (10, 0, 0), a key at (1, 2, 3) lands on (11, 2, 3).
  // Scale is taken as it is.
  entity->SetTransform(originPosition_ + Quaternion::Rotate(originRotation_, position),
                       Quaternion::Multiply(originRotation_, rotation), scale);

  if (track.animationKeys.empty()) return;
  const auto after = std::upper_bound(track.animationKeys.begin(), track.animationKeys.end(), frame,
                                      [](uint32_t f, const MovieTrack::AnimationKey& key) { return f < key.frame; });
  // Before the first animation key the entity keeps whatever animation it has.
  if (after == track.animationKeys.begin()) return;
  const MovieTrack::AnimationKey& key = *(after - 1);
  // Counts frames since the key and maps them into the clip. For a key at frame 20 with start 5
  // and end 15, movie frame 22 gives 2, raised to 5; frame 47 gives 27, which is 5 + 22 % 10 = 7
  // when looping and 15 when not. A looping clip never lands on end itself.
  int64_t current = static_cast<int32_t>(frame - key.frame);
  const int64_t start = static_cast<int32_t>(key.start);
  const int64_t end = static_cast<int32_t>(key.end);
  if (current < start) current = start;
  // A looping key without length plays as a non-looping one.
  if (key.loop != 0 && end > start) {
    current = start + (current - start) % (end - start);
  } else {
    current = std::min(current, end);
  }
  AnimationPlayback playback;
  playback.start = key.start;
  playback.current = static_cast<uint32_t>(current);
  playback.end = static_cast<int32_t>(key.end);
  playback.loop = key.loop;
  entity->SetAnimation(key.name, playback);
}

// Callers clear clock_.playing first, so anything OnMovieControlChanged reaches already sees a
// stopped movie.
void Movie::HandBackEntities() {
  for (MovieTrack& track : tracks_) {
    if (track.kind != MovieTrack::kEntityTrack || track.entity == nullptr) continue;
    track.entity->SetAnimationPlaying(false);
    track.entity->OnMovieControlChanged();
  }
}

void Movie::SetControlling(bool controlling) {
  // Taking control poses the entities at the start frame before their animations are set playing.
  // If previous already equals start, ApplyFrames returns at once and no start event fires.
  if (controlling) ApplyFrames(clock_.start, true);
  for (MovieTrack& track : tracks_) {
    if (track.kind != MovieTrack::kEntityTrack || track.entity == nullptr) continue;
    track.entity->SetAnimationPlaying(controlling);
    track.entity->OnMovieControlChanged();
  }
}

uint32_t Movie::GetEntityTrackCount() const {
  return static_cast<uint32_t>(std::count_if(tracks_.begin(), tracks_.end(), [](const MovieTrack& track) {
    return track.kind == MovieTrack::kEntityTrack;
  }));
}

// The index counts entity tracks alone: in the order event, entity, entity, index 1 is the third
// track. Null when there are not that many.
MovieTrack* Movie::EntityTrack(uint32_t index) {
  for (MovieTrack& track : tracks_) {
    if (track.kind != MovieTrack::kEntityTrack) continue;
    if (index == 0) return &track;
    --index;
  }
  return nullptr;
}

Entity* Movie::GetEntityTrackEntity(uint32_t index) const {
  // The cast only lets the const getter share the search, which changes nothing.
  MovieTrack* track = const_cast<Movie*>(this)->EntityTrack(index);
  return track != nullptr ? track->entity : nullptr;
}

// Compares pointers and calls nothing on the entities. A track whose entity is dropped is then
// skipped like an unresolved one until it is bound again.
void Movie::ForgetEntities(const std::vector<DataEntity*>& entities) {
  for (MovieTrack& track : tracks_) {
    if (track.entity == nullptr) continue;
    for (const DataEntity* gone : entities) {
      if (track.entity == gone) track.entity = nullptr;
    }
  }
}

void Movie::SetEntityTrackEntity(uint32_t index, Entity* entity) {
  MovieTrack* track = EntityTrack(index);
  if (track == nullptr) return;
  track->entity = entity;
  // The old path would no longer describe the entity just set.
  track->path.Clear();
}

}  // namespace orlet
