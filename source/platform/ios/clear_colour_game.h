// The frame until the game object exists: it sets up the main window's surface, clears it to
// one colour each frame, presents it and holds 30 frames per second.
#pragma once

#include <cstdint>

#include "source/platform/ios/shell_interfaces.h"

class ClearColourGame : public ShellGame {
 public:
  // The colour as 0xRRGGBB.
  explicit ClearColourGame(uint32_t rgb, bool paced) : m_rgb(rgb), m_paced(paced) {}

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
  bool m_initialised = false;
  bool m_noRender = false;
  bool m_surfaceReady = false;
  int64_t m_framesDrawn = 0;
  int64_t m_nextDeadlineUs = 0;
};

// Services for a run with the stand-in game: it creates a ClearColourGame.
class ClearColourServices : public StandardShellServices {
 public:
  explicit ClearColourServices(uint32_t rgb, bool paced) : m_rgb(rgb), m_paced(paced) {}
  ShellGame* CreateGame(const ShellContext& shell) override {
    (void)shell;
    return new ClearColourGame(m_rgb, m_paced);
  }
  // The stand-in game queues no alerts and keeps one orientation.
  void OnAlertAnswered(int alertId, int buttonIndex) override { (void)alertId, (void)buttonIndex; }
  void OnDeviceRotated(int deviceOrientation) override { (void)deviceOrientation; }

 private:
  uint32_t m_rgb;
  bool m_paced;
};
