#pragma once

// The promotion layer in the running game: its settings from the application settings, the host
// it queues alerts on, the launch report and its frame step.
namespace kovo::host {
class Host;
}

// What the promotion bridge's life-cycle functions will do at launch and on every frame, until the
// ads and promotion-bridge layer brings them: only the launch report and the frame step.
class PromoUntilAdsBridge {
 public:
  // Reads the settings and, with a link key, sends the launch report.
  static void OnLaunch(kovo::host::Host* host);
  static void Update();
};
