#pragma once

// "Online.SocialFramework": the classes through which the menus reach the social framework's
// objects, in their fixed order and tree. Each class has IsValid, its bases' methods and the
// members of its table (social_class_defs.h).

#include "game/online/bindings/native_object.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASPackage;
class Player;
}  // namespace flinta

// The classes of the package in registration order, with their bases (null: none).
struct SocialClassEntry {
  const char* name;
  const char* base;
};
inline constexpr SocialClassEntry kSocialFrameworkClasses[] = {
    {"SocialFrameworkConst", nullptr},
    {"SimpleEventDispatcher_OnlineEventData", nullptr},
    {"User", "SimpleEventDispatcher_OnlineEventData"},
    {"UserSNS", "User"},
    {"UserMaravel", "User"},
    {"UserManager", nullptr},
    {"SNSManager", nullptr},
    {"Loadable", "SimpleEventDispatcher_OnlineEventData"},
    {"Friends", "Loadable"},
    {"UserSet", nullptr},
    {"Profile", "Loadable"},
    {"ProfileMaravel", "Profile"},
    {"Storable", "Loadable"},
    {"Inbox", "Storable"},
    {"Message", nullptr},
    {"MessageIn", "Message"},
    {"MessageOut", "Message"},
    {"Avatar", "Loadable"},
    {"AvatarMaravel", "Avatar"},
    {"Group", "Storable"},
    {"Tournament", "Storable"},
    {"TournamentAward", nullptr},
    {"StandardProfile", "Storable"},
    {"FriendsStandardProfile", "Storable"},
    {"Gift", nullptr},
    {"Wall", "Storable"},
    {"WallMaravel", "Wall"},
    {"RequestBox", "Storable"},
    {"Request", nullptr},
    {"RequestConnection", "Request"},
    {"RequestGroup", "Request"},
    {"Leaderboard", nullptr},
    {"FriendsLeaderboard", nullptr},
    {"Leaderboard_SendScoreParams", nullptr},
    {"LeaderboardRangeHandle", nullptr},
    {"LeaderboardEntryHandle", nullptr},
};
inline constexpr int kSocialFrameworkClassCount = 36;
static_assert(sizeof(kSocialFrameworkClasses) / sizeof(kSocialFrameworkClasses[0]) == kSocialFrameworkClassCount);

// The wrapper level of a class of the package by name; null for SocialFrameworkConst and names
// not in the package.
const NativeKind* SocialKind(const char* className);

flinta::smart_ptr<flinta::ASPackage> BuildOnlineSocialFrameworkPackage(flinta::Player* player);
