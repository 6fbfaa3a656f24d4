#pragma once

// The race HUD: the game's only way to talk to the HUD movie "MainHUD.swf". It owns the movie's
// host, draws it over the 3D frame, forwards input to it and turns game events into calls of
// named functions of the movie's root with typed arguments (each argument released after the
// call). On low-end devices it also draws the pulsing scan-line overlay of the police danger in
// getaway missions. One instance lives for the whole game (MainHud::Get).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ext/transitions.h"
#include "engine/video/painter.h"
#include "game/ui/flash_menu.h"

namespace flinta {
class ASObject;
}
namespace kovo::video {
class Material;
}

// The mission as the HUD reads it.
struct HudMission {
  std::string id;
  bool hasObjectives = false;
  int32_t firstObjectiveType = 0;
  float qteLoseDistance = 0.0f;  // the first objective's "policeDistanceQTELose"
};

// What the HUD asks of the game around it; the game installs one (the race services' own).
class HudServices {
 public:
  virtual ~HudServices() = default;
  // The game's low-end or low-end post-effects flag.
  virtual bool IsLowEnd() = 0;
  virtual float GetFrameTimeMs() = 0;
  // The debug option "DisableHUD".
  virtual bool IsHudDisabled() = 0;
  virtual bool HasText(const char* id) = 0;
  // The localised text; a missing id gives "!" and the id.
  virtual std::string GetText(const char* id) = 0;
  // The current mission, null when none.
  virtual const HudMission* GetCurrentMission() = 0;
  // The native mission object of the current mission for the movie's player, initialised as an
  // instance of the movie's AS3 class "Mission" of "QF.Game"; null (nothing sent) when there is
  // no mission or no such class. The caller takes one reference.
  virtual flinta::ASObject* MakeMissionObject(flinta::Vistelle* movie) = 0;
  // InputMap::Reset and the map's lock flag cleared.
  virtual void ResetInputMap() = 0;
  // The speedometer passed one of its speed marks going up (the speed achievements).
  virtual void OnSpeedEvent(float kmh) = 0;
  // The tutorial manager's mini pause pop-up.
  virtual void ShowMiniPausePopUp() = 0;
  // The score keeper's combo timer.
  virtual float GetComboTimeFraction() = 0;
  virtual bool IsComboTimerPaused() = 0;
  // The painter of the HUD overlay and the screen size; null: no overlay.
  virtual kovo::video::Painter* GetOverlayPainter() = 0;
  virtual int32_t GetScreenWidth() = 0;
  virtual int32_t GetScreenHeight() = 0;
  // The overlay's material (technique "_default2d.xml", "fx_scanlines.tga", blending 6, 6, 7, 7, 0,
  // no depth test), built once; false when it cannot be built.
  virtual bool BuildDangerMaterial(kovo::video::Material* material) = 0;
};

class MainHud {
 public:
  static constexpr const char* kMovieName = "MainHUD.swf";
  static constexpr const char* kTutorialMission = "quest_T0TU01";
  static constexpr int32_t kObjectiveGetaway = 10;

  // Loads the movie at moviePath (the menu folder's "MainHUD.swf"), advances it four times and
  // tells it the screen's size, by which it lays itself out.
  // services is not owned and outlives the HUD.
  MainHud(const std::string& moviePath, HudServices& services);
  virtual ~MainHud();
  MainHud(const MainHud&) = delete;
  MainHud& operator=(const MainHud&) = delete;

  // The game's HUD, null when none lives.
  static MainHud* Get();

  void Render();
  // Whether the movie took the touch event (its cursors follow the touches first).
  bool HandleInput(const InputActionEvent& event);
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  FlashMenu& GetMovie() { return movie_; }

  // A root function of the movie; false when there is no movie or it lacks the function. The
  // arguments are released after the call.
  bool Call(const char* function);
  bool Call(const char* function, double number);
  bool Call(const char* function, bool flag);
  bool Call(const char* function, const char* text);
  bool Call(const char* function, flinta::ASValue* arguments, int count);
  // A named HUD message without arguments (pause, resume and the like from the game).
  bool SendMessage(const char* message) { return Call(message); }

  void ShowPause() { Call("ShowPause"); }
  void StartPreRaceCutScene() { Call("preRaceCutScene", true); }
  void EndPreRaceCutScene() { Call("preRaceCutScene", false); }
  void OnResume();
  void OnSuspend();
  void OnSuccessMission();
  void OnFailedMission();
  void OnFinishEndless();
  void OnEndTimeTournament(const char* continueItem, int32_t itemPrice, float timeIncrease, int32_t continuesUsed,
                           int32_t continuesAllowed);
  void OnStartOutroTrails() { Call("onStartOutroTrails"); }
  void UpdateOutroTrails(float value) { Call("updateOutroTrails", static_cast<double>(value)); }
  void AddCoins(int32_t n) { Call("AddCoins", static_cast<double>(n)); }
  void AddCash(int32_t n) { Call("AddCash", static_cast<double>(n)); }
  void DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, int32_t score, float multiplier, bool flag,
                    int32_t reason);
  void DisplayMessage(const char* category, int32_t count, const char* text, const char* amount, const char* extra,
                      int32_t number, int32_t rating);
  void DisplayStuntPerformance(const char* kind, const char* text);
  void ShowStuntPerfect();
  void ShowStuntEarly();
  void ShowStuntLate();
  void UpdateTimeCombo(uint32_t dtMs);
  void UpdateCarsMapPositions(uint32_t dtMs);
  void StartMiniGame(float value) { Call("StartMiniGame", static_cast<double>(value)); }
  void UpdateMiniGame(float value) { Call("UpdateMiniGame", static_cast<double>(value)); }
  void HideMinigame(bool flag) { Call("HideMinigame", flag); }
  void SetInvincibilityVisible(int32_t flag) { Call(flag == 1 ? "ShowInvencibility" : "HideInvencibility"); }
  void SetRemainingInvincibilityTime(float value) { Call("SetRemainingInvincibilityTime", static_cast<double>(value)); }
  void ShowMiniPausePopUp();
  // The player's car leaves the ground (true) or comes back down (false).
  void OnJump(bool start) { Call("OnJump", start); }

  // The speedometer: the speed shown to the player (km/h). Passing one of the marks 230, 260, 300
  // and 350 going up raises a speed event.
  static constexpr float kSpeedMarks[] = {230.0f, 260.0f, 300.0f, 350.0f};
  void ShowSpeed(float kmh);
  float GetShownSpeed() const { return shownSpeed_; }
  // The gameplay state's screen flash (a beaten speed trap): its remaining milliseconds count
  // down with the frame steps of UpdateTimeCombo.
  void StartFlash(uint32_t durationMs) { flashRemainingMs_ = durationMs; }
  uint32_t GetFlashRemainingMs() const { return flashRemainingMs_; }

  // The boss duel's calls.
  void StartQTE(const char* kind) { Call("StartQTE", kind); }
  void UpdateProgress(int32_t value) { Call("UpdateProgress", static_cast<double>(value)); }
  void StartFinishAnimation(const char* kind, const char* text);

  // The intro mini-map the level scripts drive: it shows the scripted danger (below) in place of
  // the police chase's value, eased towards 0.99 when it comes on; its end hands the level to the
  // chase. Each logs, as the scripts' staging of the intro is read from the log.
  void IntroMinimapInit();
  void IntroMinimapStart(bool flag, int32_t durationMs);
  void IntroMinimapEnd();

  // The scripted danger the intro mini-map shows.
  void StartScriptedDanger();
  void SetScriptedDanger(bool flag, int32_t durationMs);
  void StopScriptedDanger();
  bool IsScriptedDanger() const { return scriptedDanger_; }
  const kovo::SmoothedFloat& GetDangerLevel() const { return dangerLevel_; }

  // The combo texts DisplayCombo sends: global, aerial, ability, destruction.
  std::array<std::string, 4> ChooseComboTexts(int32_t aerial, int32_t ability, int32_t destruction);

  // The overlay's two quads at accumulated time ms on a width × height screen, vertices top-left,
  // top-right, bottom-right, bottom-left.
  static std::array<kovo::video::PainterVertex, 8> DangerQuads(float timeMs, float width, float height);
  // The overlay's time accumulator (it advances only while the overlay is drawn).
  static float GetDangerTimeMs();
  static void ResetDangerTime();

 private:
  void RenderDanger(float dtMs);
  bool CallWithMission(const char* function, bool resetInput);
  std::string ChooseText(const char* format, int32_t count, int32_t lowest);

  HudServices& services_;
  bool visible_ = true;
  std::unique_ptr<kovo::video::Material> dangerMaterial_;
  bool dangerMaterialTried_ = false;
  FlashMenu movie_;
  bool scriptedDanger_ = false;
  kovo::SmoothedFloat dangerLevel_;
  float shownSpeed_ = 0.0f;
  uint32_t flashRemainingMs_ = 0;
};
