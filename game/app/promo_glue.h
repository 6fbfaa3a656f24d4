#pragma once

// The promotion layer in the running game: its settings from the application settings, the host
// it queues alerts on, its start at launch (in the online start-up's place while the game online
// layer does not run), its frame step and the application's pause and resume.
#include <string>

namespace kovo::host {
class Host;
}

class PromoGlue {
 public:
  // Reads the settings and starts the promotion layer (the launch report needs a link key).
  static void OnLaunch(kovo::host::Host* host);
  static void Update();
  static void OnResume();
  static void OnPause();
  // The shell's store link with its pending promotion (an empty code: the game's own page).
  static void EnterAppStore(const std::string& code, const std::string& category, const std::string& source);
};
