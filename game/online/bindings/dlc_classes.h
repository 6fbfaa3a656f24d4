#pragma once

// "Online.GameSpecific"."DLCManager": the game's content-pack manager for the menus. The
// manager's online side (the content index with its revision, avatar downloads) is not built yet;
// its calls go to DLCManagerUntilDownloads, which records them.

#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kGameSpecificPackage = "Online.GameSpecific";

// Until the content downloads land: the content index has revision 0, and the avatar requests
// are recorded ("download <name>", "cancel"; the user, which no social user wraps yet, is none).
class DLCManagerUntilDownloads {
 public:
  static DLCManagerUntilDownloads& Get();
  int GetContentRevision() const { return 0; }
  void DownloadAvatarFromLyrra(const std::string& name) { calls.push_back("download " + name); }
  void CancelDownloadAvatar() { calls.push_back("cancel"); }

  std::vector<std::string> calls;
};

flinta::smart_ptr<flinta::ASClass> CreateDLCManagerClass(flinta::Player* player);

}  // namespace kovo::online_bindings
