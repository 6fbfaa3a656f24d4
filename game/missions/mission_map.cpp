/*
 * Turns the names written in mission data into the integer codes used for objectives, design
 * intentions, level design types and backgrounds, and two of those codes back into names; the
 * first two kinds are looked up in tables here, the others are passed on to the level record and
 * background chunk classes.
 */
#include "game/missions/mission_map.h"

#include <cstring>

#include "game/level/background_chunk.h"
#include "game/level/level_records.h"

namespace missions {

namespace {

// A name's position is its code, so reordering or inserting entries changes the result: "Nitro" is
// 11 here but 6 in the intention table.
constexpr const char* kObjectiveNames[] = {"OBJECTIVE_NONE", "Distance", "Boss beat", "Speed",  "High Score", "Stunt",
                                           "Time",           "Jumps",    "Destruction", "Ability", "Getaway",  "Nitro"};
// "General" sits at 0, so an unknown or null intention also reads as General.
constexpr const char* kIntentionNames[] = {"General", "Boss",    "Distance", "Endless", "Stunts",
                                           "Tutorial", "Nitro", "Destruction", "Test"};

// The index of the name, exactly as written; 0 for any other.
template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* name) {
  // strcmp must not be given a null pointer.
  if (name == nullptr) return 0;
  for (size_t i = 0; i < N; ++i) {
    if (std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
  }
  return 0;
}

}  // namespace

int32_t ObjectiveTypeFromName(const char* name) { return IndexOf(kObjectiveNames, name); }
int32_t DesignIntentionFromName(const char* name) { return IndexOf(kIntentionNames, name); }
// The level design's names are the level records' own tables, the backgrounds the background
// chunks' types.
const char* DesignIntentionDisplayName(int32_t intention) {
  return LevelDesignChunkValue::GetIntentionLevelName(intention);
}
int32_t LevelDesignTypeFromName(const char* name) {
  return name != nullptr ? static_cast<int32_t>(LevelDesignChunkValue::ParseEventType(name)) : 0;
}
int32_t BackgroundFromName(const char* name) {
  int32_t index = 0;
  // The call's own result is not used; index starts at 0 so that a null name, or a lookup that
  // leaves it unwritten, yields 0.
  if (name != nullptr) BackgroundChunk::FindType(name, &index);
  return index;
}
const char* BackgroundName(int32_t index) { return BackgroundChunk::GetTypeName(index); }

}  // namespace missions
