// The frame until the game object exists: it sets up the main window's surface, clears it to
// one colour each frame, presents it and holds 30 frames per second.
#pragma once

#include <cstdint>

#include "source/platform/ios/shell_interfaces.h"

namespace kovo::ios {
class GLWindow;
}  // namespace kovo::ios

class ClearColourGame : public ShellGame {
 public:
  // The colour as 0xRRGGBB; the host the shell hands the game (null: none, nothing is drawn).
  ClearColourGame(uint32_t rgb, bool paced, kovo::host::Host* host) : m_rgb(rgb), m_paced(paced), m_host(host) {}
  // The shell's render window, once the shell has made it (null: nothing is drawn).
  void SetRenderWindow(kovo::ios::GLWindow* window) { m_window = window; }

  bool InitGame() override;
  void Update() override;
  bool IsInitialised() const override { return m_initialised; }
  void Pause() override { m_noRender = true; }
  void Resume() override { m_noRender = false; }
  void SaveStore() override {}
  void OnBackground() override {}
  void OnForeground() override {}
  void OnTerminate() override {}
  void OnMemoryWarning() override {}
  void OnUserMusicStarted() override {}
  void OnUserMusicStopped() override {}
  void OnTouchBegan(int, float, float) override {}
  void OnTouchMoved(int, float, float) override {}
  void OnTouchEnded(int, float, float) override {}
  void OnTouchCancelled(int, float, float) override {}
  bool IsRaceActive() const override { return false; }

  int64_t GetFramesDrawn() const { return m_framesDrawn; }

 private:
  uint32_t m_rgb;
  bool m_paced;
  kovo::host::Host* m_host;
  kovo::ios::GLWindow* m_window = nullptr;
  bool m_initialised = false;
  bool m_noRender = false;
  bool m_surfaceReady = false;
  int64_t m_framesDrawn = 0;
  int64_t m_nextDeadlineUs = 0;
};

// Services for a run with the stand-in game: it creates a ClearColourGame with the shell's host,
// and hands it the shell's render window when the shell installs its render device.
class ClearColourServices : public StandardShellServices {
 public:
  explicit ClearColourServices(uint32_t rgb, bool paced) : m_rgb(rgb), m_paced(paced) {}
  ShellGame* CreateGame(const ShellContext& shell) override {
    m_game = new ClearColourGame(m_rgb, m_paced, shell.host);
    return m_game;
  }
  bool InstallRenderDevice(kovo::video::Window& window) override;
  // The stand-in game queues no alerts and keeps one orientation.
  void OnAlertAnswered(int alertId, int buttonIndex) override { (void)alertId, (void)buttonIndex; }
  void OnDeviceRotated(int deviceOrientation) override { (void)deviceOrientation; }

 private:
  uint32_t m_rgb;
  bool m_paced;
  // The last game made; the shell owns it.
  ClearColourGame* m_game = nullptr;
};
