#pragma once

// The promotion layer in the running game: its settings from the application settings, the host
// it queues alerts on, its start at launch (the online start-up starts it; hooks without an online
// side leave it to the launch), its frame step and the application's pause and resume.
#include <string>

namespace kovo::host {
class Host;
}

class PromoGlue {
 public:
  // Reads the settings and gives the bridge its host and launch reporter (the report needs a
  // link key).
  static void Prepare(kovo::host::Host* host);
  // Starts the promotion layer unless the online start-up did already.
  static void OnLaunch();
  static void Update();
  static void OnResume();
  static void OnPause();
  // The device turned: the bridge's status-bar orientation follows the four upright and landscape
  // orientations (the others leave it), then the ads and pop-ups are laid out again.
  static void DidRotate(int deviceOrientation);
  // A host alert answered: the bridge's own alerts run the functor of the button.
  static void OnAlertAnswered(int alertId, int buttonIndex);
  // The shell's store link with its pending promotion (an empty code: the game's own page).
  static void EnterAppStore(const std::string& code, const std::string& category, const std::string& source);
};
