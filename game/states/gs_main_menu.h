#pragma once

// The menus' state: the garage level behind the menu movie "Main.swf", with the garage camera, a
// camera movie of its own loop, the focused car's idle sound and the menu music. The movie loads a
// step per frame before the state starts. The script host and the menus reach the state through
// its process-wide pointer; the level scripts reach its camera lock and flash through the script
// links, which the state holds for its life.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ext/camera_manager.h"
#include "game/app/game_state.h"
#include "game/missions/lua_api_links.h"
#include "game/ui/ui_links.h"

class FlashMenu;

namespace orlet {
class Movie;
}  // namespace orlet

namespace kovo::states {

class GS_MainMenu : public GameState,
                    public kovo::CameraManagerListener,
                    public FlashMenuState,
                    public ScriptMainMenu {
 public:
  static constexpr int kLastUiStep = 6;
  static constexpr float kMenuFarPlane = 20000.0f;
  static constexpr int32_t kMenuCameraSlot = 3;
  static constexpr int32_t kCarIdleSound = 22;
  static constexpr int32_t kLoadingTimerId = 108492;
  static constexpr const char* kMenuMusic = "ev_music_menu";

  GS_MainMenu();
  ~GS_MainMenu() override;
  // The main menu alive, null when none.
  static GS_MainMenu* Get();

  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override;
  void LoadStep() override;
  bool IsLoaded() const override { return started_; }
  void LoadUiStep() override;
  bool IsUiLoaded() const override { return loaded_; }
  const char* GetName() const override { return kStateMainMenu; }
  bool OnInput(const InputActionEvent& event) override;

  void OnControllerPushed(kovo::CameraController* controller) override { (void)controller; }
  void OnControllerPopped(kovo::CameraController* controller) override { (void)controller; }

  FlashMenu* GetFlashMenu() override { return menu_.get(); }
  bool ShouldOpenSplash() override;
  void SetGotoSectionOnNextEnter(const char* section) override;

  void SetGarageMoviePlaying(bool playing);
  void SetGarageMovieKey(int32_t key);
  void SetGaragePaused(bool paused);
  // The menus' full-screen UI mode, as the garage movie switches it.
  void SetUIFullScreenMode(bool on) { uiFullScreen_ = on; }
  bool IsUIFullScreenMode() const { return uiFullScreen_; }
  void FlashScreen(uint32_t ms) override;
  // While the menu camera is locked the garage camera movie keeps its speed and scripts play no
  // woosh sound.
  bool IsMenuCameraLocked() const override { return menuCameraLocked_; }
  void SetMenuCameraLocked(bool locked) { menuCameraLocked_ = locked; }
  // The white flash's alpha (0 when it does not run).
  float GetFlashAlpha() const;

  bool IsGaragePaused() const { return garagePaused_; }
  bool IsGarageMoviePlaying() const { return garageMoviePlaying_; }
  bool IsMusicStarted() const { return musicStarted_; }
  unsigned GetLoadStep() const { return loadStep_; }
  orlet::Movie* GetGarageMovie() const { return garageMovie_; }

 private:
  // The menu movie and the flash over it.
  void DrawMenu();
  void StartMenu();
  void ApplyGaragePause();

  std::unique_ptr<FlashMenu> menu_;
  orlet::Movie* garageMovie_ = nullptr;
  bool started_ = false;
  bool loaded_ = false;
  unsigned loadStep_ = 0;
  bool garagePaused_ = false;
  bool garageMoviePlaying_ = true;
  bool listening_ = false;
  uint32_t flashMs_ = 0;
  uint32_t flashElapsedMs_ = 0;
  bool musicStarted_ = false;
  bool menuCameraLocked_ = false;
  bool uiFullScreen_ = false;
};

}  // namespace kovo::states
