#pragma once

// A development state that takes a level from a level-editor workstation on this machine: it
// brings up the entity database's editor link and the remote file cache's host link, mounts the
// workstation's folders when asked, receives the level from the editor and hands it to a loading
// state that races it. A small menu of six entries (drawn by the game's painter when there is
// one) deletes cache folders, flips the two sync switches or goes back to the garage.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/app/game_state.h"

namespace orlet {
class LevelFetch;
}

namespace kovo::states {

// Deletes the named folder of the cache, or every folder in it with an empty name. Acts only
// when cacheFolder is a non-empty folder inside cachesRoot; names ".", "..", names holding "/"
// or "\" and symbolic links are left alone. The number of folders deleted.
int32_t DeleteCacheFolders(const std::string& cacheFolder, const std::string& cachesRoot, const std::string& name);

// A name a level may have when it comes from outside: a bare file name, no path parts, no
// control bytes.
bool IsBareLevelName(const std::string& name);

// The loader's ports: the editor link, the file host, the editor's file service.
struct RemoteLevelPorts {
  uint32_t editor = 7940;
  uint32_t fileHost = 7941;
  uint32_t fetch = 6511;
};

class GS_LoadRemoteLevel : public GameState {
 public:
  static constexpr const char* kEntries[] = {"Back",       "Delete cached models", "Delete cached collisions",
                                             "Delete all cache", "Sync cache",          "Sync remote resources"};
  static constexpr int32_t kEntryCount = 6;
  static constexpr uint64_t kAskAgainMs = 2000;
  static constexpr uint64_t kListenRetryMs = 1000;

  using Ports = RemoteLevelPorts;
  using Clock = uint64_t (*)();

  explicit GS_LoadRemoteLevel(const Ports& ports = Ports(), Clock clock = nullptr);
  ~GS_LoadRemoteLevel() override;

  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override { pendingCommand_ = command != nullptr ? command : ""; }
  bool OnInput(const InputActionEvent& event) override;
  const char* GetName() const override { return kStateLoadRemoteLevel; }

  int32_t GetStep() const { return step_; }
  // The menu's entry rectangle (x0, y0, x1, y1 in screen pixels) laid out for a screen.
  struct Entry {
    std::string name;
    float x0, y0, x1, y1;
  };
  const std::vector<Entry>& GetEntries() const { return entries_; }
  void LayOut(float width, float height);
  // A touch that began at (sx, sy) and ended at (x, y): the entry it pressed, acted on.
  void OnTap(float sx, float sy, float x, float y);
  // The entry's action by name.
  void Activate(const std::string& name);

  // The bar colour of an entry (0xAARRGGBB): the switches show their state.
  static uint32_t EntryColour(const std::string& name);
  static constexpr uint32_t kBackgroundColour = 0xFF101010u;
  static constexpr uint32_t kBackColour = 0xFF2E8B57u;
  static constexpr uint32_t kDeleteColour = 0xFFB22222u;
  static constexpr uint32_t kSwitchOnColour = 0xFFFFD700u;
  static constexpr uint32_t kSwitchOffColour = 0xFF555555u;
  const std::string& GetAddress() const { return address_; }
  static bool IsSyncCache();
  static bool IsSyncRemoteResources();
  static void ResetSwitches();

 private:
  uint64_t Now() const;
  bool StartEditorListening();

  Ports ports_;
  Clock clock_;
  int32_t step_ = 0;
  std::string address_;
  std::vector<Entry> entries_;
  std::string pendingCommand_;
  uint64_t lastAskMs_ = 0;
  uint64_t lastListenTryMs_ = 0;
  bool listening_ = false;
  bool listenFailureLogged_ = false;
  bool fileHostFailureLogged_ = false;
  bool syncStarted_ = false;
  // The level asked of the editor's file service, on its way.
  std::unique_ptr<orlet::LevelFetch> fetch_;
  float laidOutWidth_ = 0.0f;
  float laidOutHeight_ = 0.0f;
  int32_t trackedTouch_ = -1;
  float touchStartX_ = 0.0f, touchStartY_ = 0.0f;
};

}  // namespace kovo::states
