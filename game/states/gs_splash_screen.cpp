/*
 * Opens the splash movie over several LoadStep calls, then draws it and passes it input and
 * commands. The last step enters the state itself, and a requested continue makes UpdateState push
 * the main menu state on top. Each use of the movie allows for it being null.
 */
#include "game/states/gs_splash_screen.h"

#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/states/menu_services.h"
#include "game/states/menu_state_common.h"
#include "game/ui/flash_menu.h"

namespace kovo::states {
namespace {

GS_SplashScreen* g_splash = nullptr;

}  // namespace

GS_SplashScreen::GS_SplashScreen() { g_splash = this; }

GS_SplashScreen::~GS_SplashScreen() {
  // A later instance may have taken the pointer over and must not lose it here.
  if (g_splash == this) g_splash = nullptr;
}

GS_SplashScreen* GS_SplashScreen::Get() { return g_splash; }

void GS_SplashScreen::LoadStep() {
  switch (loadStep_) {
    case 0:
      break;
    case 1:
      splash_ = OpenMenuMovie("MainSplash.swf");
      break;
    case 2:
    case 3:
      if (splash_ != nullptr) splash_->Update(1);
      break;
    // The fifth call lands here with loadStep_ at 4, where the counter stays. PushOverTop enters
    // only states already loaded, so this one enters itself.
    default:
      Enter();
      loaded_ = true;
      return;
  }
  ++loadStep_;
}

void GS_SplashScreen::Enter() {
  kovo::log::Print("splash screen: entered with %s", splash_ != nullptr ? splash_->GetMovieName().c_str() : "no movie");
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, 0, 0);
  PrepareStateInput(0, 0);
  if (showWelcomeScreen_) {
    MenuServices::Get().ShowWelcomeScreen();
    showWelcomeScreen_ = false;
  }
}

void GS_SplashScreen::UpdateState() {
  if (!continueRequested_) return;
  // Cleared before the push, so a failed one waits for a new request.
  continueRequested_ = false;
  PushOverTop(Game::GetHooks().CreateMainMenuState(), GetName(), &mainMenuFailureLogged_);
}

void GS_SplashScreen::Draw() {
  if (splash_ != nullptr) splash_->Render();
}

bool GS_SplashScreen::OnInput(const InputActionEvent& event) { return splash_ != nullptr && splash_->Input(event) != 0; }

void GS_SplashScreen::OnCommand(const char* command) { CallMenuRoot(splash_.get(), "GoToSection", command != nullptr ? command : ""); }

}  // namespace kovo::states
