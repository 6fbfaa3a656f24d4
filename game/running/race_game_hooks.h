#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/app/flash_ui_bridge.h"
#include "game/cars/garage_scene.h"
#include "game/cars/garage_visual_builder.h"
#include "game/level/level_game_hooks.h"
#include "game/missions/car_number_services.h"
#include "game/missions/profile_race_link.h"
#include "game/missions/quest_manager.h"
#include "game/missions/running_quest_world.h"
#include "game/missions/sequence_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/achievements.h"
#include "game/online/crm_event_queue.h"
#include "game/online/framework_achievement_services.h"
#include "game/online/game_online_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/game_scoring.h"
#include "game/race/main_hud.h"
#include "game/race/main_hud_movie.h"
#include "game/race/race_services.h"
#include "game/running/drive_probe.h"
#include "game/running/game_live_ops_links.h"
#include "game/running/game_restore_services.h"
#include "game/running/game_tournament_links.h"
#include "game/running/inventory_events.h"
#include "game/running/online_copy_loads.h"
#include "game/running/online_server_clock.h"
#include "game/running/race_probe.h"
#include "game/running/run_loading_services.h"
#include "game/running/run_options.h"
#include "game/running/storage_online_copy.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_debug_screen.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_language_selection.h"
#include "game/states/gs_load_remote_level.h"
#include "game/states/gs_loading.h"
#include "game/states/gs_main_menu.h"
#include "game/states/gs_pause.h"
#include "game/states/gs_splash_screen.h"
#include "game/states/menu_garage_host.h"
#include "game/states/tutorial_links.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/player.h"
#include "host/host.h"

// The car in use, whose perk the race, the missions and the inventory read (the definition's
// entity name, as the game configuration's "cars" name it): the player's car while a race runs,
// else the car chosen in the live garage, else the inventory's current car.
std::string CarInUseName();

// The level's hooks with the car layer's debug items, the race's score keeper and services, the
// garage scene, and the game states.
class RaceGameHooks : public LevelGameHooks {
 public:
  ~RaceGameHooks() override { DestroyRaceScoreKeeper(); }
  std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() override;
  void CreateScoreKeeper() override { CreateRaceScoreKeeper(); }
  float GetMusicStartSeconds(const kovo::String& music) override { return RaceMusicStartSeconds(music); }
  bool GetSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) override {
    return RaceSlowMotionSound(name, position);
  }
  kovo::String GetEngineSoundGroup() override { return RaceEngineSoundGroup(); }
  // The game's Flash player, its host and its renderer over the engine, with the menus' movie
  // opener: the overlay opens its movies right after the start, before the race services are made
  // (they keep an opener already there).
  bool StartFlashPlayer(const FlashPlayerStart& start) override;
  void StopFlashPlayer() override;
  void UpdateFlashGlyphTextures() override;
  int WarmUpFlashBatches() override;
  void SetFlashRenderMode(int mode) override { flinta::setRenderHandlerMode(mode); }
  // The quest manager with the race's services; the built-in configuration of the game data when
  // the online layer has given none.
  std::unique_ptr<GameRaceServices> CreateRaceServices() override;
  // The profile, reached by the race and the cars through its link.
  void CreatePlayerProfile() override;
  // The customer-care restores ask and alert through the native dialogs; an applied one reloads
  // the quests from the configuration.
  void InstallRestoreServices();
  bool HasCurrentQuest() override { return quests_ != nullptr && quests_->HasCurrentQuest(); }
  void BeginCurrentQuest() override;
  bool SendHudMessage(const char* message) override { return SendRaceHudMessage(message); }
  // The tutorials and the sequences they run; the overlay is drawn over the states and sees input
  // after the Flash UI bridge.
  void CreateTutorials() override;
  void UpdateManagers(uint32_t ms) override;
  bool SequenceOnInput(const InputActionEvent& event) override;
  // A resume's pause screen: sequences run while one is listed or a tutorial is active; they are
  // busy while the tutorials' pause pop-up is up. Nothing of theirs keeps the pause menu closed.
  SequenceActivity GetSequenceActivity() override;
  void ShowMiniPausePopUp() override;
  bool GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) override;
  // Car packs come from the data's "packs" folder and are installed into the caches.
  void SetPackFolders(std::string source, std::string install);
  void CreateGarageScene() override;
  void DestroyGarageScene() override { garage_.reset(); }
  void DestroyTutorials() override;
  void OnLanguageApplied(int language) override;
  // The online side: its start on the first frame (the game never waits for it), its frame, pause
  // and resume, and its end with the task workers stopped.
  void StartOnline() override;
  // The host whose reachability the online side follows.
  void SetNetworkHost(const kovo::host::Host* host) { networkHost_ = host; }
  // The host that schedules the local notifications.
  void SetNotificationHost(kovo::host::Host* host) { notificationHost_ = host; }
  void ShutdownOnline() override { kovo::online::GameOnlineManager::ShutdownInstance(); }
  void UpdateOnline(uint32_t ms) override;
  // The shell asks every frame: an online layer not made yet (or shut down) is not ready.
  bool IsOnlineMenuPhase() override {
    using kovo::online::GameOnlineManager;
    return GameOnlineManager::HasInstance() && GameOnlineManager::GetInstance().IsMenuPhaseOn();
  }
  void PauseOnline() override { kovo::online::GameOnlineManager::GetInstance().OnPause(); }
  void ResumeOnline() override { kovo::online::GameOnlineManager::GetInstance().OnResume(); }

  // The command line's level replaces the first loading state's garage by a race.
  void SetRun(const kovo::running::Options& options);
  // The first loading state gives way to the remote level loader; the level it receives is read
  // with these libraries.
  void SetRemoteLevelFirst(const std::string& libraries);
  // The first loading state of the garage leads to the splash screen (its next state 0).
  void SetSplashFirst() { splashFirst_ = true; }
  // The loader's ports are the settings' when they name any.
  GameStatePtr CreateRemoteLevelLoaderState() override;
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override;
  GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) override;
  GameStatePtr CreateLoadingStateFromEditorLevel(
      std::unique_ptr<kovo::stream::MemoryStream> level,
      std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> files, int nextState) override {
    return std::make_shared<kovo::states::GS_Loading>(&loading_, std::move(level), std::move(files),
                                                      kovo::String(runLibraries_.c_str()), nextState);
  }
  GameStatePtr CreateGamePlayState() override;
  void UpdateOverlays(uint32_t ms) override;
  void NotifyMenusOfLanguage() override { FlashMenu::NotifyLanguageChanged(); }
  // After the states: a main menu on top that is still loading shows its movie, then the
  // tutorials' overlay, then the Flash UI bridge's movies over everything (it takes input first).
  void RenderOverlays() override;
  std::unique_ptr<FlashUIBridge> CreateFlashUIBridge() override { return std::make_unique<kovo::states::FlashOverlay>(); }
  GameStatePtr CreateMainMenuState() override { return std::make_shared<kovo::states::GS_MainMenu>(); }
  GameStatePtr CreateSplashScreenState() override { return std::make_shared<kovo::states::GS_SplashScreen>(); }
  GameStatePtr CreateLanguageSelectionState() override { return std::make_shared<kovo::states::GS_LanguageSelection>(); }
  GameStatePtr CreateDebugScreenState() override { return std::make_shared<kovo::states::GS_DebugScreen>(); }
  GameStatePtr CreatePauseState() override { return std::make_shared<kovo::states::GS_Pause>(); }
  void SetRaceProbe(kovo::running::RaceProbe* probe) { raceProbe_ = probe; }
  void SetDriveProbe(kovo::running::DriveProbe* probe) { driveProbe_ = probe; }
  bool IsLoadingScreenShown() override { return FlashUIBridge::Get().IsLoadingScreenShown(); }
  bool HasRunFailed() const { return loading_.raceFailed; }
  const std::string& GetRunFailure() const { return loading_.raceFailure; }

 private:
  // The run's sign that play drives the car: logged once, when the focused car is this far from
  // where it stood at the first frame of play.
  static constexpr float kDrivenReportMetres = 10.0f;
  // The run's sign that the car numbers reach the car: on the first frame of play, the top speed
  // the player's car's statistics give and the one it drives at.
  void ReportCarNumbers();
  void ReportDriving();
  // The run's sign that the cars see the mission run (their engine sounds and nitro follow it):
  // logged on the first frame of play, and again should it stop running while play goes on.
  void ReportMissionRunning();
  // The run's sign of the race's pace: once play ends, the frames it took and the game time they
  // ran (at 30 frames a second about 33 ms a frame; one 20 ms step a frame would be slow motion).
  void ReportPlayTime(uint32_t frameMs);
  void UpdateRaceProbe();
  // The probe of --probe-reload: the level reloads once, as the editor's level-load request makes it.
  void ReloadLevel();
  void UpdateDriveProbe();
  kovo::running::RaceProbe* raceProbe_ = nullptr;
  kovo::running::DriveProbe* driveProbe_ = nullptr;
  int64_t reloadAfterMs_ = -1;
  std::weak_ptr<kovo::states::GS_GamePlay> gameplay_;
  int64_t playFrames_ = 0;
  int64_t playMs_ = 0;
  bool playTimeReported_ = false;
  bool missionStartReported_ = false;
  bool missionStopReported_ = false;
  bool remoteLevelFirst_ = false;
  bool splashFirst_ = false;
  kovo::math::Vec3 playStart_;
  bool playStartKnown_ = false;
  bool drivingReported_ = false;
  bool carNumbersReported_ = false;
  // The car numbers, installed for the cars from the start.
  CarNumberServices carNumbers_;
  std::string packSource_;
  std::string packInstall_;
  // Declared before the garage, which uses it until it goes.
  kovo::states::MenuGarageHost garageHost_;
  kovo::cars::CarVisualGarageBuilder garageCars_;
  std::unique_ptr<kovo::cars::Garage> garage_;
  std::string runLibraries_ = "libraries.bliborlet";
  std::string runLevel_;
  const kovo::host::Host* networkHost_ = nullptr;
  kovo::host::Host* notificationHost_ = nullptr;
  std::string introMovie_;
  int64_t winAfterMs_ = -1;
  bool runMade_ = false;
  RunLoadingServices loading_;
  kovo::states::RunningGameplayServices gameplayServices_;
  // The timers' server clock, installed while the hooks live (it outlives the profile).
  struct InstalledServerClock {
    InstalledServerClock() { kovo::profile::ServerClock::Set(&clock); }
    ~InstalledServerClock() { kovo::profile::ServerClock::Set(nullptr); }
    kovo::profile::OnlineServerClock clock;
  } serverClock_;
  GameLiveOpsLinks liveOps_;  // outlives the profile
  GameTournamentLinks tournaments_;
  kovo::profile::StorageOnlineCopy onlineCopy_;
  // The inventory's purchases, emptied balances and level-ups to the campaigns and the tracking.
  kovo::profile::OnlineInventoryEvents inventoryEvents_;
  kovo::profile::GameRestoreServices restoreServices_;  // outlives the profile
  // The game's achievements, unlocked through the profile (they outlive it).
  kovo::online::FrameworkAchievementServices achievementServices_;
  kovo::online::GameAchievements achievements_{achievementServices_, &kovo::online::CrmEventQueue::Get()};
  std::unique_ptr<kovo::profile::PlayerProfile> profile_;
  std::unique_ptr<kovo::profile::OnlineCopyLoads> onlineCopyLoads_;  // listens for the profile
  std::unique_ptr<ProfileRaceLink> profileLink_;
  std::unique_ptr<RunningQuestWorld> questWorld_;
  std::unique_ptr<HudMovieOpener> movieOpener_;
  std::unique_ptr<QuestManager> quests_;
  kovo::states::GameTutorialLinks tutorialLinks_;
  std::unique_ptr<TutorialManager> tutorials_;
  std::unique_ptr<SequenceManager> sequences_;
};
