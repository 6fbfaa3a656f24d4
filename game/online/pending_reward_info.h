#pragma once

// A reward notification the menus could not show at once (during a race, say), kept in the
// storage list "uiPendingDialogs" (file "_uiPendingDialogs") until the menus show and remove it,
// across restarts; and the listener that tells the player an operation failed or succeeded.

#include <functional>
#include <memory>
#include <string>

#include "game/online/online_links.h"
#include "game/online/storage_manager.h"

namespace kovo::online {

class PendingRewardInfo : public StorageSerializer {
 public:
  static constexpr const char* kFileName = "_uiPendingDialogs";
  static constexpr const char* kListName = "uiPendingDialogs";

  void Clear() override;
  // Reads the nine keys as texts; a missing key (or one that is not a text) gives the empty text.
  bool FromJson(const Json::Value& value) override;
  // Writes all nine keys.
  bool ToJson(Json::Value& value) override;

  std::string text;
  std::string value;
  std::string type;
  std::string eventName;
  std::string leaderboardRank;
  std::string eventCategory;
  std::string leaderboardID;
  std::string leaderboardScore;
  std::string eventDescription;
};

// The list's factory: loads on registration, saves when destroyed.
class PendingRewardDialogs : public StorageFactory {
 public:
  // folder: with its trailing "/"; empty: the documents folder.
  explicit PendingRewardDialogs(std::string folder = std::string())
      : StorageFactory(PendingRewardInfo::kFileName, true, true, std::move(folder)) {}
  StorageSerializer* MakeSerializer() override { return new PendingRewardInfo; }

  // Makes the list and registers it under "uiPendingDialogs"; false when the name is taken.
  static bool Register(StorageManager& storage, const std::string& folder = std::string());
};

// Tells the player an operation's outcome: a dialog with "Error" or "OK", buttons "ok" and
// "Cancel", no listeners.
class ResultDialogListener : public ResultListener {
 public:
  using ShowDialog = std::function<void(const std::string& text, const std::string& first, const std::string& second)>;
  explicit ResultDialogListener(ShowDialog show) : show_(std::move(show)) {}
  // The game's: the native dialog (the Flash dialog bridge).
  static std::unique_ptr<ResultDialogListener> MakeNative();
  void OnFailure() override { Show("Error"); }
  void OnSuccess() override { Show("OK"); }

 private:
  void Show(const char* text) {
    if (show_) show_(text, "ok", "Cancel");
  }
  ShowDialog show_;
};

}  // namespace kovo::online
