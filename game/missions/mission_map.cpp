#include "game/missions/mission_map.h"

#include <strings.h>

#include <cstring>

#include "game/level/background_chunk.h"

namespace missions {

namespace {

constexpr const char* kObjectiveNames[] = {"OBJECTIVE_NONE", "Distance", "Boss beat", "Speed",  "High Score", "Stunt",
                                           "Time",           "Jumps",    "Destruction", "Ability", "Getaway",  "Nitro"};
constexpr const char* kIntentionNames[] = {"General", "Boss",    "Distance", "Endless", "Stunts",
                                           "Tutorial", "Nitro", "Destruction", "Test"};
constexpr const char* kIntentionDisplayNames[] = {"Getaway",  "Boss",    "Getaway",     "Tournament", "Playground",
                                                  "Tutorial", "Getaway", "Destruction", "Test_Mode"};
constexpr const char* kLevelDesignTypes[] = {"Normal", "Hollywood Event", "GP Event", "VS Event", "NA"};

template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* name, bool ignoreCase) {
  if (name == nullptr) return 0;
  for (size_t i = 0; i < N; ++i) {
    if ((ignoreCase ? strcasecmp(names[i], name) : std::strcmp(names[i], name)) == 0) return static_cast<int32_t>(i);
  }
  return 0;
}

}  // namespace

int32_t ObjectiveTypeFromName(const char* name) { return IndexOf(kObjectiveNames, name, false); }
int32_t DesignIntentionFromName(const char* name) { return IndexOf(kIntentionNames, name, false); }
const char* DesignIntentionDisplayName(int32_t intention) {
  return intention >= 0 && intention <= 8 ? kIntentionDisplayNames[intention] : "no intention";
}
int32_t LevelDesignTypeFromName(const char* name) { return IndexOf(kLevelDesignTypes, name, true); }
// The names are the background chunks' types.
int32_t BackgroundFromName(const char* name) {
  int32_t index = 0;
  if (name != nullptr) BackgroundChunk::FindType(name, &index);
  return index;
}
const char* BackgroundName(int32_t index) { return BackgroundChunk::GetTypeName(index); }

}  // namespace missions
