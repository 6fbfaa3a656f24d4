/*
 * Forwards what the menu-side states ask for to the game's managers, through one replaceable
 * MenuServices pointer. Most managers are fetched at the moment of the call and may be null, in
 * which case the call does nothing or returns a neutral answer such as false, -1 or an empty name.
 * States can therefore use the services without checking which parts of the game exist. The only
 * state kept between calls is the engine group's name.
 */
#include "game/states/menu_services.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ext/sound_mgr.h"
#include "game/cars/car_sound_set.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/game_online_manager.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/as_value.h"
#include "game/race/global_sound_params.h"
#include "game/tracking/game_tracking_manager.h"
#include "promo/bridge_ads.h"

namespace kovo::states {
namespace {

RunningMenuServices g_running;
// Starts at the running game's object, and Set puts that back on null, so Get can dereference it
// unchecked.
MenuServices* g_services = &g_running;

const kovo::math::Vec3 kOrigin{0.0f, 0.0f, 0.0f};

}  // namespace

MenuServices& MenuServices::Get() { return *g_services; }
// The pointer is not owned: an installed object has to outlive its use here, or be replaced before
// it is destroyed.
void MenuServices::Set(MenuServices* services) { g_services = services != nullptr ? services : &g_running; }

void RunningMenuServices::NotifyMenuReady() {
  // Only a game whose online side was made hears of it; the notice must not make one.
  if (online::GameOnlineManager* online = online::GameOnlineManager::Find()) online->NotifyMenuReady();
}

void RunningMenuServices::TrackLoadingTime(int32_t id, bool start) {
  tracking::GameTrackingManager::GetInstance().TrackLoadingTime(id, start);
}

bool RunningMenuServices::IsGroupPlaying(const char* group) {
  SoundMgr* sounds = SoundMgr::GetInstance();
  // Without a sound manager the answer is false, so GS_Pause neither fades the group out on entry
  // nor fades it in on exit.
  return sounds != nullptr && sounds->IsGroupPlaying(String(group));
}

void RunningMenuServices::FadeOutGroup(const char* group, uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->FadeOutGroup(String(group), fadeMs);
}

void RunningMenuServices::FadeInGroup(const char* group, uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->FadeInGroup(String(group), fadeMs);
}

void RunningMenuServices::PauseGroup(const char* group, uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->PauseGroup(String(group), fadeMs);
}

void RunningMenuServices::StopGroup(const char* group, uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->StopGroup(String(group), fadeMs);
}

const char* RunningMenuServices::GetEngineGroup() {
  // The group the cars attach their engines to, which is the key itself when the level names none.
  engineGroup_ = kovo::cars::CarSoundPlayer::GetEngineGroupName();
  // The cars' own name wins; the sound parameters are asked only when it is null or empty.
  if (engineGroup_.IsNull() || engineGroup_.IsEmpty()) {
    const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
    if (params != nullptr) engineGroup_ = params->GetSoundGroups()[GlobalSoundParams::kMainEngineGroup];
  }
  // The pointer refers to the member's text, not to a local's, so it stays usable after the
  // return. The next call reassigns the member, so use the pointer before then.
  return engineGroup_.c_str() != nullptr ? engineGroup_.c_str() : "";
}

int32_t RunningMenuServices::PlayLoopedSound(const char* event) {
  SoundMgr* sounds = SoundMgr::GetInstance();
  if (sounds == nullptr) return -1;
  // The id is returned as the sound manager gave it, even when no sound is listed under it; only a
  // listed sound gets the loop flag.
  const int32_t id = sounds->PlaySound(String(event), kOrigin, 0);
  if (sounds->IsListed(id)) sounds->SetSoundLoop(id, true);
  return id;
}

void RunningMenuServices::PrepareMissionRuns() {
  QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr) return;
  quests->AssignDailyRunCars();
  quests->AssignRestrictionRunCars();
}

void RunningMenuServices::ShowWelcomeScreen() {
  // The tracking reports the visit once the page is on screen.
  tracking::GameTrackingManager::GetInstance().ArmWelcomeScreen();
  // Shown after the arming, so a page that appears at once already finds the tracking armed.
  promo::ShowSplashScreen();
}

void RunningMenuServices::CallTutorialMovie(const char* function, bool value) {
  TutorialManager* tutorials = TutorialManager::Get();
  FlashMenu* menu = tutorials != nullptr ? tutorials->GetMenu() : nullptr;
  // The movie can exist before it has a controller, and the root is reached only through the
  // controller.
  if (menu == nullptr || menu->GetController() == nullptr) return;
  const flinta::ASValue argument(value);
  menu->GetController()->getRoot().invokeMethod(function, &argument, 1);
}

bool RunningMenuServices::IsTutorialDialogOpen() {
  const TutorialManager* tutorials = TutorialManager::Get();
  return tutorials != nullptr && tutorials->IsOverlayVisible();
}

uint32_t StepTimeMs() {
  Application* application = GetApplication();
  // The step is in microseconds and the division drops the remainder: 16667 gives 16, and anything
  // under 1000 gives 0.
  return application != nullptr ? application->GetStepTime().value / 1000u : 0u;
}

}  // namespace kovo::states
