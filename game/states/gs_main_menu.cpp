/*
 * Runs the garage main menu: it loads the menu's Flash movie in small steps, then updates the
 * garage and its level and draws the menu over them. LoadStep drives the start, first through
 * LoadUiStep until the movie is ready, then once through StartMenu and Enter. Enter and Exit tie
 * the camera listener and the texture quality to the time the menu is entered. UpdateState
 * advances the garage, the camera movie and the white flash, which Draw then shows. Input goes to
 * the movie first and to the garage only when the movie does not take it.
 */
#include "game/states/gs_main_menu.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/camera.h"
#include "engine/video/driver.h"
#include "engine/video/painter.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/game_level.h"
#include "game/missions/tutorial_manager.h"
#include "game/race/global_params.h"
#include "game/states/menu_services.h"
#include "game/states/menu_state_common.h"
#include "game/ui/flash_menu.h"
#include "libs/orlet/database.h"
#include "libs/orlet/movie.h"

namespace kovo::states {
namespace {

// The menu constructed last. The destructor clears it only while it still names the dying object,
// so an older menu that goes after a newer one was made leaves the newer one registered.
GS_MainMenu* g_mainMenu = nullptr;
// The online layer hears that the menu is ready once per run.
bool g_menuReadyNotified = false;

constexpr const char* kMenuMovie = "Main.swf";
constexpr const char* kMenuCamera = "CameraGarageDirect";
constexpr const char* kGarageCameraMovie = "CameraGarageMovie";

// Null without a level, without a focused car, or when the focused car is of another type.
kovo::cars::CarVisualEntity* FocusedCar() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? dynamic_cast<kovo::cars::CarVisualEntity*>(level->GetFocusedCar()) : nullptr;
}

// Turns the used touch slots into the garage's form. An event without touches gives an empty list,
// which OnInput still passes to the garage.
std::vector<kovo::cars::GarageTouch> GarageTouches(const InputActionEvent& event) {
  std::vector<kovo::cars::GarageTouch> touches;
  if (event.touches == nullptr) return touches;
  for (const TouchSlot& slot : event.touches->slots) {
    if (slot.id == -1 || slot.state == kTouchNone) continue;
    kovo::cars::GarageTouch touch;
    touch.id = slot.id;
    touch.phase = slot.state;
    touch.startX = slot.startX, touch.startY = slot.startY;
    touch.x = slot.curX, touch.y = slot.curY;
    touch.durationMs = slot.holdMs;
    touches.push_back(touch);
  }
  return touches;
}

}  // namespace

GS_MainMenu::GS_MainMenu() {
  g_mainMenu = this;
  LuaApiLinks::Get().mainMenu = this;
}

GS_MainMenu::~GS_MainMenu() {
  // The movie goes first, while this object is still reachable through Get and the Lua link.
  menu_.reset();
  // The menus end: the garage lets its shown and cached cars go.
  if (kovo::cars::Garage* garage = kovo::cars::Garage::Get()) garage->ClearDisplay();
  // Covers a state destroyed without Exit: the camera manager would otherwise keep a pointer to a
  // dead listener.
  if (listening_) {
    if (kovo::CameraManager* cameras = kovo::CameraManager::GetInstance()) cameras->GetListeners().Remove(this);
  }
  MenuServices::Get().TrackLoadingTime(kLoadingTimerId, true);
  if (g_mainMenu == this) g_mainMenu = nullptr;
  if (LuaApiLinks::Get().mainMenu == this) LuaApiLinks::Get().mainMenu = nullptr;
}

GS_MainMenu* GS_MainMenu::Get() { return g_mainMenu; }

// One call does one step: the first opens the movie, each later one updates it by 1. With a
// kLastUiStep of 3, call one opens, calls two to four update, and call four also sets loaded_.
void GS_MainMenu::LoadUiStep() {
  if (loaded_) return;
  if (loadStep_ == 0) {
    menu_ = OpenMenuMovie(kMenuMovie);
  } else {
    menu_->Update(1);
    if (loadStep_ >= static_cast<unsigned>(kLastUiStep)) {
      loaded_ = true;
      return;
    }
  }
  ++loadStep_;
}

// The call that sets loaded_ does nothing more; the next one finishes the start. started_ is not
// tested here, so the caller must stop once it is set, or the menu would start again.
void GS_MainMenu::LoadStep() {
  if (!loaded_) {
    LoadUiStep();
    return;
  }
  Game* game = Game::Get();
  if (kovo::scene::Camera* shadow = game != nullptr ? game->GetShadowCamera() : nullptr) {
    const GlobalParams* params = GlobalParams::GetInstance();
    const float zoom = params != nullptr ? params->GetZoomParams().duringMenu : 0.0f;
    // The near plane is the lower bound of the size: without global parameters zoom is 0 and the
    // near plane alone decides.
    shadow->SetOrthoSize(std::max(shadow->GetNearPlane(), zoom));
  }
  CallMenuRoot(menu_.get(), "EndLoading", nullptr);
  if (!g_menuReadyNotified) {
    g_menuReadyNotified = true;
    MenuServices::Get().NotifyMenuReady();
  }
  // Set before Enter, which shows the loading screen while started_ is false and would bring back
  // the one StartMenu has just hidden.
  started_ = true;
  StartMenu();
  Enter();
  // The menu's camera takes its place before the first frame draws the garage through it.
  if (GameLevel* level = GameLevel::GetCurrent()) level->UpdateCameras(0);
}

void GS_MainMenu::StartMenu() {
  MenuServices& services = MenuServices::Get();
  GameLevel* level = GameLevel::GetCurrent();
  orlet::Database* database = orlet::Database::GetInstance();
  auto* camera = database != nullptr
                     ? dynamic_cast<CameraEntity*>(database->FindEntityByName(kovo::String(kMenuCamera)))
                     : nullptr;
  // Without the camera entity the far plane and the director's slot stay as they were, and the
  // menu starts all the same.
  if (camera != nullptr) {
    if (level != nullptr && level->GetCamera() != nullptr) level->GetCamera()->SetFarPlane(kMenuFarPlane);
    if (CameraDirector* director = CameraDirector::GetCurrent()) {
      director->SetSlotCamera(kMenuCameraSlot, camera->GetController(), 0);
      director->SetSlotActive(kMenuCameraSlot, true, 0);
    }
  }
  Game* game = Game::Get();
  // The menu's music does not play over the user's own. A negative result leaves musicStarted_
  // false, so another call of StartMenu tries again.
  if (!musicStarted_ && (game == nullptr || !game->IsUserMusicPlaying())) {
    musicStarted_ = services.PlayLoopedSound(kMenuMusic) >= 0;
  }
  if (game != nullptr) game->StartSlowMotion(1.0f, 0, 0);
  PrepareStateInput(0, 0);
  // Read once up front, because the flag is cleared further down and the steps between must agree
  // on the same answer.
  const bool firstEntry = FirstMainMenuEntry();
  services.CallTutorialMovie("ShowRateThisGame", !firstEntry);
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnMainMenuReady(!firstEntry);
  if (firstEntry) {
    SetGaragePaused(true);
    services.PrepareMissionRuns();
  }
  // From here on ShouldOpenSplash returns false.
  FirstMainMenuEntry() = false;
  FlashUIBridge::Get().HideLoadingScreen();
  kovo::log::Info("main menu: started (%s entry) with %s", firstEntry ? "first" : "a later",
                   menu_ != nullptr && menu_->HasMovie() ? menu_->GetMovieName().c_str() : "no movie");
}

void GS_MainMenu::Enter() {
  Game* game = Game::Get();
  if (game != nullptr) {
    if (InputMap* input = game->GetInputMap()) input->Reset();
  }
  FlashUIBridge& bridge = FlashUIBridge::Get();
  if (!started_ && !bridge.IsLoadingScreenShown()) bridge.ShowLoadingScreen();
  if (kovo::CameraManager* cameras = kovo::CameraManager::GetInstance()) {
    // Enter can run again without an Exit between, since LoadStep calls it too; removing first
    // keeps a single registration.
    if (listening_) cameras->GetListeners().Remove(this);
    cameras->GetListeners().Add(this);
    listening_ = true;
  }
  orlet::Database* database = orlet::Database::GetInstance();
  garageMovie_ = database != nullptr ? database->FindMovieByName(kovo::String(kGarageCameraMovie)) : nullptr;
  // The repeat is left to UpdateState, which rewinds the movie once its clock is marked finished.
  if (garageMovie_ != nullptr) garageMovie_->GetClock().loop = 0;
  kovo::video::TextureLoader::GetInstance().SetFullQuality(true);
  if (!PendingMenuSection().empty()) {
    // Copied and cleared before the command runs, so a section requested during the command is
    // kept for the next Enter.
    const std::string section = PendingMenuSection();
    PendingMenuSection().clear();
    OnCommand(section.c_str());
  }
  ApplyGaragePause();
}

// The camera movie and the focused car's idle sound follow the garage's pause; without a level, a
// car or the movie nothing is touched.
void GS_MainMenu::ApplyGaragePause() {
  if (GameLevel::GetCurrent() == nullptr) return;
  if (garageMovie_ != nullptr) garageMovie_->GetClock().speed = garagePaused_ ? 0 : orlet::MovieClock::kOne;
  // Reached from Enter even when the camera movie was not found, so the car's sound follows the
  // pause without it.
  if (kovo::cars::CarVisualEntity* car = FocusedCar()) {
    if (garagePaused_) {
      car->StopAmbiance();
    } else {
      car->PlayCarSound(kCarIdleSound);
    }
  }
}

void GS_MainMenu::Exit() {
  if (listening_) {
    if (kovo::CameraManager* cameras = kovo::CameraManager::GetInstance()) cameras->GetListeners().Remove(this);
    listening_ = false;
  }
  kovo::video::TextureLoader::GetInstance().SetFullQuality(false);
}

void GS_MainMenu::UpdateState() {
  const uint32_t dt = StepTimeMs();
  if (kovo::cars::Garage* garage = kovo::cars::Garage::Get()) garage->Update(static_cast<int32_t>(dt));
  // Rewound ahead of the level's updates, so that they do not run on a finished movie.
  if (garageMovie_ != nullptr && garageMovie_->GetClock().finished != 0) RewindMovieClock(*garageMovie_);
  if (kovo::video::Driver* driver = kovo::video::GetCurrentDriver()) driver->AdvanceTime(dt);
  if (GameLevel* level = GameLevel::GetCurrent()) {
    level->UpdateDatabase(dt);
    level->UpdateCameras(dt);
    level->UpdateEntities();
  }
  // A flash of 200 ms with steps of 50 ms has an alpha of 0.75, 0.5 and 0.25 after the first
  // three; the fourth resets both counters and ends it. The clamp keeps a long step from taking
  // the alpha below 0.
  if (flashMs_ != 0) {
    flashElapsedMs_ = std::min(flashMs_, flashElapsedMs_ + dt);
    if (flashElapsedMs_ >= flashMs_) flashMs_ = flashElapsedMs_ = 0;
  }
}

float GS_MainMenu::GetFlashAlpha() const {
  // A length of 0 means no flash, and also keeps the division below from dividing by zero.
  if (flashMs_ == 0) return 0.0f;
  return 1.0f - static_cast<float>(flashElapsedMs_) / static_cast<float>(flashMs_);
}

void GS_MainMenu::Draw() {
  // The garage is drawn behind the menu even while paused (its camera movie and car sound stop):
  // the first entry pauses it and nothing may resume it, and the menu would stand on black.
  if (GameLevel* level = GameLevel::GetCurrent()) level->Render();
  // A still frame is not drawn again: from the frame's start the driver records, and shows the
  // last frame's image when every call and everything it reads is the same. The mark after the
  // garage keeps its image too, so that a garage that did not change under a menu that did is
  // shown again and only the menu drawn over it.
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  if (driver != nullptr) driver->MarkReusableDraws();
  DrawMenu();
  if (driver != nullptr) {
    driver->EndReusableDraws();
    driver->RequestReusableDraws();
  }
}

void GS_MainMenu::DrawMenu() {
  if (menu_ != nullptr) menu_->Render();
  const float alpha = GetFlashAlpha();
  if (alpha <= 0.0f) return;
  Game* game = Game::Get();
  kovo::video::Painter* painter = game != nullptr ? game->GetPrimitivePainter() : nullptr;
  if (painter == nullptr) return;
  // Flushed before and after, so that the quad lies over what was queued earlier and is out before
  // Draw ends the reusable draws.
  painter->Flush();
  // The alpha becomes the top byte over white: 0.5 gives 127, so the colour is 0x7fffffff.
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  painter->DrawFullScreenQuad((a << 24) | 0x00ffffffu);
  painter->Flush();
}

void GS_MainMenu::OnCommand(const char* command) { CallMenuRoot(menu_.get(), "GoToSection", command != nullptr ? command : ""); }

bool GS_MainMenu::OnInput(const InputActionEvent& event) {
  if (menu_ != nullptr && menu_->Input(event) != 0) return true;
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  return garage != nullptr && garage->OnInput(GarageTouches(event));
}

bool GS_MainMenu::ShouldOpenSplash() { return FirstMainMenuEntry() && !MenuServices::Get().IsTutorialDialogOpen(); }

// Null counts as empty and so cancels a section still waiting.
void GS_MainMenu::SetGotoSectionOnNextEnter(const char* section) { PendingMenuSection() = section != nullptr ? section : ""; }

void GS_MainMenu::SetGarageMoviePlaying(bool playing) {
  // The wish is recorded even while the garage is paused or the menu camera locked; the clock is
  // then left alone.
  garageMoviePlaying_ = playing;
  if (garagePaused_ || menuCameraLocked_ || garageMovie_ == nullptr) return;
  garageMovie_->GetClock().speed = playing ? orlet::MovieClock::kOne : 0;
}

void GS_MainMenu::SetGarageMovieKey(int32_t key) {
  if (garageMovie_ == nullptr) return;
  // The rewind has to come first, or it would discard the frame set after it.
  RewindMovieClock(*garageMovie_);
  garageMovie_->GetClock().SetFrame(key);
}

void GS_MainMenu::SetGaragePaused(bool paused) {
  // A repeated call with the same value must not start the idle sound again.
  if (paused == garagePaused_) return;
  garagePaused_ = paused;
  // Without the movie only the flag changes here; the next Enter applies it.
  if (garageMovie_ == nullptr) return;
  ApplyGaragePause();
}

void GS_MainMenu::FlashScreen(uint32_t ms) {
  // A length of 0 leaves a running flash alone; any other restarts it at full white.
  if (ms == 0) return;
  flashMs_ = ms;
  flashElapsedMs_ = 0;
}

}  // namespace kovo::states
