#pragma once

// The restores' services and the profile's alerts in the running game. Game thread only.

#include <functional>
#include <memory>
#include <string>

#include "game/profile/player_profile.h"

namespace kovo::profile {

// The restores' texts, question, alert and reports in the running game: the text manager's
// texts, the native dialog and alert with the device language's labels, the tracking manager's
// restore event (the player's own credential) and the game's hook after an applied restore.
class GameRestoreServices final : public RestoreServices {
 public:
  GameRestoreServices();
  ~GameRestoreServices() override;
  GameRestoreServices(const GameRestoreServices&) = delete;
  GameRestoreServices& operator=(const GameRestoreServices&) = delete;

  // The id itself without the text manager.
  std::string GetText(const std::string& id) override;
  // The online side's escaped text (markup removed, double quotes escaped); the id itself without
  // the text manager or a text of it.
  std::string GetEscapedText(const std::string& id) override;
  // A new question answers the one still open as "Ignore".
  void AskRestore(const std::string& text, std::function<void(bool accepted)> answer) override;
  void ShowAlert(const std::string& text) override;
  void TrackRestore(bool accepted, const std::string& messageId) override;
  // The progression changed (tracked), then the game's part.
  void OnRestored() override;
  // The game's part after a restore (the quests reload).
  void SetRestoredHook(std::function<void()> hook) { restored_ = std::move(hook); }

  struct Button;

 private:
  void Answer(bool accepted);
  std::unique_ptr<Button> ok_;
  std::unique_ptr<Button> ignore_;
  std::function<void(bool)> answer_;
  std::function<void()> restored_;
};

// The profile's alerts in the running game (its alert hook), shown as the native alert: the
// incompatible profile's with the button "Restart", which restarts into the garage through the
// game online manager (the player signed out and in again, every game state closed, the garage
// loaded); any other with the device language's "OK".
void ShowProfileAlert(const std::string& text);

}  // namespace kovo::profile
