#include "game/running/race_game_hooks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ext/data_paths.h"
#include "game/app/camel_case_id.h"
#include "game/app/game.h"
#include "game/app/pattern_match.h"
#include "game/bindings/game_bindings.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage.h"
#include "game/cars/player_input.h"
#include "game/level/camera_rig.h"
#include "game/level/game_level.h"
#include "game/level/racer_entity.h"
#include "game/missions/mission_ui_links.h"
#include "game/online/bindings/game_clan_listener.h"
#include "game/online/clan_manager.h"
#include "game/online/game_conflict_world.h"
#include "game/online/online_game_config.h"
#include "game/online/online_settings.h"
#include "game/profile/friend_profiles.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"
#include "game/race/quest_link.h"
#include "game/race/race_entity_keys.h"
#include "game/race/race_session.h"
#include "game/running/data_store_catalogue.h"
#include "game/running/running_clan_world.h"
#include "game/running/starter_car_links.h"
#include "libs/oi/offline_store.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/ui/flash_host.h"
#include "game/ui/flash_player.h"
#include "game/ui/flash_render_handler.h"
#include "game/ui/ui_links.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "social_framework/framework.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace {

// The golden car parts of a tier are capped by the level's global parameters; without them, by
// nothing.
int32_t GoldenCarPartCap(int32_t tier) {
  const GlobalParams* params = GlobalParams::GetInstance();
  if (params == nullptr || tier < 1 || tier > 5) return INT32_MAX;
  const uint32_t cap = params->GetPickupParams().goldenCarPartsTiers[static_cast<size_t>(tier - 1)];
  return static_cast<int32_t>(std::min<uint32_t>(cap, INT32_MAX));
}

}  // namespace

std::string CarInUseName() {
  if (RaceSession* session = RaceSession::GetCurrent()) {
    const kovo::cars::CarEntity* car = session->GetRaceManager().GetPlayerCar();
    if (car != nullptr && car->GetCarDef() != nullptr) return car->GetCarDef()->GetName().ToStdString();
  }
  if (const kovo::cars::Garage* garage = kovo::cars::Garage::Get()) {
    const kovo::String& requested = garage->GetRequestedCarName();
    if (!requested.IsEmpty()) return requested.ToStdString();
    if (const kovo::cars::CarDefEntity* shown = garage->GetSelectedCarDef()) return shown->GetName().ToStdString();
  }
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCurrentCarName() : std::string();
}

std::unique_ptr<GameDebugSettingsHooks> RaceGameHooks::CreateDebugSettingsHooks() {
  return kovo::cars::MakeCarDebugSettingsHooks();
}

bool RaceGameHooks::StartFlashPlayer(const FlashPlayerStart& start) {
  if (flinta::movieOpener() == nullptr) movieOpener_ = std::make_unique<HudMovieOpener>();
  return kovo::ui::StartGameFlashPlayer(start, KOVO_PROJECT_DATA_DIR);
}

void RaceGameHooks::StopFlashPlayer() {
  kovo::ui::StopFlashPlayer();
  movieOpener_.reset();
}

void RaceGameHooks::UpdateFlashGlyphTextures() {
  if (kovo::ui::FlashRenderHandler* handler = kovo::ui::GetFlashRenderHandler()) handler->UpdateGlyphTextures();
}

int RaceGameHooks::WarmUpFlashBatches() {
  kovo::ui::FlashRenderHandler* handler = kovo::ui::GetFlashRenderHandler();
  return handler != nullptr ? handler->WarmUpBatches() : 0;
}

std::unique_ptr<GameRaceServices> RaceGameHooks::CreateRaceServices() {
  std::unique_ptr<GameRaceServices> services = MakeRaceServices();
  if (quests_ == nullptr) {
    CreatePlayerProfile();
    // Until the online services deliver one, the missions play the configuration built into
    // the game data.
    if (!OnlineGameConfig::GetInstance().IsLoaded() && OnlineGameConfig::GetInstance().LoadFastCache()) {
      kovo::host::LogDebug("missions: the game configuration comes from %s", OnlineGameConfig::kFastCacheName);
    }
    // Offline for the whole run, the store's catalogue comes from the game data too.
    if (kovo::online::GetOnlineSettings().locatorHost.empty() &&
        kovo::running::InitStoreFromGameData(oi::OfflineStore::Get(), kovo::DataPaths::Get())) {
      kovo::host::LogDebug("store: the catalogue comes from %s", kovo::running::kDataStoreCatalogueName);
    }
    questWorld_ = std::make_unique<RunningQuestWorld>(*profile_);
    quests_ = std::make_unique<QuestManager>(*questWorld_, *profile_);
  }
  return services;
}

void RaceGameHooks::CreatePlayerProfile() {
  if (profile_ != nullptr) return;
  profile_ = std::make_unique<kovo::profile::PlayerProfile>();
  // A race's start and end change the profile many times in a frame: one save a frame, written
  // off the game thread, keeps the frame on time.
  profile_->SetFrameSaves(true);
  profile_->SetLiveOpsLinks(&liveOps_);
  profile_->SetTournamentLinks(&tournaments_);
  profile_->SetOnlineCopy(&onlineCopy_);
  // An incompatible profile's alert offers the restart into the garage.
  profile_->SetAlertHook(&kovo::profile::ShowProfileAlert);
  InstallRestoreServices();
  profile_->GetInventory().SetGoldenCapSource(&GoldenCarPartCap);
  profile_->GetInventory().SetPerkSource(&OnlineGameConfig::GetCurrentCarPerkValue);
  OnlineGameConfig::SetCurrentCarSource(&CarInUseName);
  profile_->GetInventory().SetAchievements(&achievements_);
  inventoryEvents_.Install(*profile_);
  // The profile's records read the online game configuration ("levels", "tournamentBalancing",
  // the cars' delivery and upgrade times).
  profile_->SetConfigSource([] { return &OnlineGameConfig::GetRoot(); });
  // Decals bought by their camel-case id match the configured names.
  profile_->GetInventory().SetIdForm(&kovo::ToCamelCaseId);
  // A new plate text is drawn into the current level's plate texture.
  profile_->SetPlateChangeHook([] {
    if (GameLevel* level = GameLevel::GetCurrent()) level->RequestPlateRefresh();
  });
  // The gift command's starting car: the race's global parameters name its entity and its car;
  // the garage shows it from the main menu.
  kovo::running::InstallStarterCar(*profile_);
  // A bought paint becomes the visual of the car the garage shows, when it is one of its own.
  kovo::running::InstallPaintChoice(*profile_);
  // Nothing starts the social framework before the online layer: the local save alone.
  profile_->Load();
  // Once the online layer has loaded the main player's standard profile, the profile loads again
  // with it as the online copy.
  onlineCopyLoads_ = std::make_unique<kovo::profile::OnlineCopyLoads>(*profile_);
  profileLink_ = std::make_unique<ProfileRaceLink>(*profile_, &achievements_);
}

void RaceGameHooks::InstallRestoreServices() {
  restoreServices_.SetRestoredHook([] {
    if (QuestManager* quests = QuestManager::GetInstance()) quests->RequestReload();
  });
  profile_->SetRestoreServices(&restoreServices_);
}

void RaceGameHooks::BeginCurrentQuest() {
  if (quests_ != nullptr) quests_->BeginCurrentQuest();
}

void RaceGameHooks::CreateTutorials() {
  if (TutorialManager::Get() == nullptr) tutorials_ = std::make_unique<TutorialManager>(tutorialLinks_);
  sequences_ = std::make_unique<SequenceManager>();
  sequences_->Init();
}

void RaceGameHooks::UpdateManagers(uint32_t ms) {
  TutorialManager* tutorials = TutorialManager::Get();
  SequenceManager* sequences = SequenceManager::Get();
  if (sequences != nullptr && (tutorials == nullptr || !tutorials->IsPopUpShown())) {
    sequences->Update(static_cast<int32_t>(ms));
  }
  if (tutorials != nullptr) tutorials->Update(static_cast<int32_t>(ms));
}

bool RaceGameHooks::SequenceOnInput(const InputActionEvent& event) {
  TutorialManager* tutorials = TutorialManager::Get();
  return tutorials != nullptr && tutorials->OnInput(event) != 0;
}

auto RaceGameHooks::GetSequenceActivity() -> SequenceActivity {
  const TutorialManager* tutorials = TutorialManager::Get();
  const SequenceManager* sequences = SequenceManager::Get();
  SequenceActivity activity;
  activity.running = (sequences != nullptr && sequences->GetCount() > 0) ||
                     (tutorials != nullptr && tutorials->HasActiveTutorials());
  // A tutorial that fences the player's taps keeps the pause menu closed.
  activity.locksPauseMenu = tutorials != nullptr && tutorials->IsTapRestricted();
  activity.busy = tutorials != nullptr && tutorials->IsPopUpShown();
  return activity;
}

void RaceGameHooks::ShowMiniPausePopUp() {
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->ShowMiniPausePopUp();
}

bool RaceGameHooks::GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) {
  const GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return false;
  *subState = gameplay->GetSubState();
  *framesDrawn = gameplay->GetFramesDrawn();
  return true;
}

void RaceGameHooks::SetPackFolders(std::string source, std::string install) {
  packSource_ = std::move(source);
  packInstall_ = std::move(install);
}

void RaceGameHooks::CreateGarageScene() {
  garage_ = kovo::cars::CreateGarageScene(packSource_, packInstall_, GetEntityFactory(), &garageCars_, &garageHost_);
}

void RaceGameHooks::DestroyTutorials() {
  sequences_.reset();
  tutorials_.reset();
}

void RaceGameHooks::OnLanguageApplied(int language) {
  kovo::online::GameOnlineManager& online = kovo::online::GameOnlineManager::GetInstance();
  online.OnLanguageChanged(kovo::online::GameOnlineManager::ToOnlineLanguage(language));
  kovo::cars::RefreshContentPacks(language);
}

void RaceGameHooks::StartOnline() {
  kovo::online::GameOnlineManager& online = kovo::online::GameOnlineManager::GetInstance();
  if (networkHost_ != nullptr) online.SetReachabilitySource([host = networkHost_] { return host->IsNetworkReachable(); });
  online.SetNotificationHost(notificationHost_);
  // The running game as the clan records see it, kept for the process as the online side is.
  static kovo::online::RunningClanWorld clanWorld;
  online.SetClanWorld(&clanWorld);
  online.SetTutorialSource([] {
    const TutorialManager* tutorials = TutorialManager::Get();
    return tutorials != nullptr && tutorials->IsTutorialRunning();
  });
  // The account conflicts reach the profile, the main menu's movie and the quests' best scores.
  kovo::online::GameConflictResolverWorld& conflicts = online.GetGameConflictWorld();
  conflicts.SetProfileSource([this] { return profile_.get(); });
  conflicts.SetBestScorePoster([] {
    if (QuestManager* quests = QuestManager::GetInstance()) quests->PostBestScores();
  });
  // The menu host's root movie is the main menu's "Main.swf" wherever the main menu lies in the
  // stack (the pause menu may be over it); none before the menus load.
  online.SetRootMovieSource([]() -> flinta::Vistelle* {
    auto* menuState = dynamic_cast<FlashMenuState*>(GameStateStack::Get().Find(kStateMainMenu));
    FlashMenu* menu = menuState != nullptr ? menuState->GetFlashMenu() : nullptr;
    return menu != nullptr ? menu->GetController() : nullptr;
  });
  kovo::host::LogDebug("online: ShowBanned and the profile choice go to the main menu's root movie");
  // The restart into the garage forgets the current quest and replaces the states only where no
  // menu is inside its own update or input.
  kovo::online::GarageRestart& restart = *online.GetGarageRestart();
  restart.SetQuestClearer([] {
    QuestManager* quests = QuestManager::GetInstance();
    if (quests != nullptr && quests->HasCurrentQuest()) quests->ClearCurrentQuest();
  });
  restart.SetOutsideMenusRunner([](std::function<void()> work) { FlashMenu::RunAfterMenuWalk(std::move(work)); });
  online.SetRaceSubStateSource([] {
    const GameplayState* race = GameplayState::GetCurrent();
    return race != nullptr ? race->GetSubState() : -1;
  });
  if (Game* game = Game::Get()) kovo::online::ApplyConfigRecordKeySetting(game->GetSetting("config_record_key").c_str());
  online.Init("standard", kovo::platform::GetCachesPath(), "");
  // Only the main menu on top, with its movie, hears the clans and shows the gifts.
  const auto mainMenuMovie = []() -> flinta::Vistelle* {
    GameState* top = GameStateStack::Get().Top();
    if (top == nullptr || std::strcmp(top->GetName(), kStateMainMenu) != 0) return nullptr;
    auto* menuState = dynamic_cast<FlashMenuState*>(top);
    FlashMenu* menu = menuState != nullptr ? menuState->GetFlashMenu() : nullptr;
    return menu != nullptr ? menu->GetController() : nullptr;
  };
  kovo::online::GameOnlineManager::SetMainMenuMovieSource(mainMenuMovie);
  kovo::host::LogDebug("online: gifts show on the main menu's ShowGift");
  if (kovo::online::ClanManager* clans = online.GetClanManager()) {
    kovo::online_bindings::GameClanListener::Links links;
    links.mainMenuMovie = mainMenuMovie;
    clans->AddListener(new kovo::online_bindings::GameClanListener(links));
    kovo::host::LogDebug("online: clan events go to the main menu's CallBackClan");
  }
}

void RaceGameHooks::UpdateOnline(uint32_t ms) {
  // The social framework's loads and saves follow the host's reachability ("Not Connected"
  // while it is away, cleared again once it is back).
  if (networkHost_ != nullptr) socialframework::Framework::SetConnected(networkHost_->IsNetworkReachable());
  kovo::online::GameOnlineManager::GetInstance().Update(ms);
  if (onlineCopyLoads_ != nullptr) onlineCopyLoads_->Update();
}

void RaceGameHooks::SetRun(const kovo::running::Options& options) {
  runLibraries_ = options.libraries;
  runLevel_ = options.level;
  introMovie_ = options.introMovie;
  winAfterMs_ = options.winAfterMs;
  reloadAfterMs_ = options.reloadProbeMs;
  loading_.mission = options.mission;
}

void RaceGameHooks::SetRemoteLevelFirst(const std::string& libraries) {
  remoteLevelFirst_ = true;
  runLibraries_ = libraries;
}

GameStatePtr RaceGameHooks::CreateRemoteLevelLoaderState() {
  using Link = orlet::EditorLinkConstants;
  kovo::states::RemoteLevelPorts ports;
  if (const Game* game = Game::Get()) {
    ports.editor = game->GetPortSetting(Link::kPortSetting, ports.editor);
    ports.fileHost = game->GetPortSetting(Link::kFileHostPortSetting, ports.fileHost);
    ports.fetch = game->GetPortSetting(Link::kFileServicePortSetting, ports.fetch);
  }
  return std::make_shared<kovo::states::GS_LoadRemoteLevel>(ports);
}

GameStatePtr RaceGameHooks::CreateLoadingState(const char* library, const char* level, int nextState) {
  if (remoteLevelFirst_ && !runMade_) {
    runMade_ = true;
    return CreateRemoteLevelLoaderState();
  }
  if (!runLevel_.empty() && !runMade_) {
    runMade_ = true;
    return std::make_shared<kovo::states::GS_Loading>(&loading_, kovo::String(runLibraries_.c_str()),
                                                      kovo::String(runLevel_.c_str()),
                                                      kovo::states::GS_Loading::kNextGamePlay);
  }
  if (splashFirst_ && !runMade_ && nextState == kovo::states::GS_Loading::kNextMainMenu) {
    runMade_ = true;
    nextState = kovo::states::GS_Loading::kNextSplash;
  }
  return std::make_shared<kovo::states::GS_Loading>(&loading_, kovo::String(library), kovo::String(level), nextState);
}

GameStatePtr RaceGameHooks::CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) {
  return std::make_shared<kovo::states::GS_Loading>(&loading_, std::move(level), kovo::String(runLibraries_.c_str()),
                                                    nextState);
}

GameStatePtr RaceGameHooks::CreateGamePlayState() {
  // Every race keeps the intro switch on, however it was started: the level's race script names
  // its intro movie (PlayIntroMovie) as the race starts, or the command line's --intro-movie does;
  // the graded start comes with it.
  auto gameplay = std::make_shared<kovo::states::GS_GamePlay>(&gameplayServices_);
  if (!introMovie_.empty()) gameplay->PlayIntroMovie(kovo::String(introMovie_.c_str()));
  gameplay->SetStartQteWithIntro(true);
  gameplay->SetWinAfterPlayMs(winAfterMs_);
  gameplay_ = gameplay;
  // Each race's play is counted and reported on its own.
  playFrames_ = 0;
  playMs_ = 0;
  playTimeReported_ = false;
  return gameplay;
}

void RaceGameHooks::UpdateOverlays(uint32_t ms) {
  FlashMenu::UpdateAll(static_cast<int>(ms));
  ReportCarNumbers();
  ReportDriving();
  ReportPlayTime(ms);
  ReportMissionRunning();
  if (raceProbe_ != nullptr) UpdateRaceProbe();
  if (driveProbe_ != nullptr) UpdateDriveProbe();
  if (reloadAfterMs_ >= 0 && playMs_ >= reloadAfterMs_) ReloadLevel();
}

void RaceGameHooks::RenderOverlays() {
  GameStateStack& stack = GameStateStack::Get();
  // A main menu still loading shows its movie under the loading overlay only: without the overlay
  // it would stand on black for the frames before its garage is drawn behind it.
  if (stack.IsTop(kStateMainMenu) && !stack.Top()->IsLoaded() && FlashUIBridge::Get().IsLoadingScreenShown()) {
    auto* menu = dynamic_cast<FlashMenuState*>(stack.Top());
    if (FlashMenu* movie = menu != nullptr ? menu->GetFlashMenu() : nullptr) movie->Render();
  }
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->Render();
  LevelGameHooks::RenderOverlays();
}

void RaceGameHooks::ReportCarNumbers() {
  const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
  GameLevel* level = GameLevel::GetCurrent();
  auto* car = level != nullptr ? dynamic_cast<kovo::cars::CarEntity*>(level->GetFocusedCar()) : nullptr;
  if (carNumbersReported_ || gameplay == nullptr || car == nullptr || car->GetCarDef() == nullptr ||
      gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
    return;
  }
  carNumbersReported_ = true;
  const kovo::String& name = car->GetCarDef()->GetName();
  kovo::host::LogDebug("run: the statistics of car %s give a top speed of %.0f km/h; it drives at up to %.0f km/h",
                        name.c_str(), carNumbers_.ComputeCarStat(name, 0, 0, 3), car->GetMaxSpeed());
}

void RaceGameHooks::ReportDriving() {
  const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
  GameLevel* level = GameLevel::GetCurrent();
  RacerEntity* car = level != nullptr ? level->GetFocusedCar() : nullptr;
  if (drivingReported_ || gameplay == nullptr || car == nullptr ||
      gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
    return;
  }
  if (!playStartKnown_) {
    playStart_ = car->GetPosition();
    playStartKnown_ = true;
    return;
  }
  if ((car->GetPosition() - playStart_).Length() < kDrivenReportMetres) return;
  drivingReported_ = true;
  kovo::host::LogDebug("run: the player's car drove %.0f m in play", kDrivenReportMetres);
}

void RaceGameHooks::ReportMissionRunning() {
  const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  if (missionStopReported_ || gameplay == nullptr || link == nullptr ||
      gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) {
    return;
  }
  const bool running = link->IsMissionRunning();
  if (!missionStartReported_) {
    missionStartReported_ = true;
    kovo::host::LogDebug("run: the mission %s on the first frame of play", running ? "runs" : "does not run");
  } else if (!running && !QuestLink::QuestEnded()) {
    missionStopReported_ = true;
    kovo::host::LogDebug("run: the mission stopped running during play");
  }
}

void RaceGameHooks::ReportPlayTime(uint32_t frameMs) {
  const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
  if (playTimeReported_ || gameplay == nullptr) return;
  if (gameplay->GetSubState() == kovo::states::GS_GamePlay::kPlaying) {
    ++playFrames_;
    playMs_ += frameMs;
  } else if (playFrames_ > 0) {
    playTimeReported_ = true;
    kovo::host::LogDebug("run: play ran %lld frames, %lld ms of game time", static_cast<long long>(playFrames_),
                          static_cast<long long>(playMs_));
    // The figure the HUD shows at the race's end, which its results show too.
    kovo::host::LogFormat("run: play ends with a score of %u", kovo::bindings::HudTotalScore());
  }
}

void RaceGameHooks::UpdateRaceProbe() {
  const std::shared_ptr<kovo::states::GS_GamePlay> gameplay = gameplay_.lock();
  GameLevel* level = GameLevel::GetCurrent();
  if (gameplay == nullptr || level == nullptr || gameplay->GetSubState() != kovo::states::GS_GamePlay::kPlaying) return;
  raceProbe_->Update(dynamic_cast<kovo::cars::CarVisualEntity*>(level->GetFocusedCar()));
}

void RaceGameHooks::ReloadLevel() {
  reloadAfterMs_ = -1;
  Game* game = Game::Get();
  if (game == nullptr) return;
  kovo::host::LogFormat("probe: the level reloads after %lld ms of play", static_cast<long long>(playMs_));
  game->RequestEditorLevelLoad();
}

void RaceGameHooks::UpdateDriveProbe() {
  GameLevel* level = GameLevel::GetCurrent();
  if (level != nullptr) driveProbe_->Update(dynamic_cast<kovo::cars::CarEntity*>(level->GetFocusedCar()));
}
