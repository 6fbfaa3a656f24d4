#pragma once

// Standard members: names of computed members ("_x", "alpha", "text" ...) with small ids, looked
// up case-sensitively before an object's own members.

#include "libs/flinta/player_string.h"

namespace flinta {

inline constexpr int kStandardMemberNameCount = 139;
inline constexpr int kStandardMemberIdCount = 117;

enum StandardMember : int {
  kMemberX = 0,
  kMemberY = 1,
  kMemberXScale = 2,
  kMemberYScale = 3,
  kMemberAlpha = 6,
  kMemberVisible = 7,
  kMemberWidth = 8,
  kMemberHeight = 9,
  kMemberRotation = 10,
  kMemberTarget = 11,
  kMemberName = 13,
  kMemberDropTarget = 14,
  kMemberUrl = 15,
  kMemberHighQuality = 16,
  kMemberFocusRect = 17,
  kMemberSoundBufTime = 18,
  kMemberXMouse = 19,
  kMemberYMouse = 20,
  kMemberParent = 21,
  kMemberText = 22,
  kMemberLength = 47,
  kMemberPrototype = 48,
  kMemberThis = 33,
  kMemberRoot = 35,
  kMemberDot = 36,
  kMemberParentDots = 37,
  kMemberLevel0 = 38,
  kMemberGlobal = 39,
  kMemberStage = 40,
  kMemberMouseEnabled = 62,
  kMemberLoaderInfo = 88,
  kMemberFrame = 90,
  kMemberMask = 97,
  kMemberCacheAsBitmap = 98,
};

// The id of a name, -1 when it is not a standard member (or the table is not filled).
int getStandardMember(const String& name);
// The table as data: name and id of every entry, in registration order.
struct StandardMemberEntry {
  const char* name;
  int id;
};
const StandardMemberEntry* standardMemberEntries();

void fillStandardMembers();
void clearStandardMembers();
int standardMemberCount();

// The factor of ids 2, 3 and 6: percent under ActionScript 2, fractions under ActionScript 3.
inline double standardScaleFactor(bool actionScript3) { return actionScript3 ? 1.0 : 100.0; }

}  // namespace flinta
