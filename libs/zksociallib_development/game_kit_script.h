#pragma once

// GameKit for game runs on a machine without it: when KOVO_GAMECENTER_SCRIPT names a JSON script,
// a scripted GameKit plays it. The script:
//   {"player": {"id": "p1", "alias": "Ann"}, "signedIn": true, "systemVersion": "6.0",
//    "friends": ["f1"], "players": [{"id": "f1", "alias": "Fay", "friend": true}],
//    "achievements": [{"id": "a1", "percent": 50}],
//    "leaderboards": [{"category": "lb1", "title": "Best", "group": ""}],
//    "matches": [{"id": "m1", "data": "...", "participant": "p1"}]}

#include <memory>
#include <string>

#include "host/game_kit.h"

namespace sociallib {

inline constexpr char kGameCenterScriptVariable[] = "KOVO_GAMECENTER_SCRIPT";

// A scripted GameKit from the script text; null with the reason when it cannot be parsed.
std::unique_ptr<kovo::host::ScriptedGameKit> MakeScriptedGameKit(const std::string& text, std::string* systemVersion,
                                                                 std::string* error);

// The GameKit the Game Center side uses: the host's, else the one of the script the variable
// names (read once; a script that cannot be read leaves none, with a line on the error output).
kovo::host::GameKit* GetGameKit();
// The system version the script claims ("6.0" when it names none); empty without a script.
std::string GetScriptedSystemVersion();
void ResetGameKitScriptForTests();

}  // namespace sociallib
