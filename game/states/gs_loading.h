#pragma once

// The state that replaces one loaded world by another: it releases the states below it (and with
// them the world they ran on), reads the entity libraries and the level into the entity
// database, initialises and starts the entities in 600 ms slices, then pushes the state that
// follows (the main menu for the garage, the gameplay state for a race). The loading overlay
// shows a hint and the percentage meanwhile. Each loading state runs its own steps 0 to 10, so
// a loading state dropped before its last step leaves the next one to start from step 0, not in
// the middle of another load's work past the old level's teardown.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/texture_loader.h"
#include "game/app/game_state.h"

class GameLevel;

namespace kovo::stream {
class IStream;
class MemoryStream;
}  // namespace kovo::stream
namespace orlet {
class EntityFactory;
}

namespace kovo::states {

// What the loading state asks of the game around it. RunningLoadingServices is the running game's.
class LoadingServices {
 public:
  // Content downloads the next screen waits for.
  struct DownloadProgress {
    uint64_t done = 0;
    uint64_t total = 0;
    bool transferActive = false;
  };

  virtual ~LoadingServices() = default;
  virtual uint64_t NowMs() = 0;
  // The online manager's start-up has gone far enough.
  virtual bool IsOnlineReady() = 0;
  // Event tracking: a loading time starts (true) or ends.
  virtual void TrackLoadingTime(int32_t id, bool start) = 0;
  // The game's purge countdown after a memory warning.
  virtual int32_t GetPurgeCountdown() = 0;
  // The documents folder holds "save.enc".
  virtual bool HasSaveFile() = 0;
  virtual orlet::EntityFactory* GetEntityFactory() = 0;
  // The state that follows: 0 splash, 1 main menu, 2 gameplay; null: an empty state, logged.
  virtual GameStatePtr CreateNextState(int32_t nextState) = 0;
  // Step 4: the quest list is built (the quest manager's Load with force 0).
  virtual void LoadQuests() = 0;
  // The current quest's race libraries; empty without a quest.
  virtual std::vector<std::string> GetRaceLibraryNames() = 0;
  // The menus' libraries (the garage's cars); read when the main menu comes next.
  virtual std::vector<std::string> GetMenuLibraryNames() = 0;
  // The library files the stream manager lists ("bliborlet").
  virtual std::vector<std::string> ListLibraryFiles() = 0;
  // A hint text by id; the id itself without a text.
  virtual std::string GetText(const std::string& id) = 0;
  // A failed load (logged by the state with its file): a race falls back to the garage once.
  virtual void OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) = 0;
  // The loading state that takes a failed race to the garage.
  virtual GameStatePtr CreateGarageLoadingState() = 0;
  // Step 4: the old garage goes with the old world, and a new one is made with the new level.
  virtual void ReleaseGarage() = 0;
  virtual void CreateGarage() = 0;
  // The state goes with its level: the garage lets go of the display cars it put in that level.
  virtual void ReleaseGarageCars() = 0;

  // Step 0: the music and effects fade out, the engine sounds stop at once.
  virtual void PauseSoundGroup(const char* group, uint32_t fadeMs) = 0;
  // The group the cars' engines play on: the one the car sounds name for the main engine.
  virtual std::string GetEngineSoundGroup() = 0;
  // Step 4: every sound stops, the model and animation caches of the old world are emptied, and
  // the world's managers start afresh.
  virtual void StopAllSounds() = 0;
  virtual void PurgeModelCaches() = 0;
  virtual void RebuildWorldManagers() = 0;
  // Step 7, once the entities have started: the render data of every model is made, so that the
  // first frames do not stall on vertex uploads.
  virtual void PrepareModels() = 0;
  // The member names of the player's quest-progress record.
  virtual std::vector<std::string> GetProgressKeys() = 0;
  // Step 9: the level's streamed textures from *cursor on, within budgetMs; true when all done.
  virtual bool PreloadStreamingTextures(const std::vector<kovo::video::TextureStreamingEntry>& list, size_t* cursor,
                                        uint32_t budgetMs) = 0;
  // Step 10: the garage readied for the next state (the main menu shows the chosen car), then
  // the level definition's "GlobalScript"; false when the level has no definition to run it.
  virtual void PrepareGarage(int32_t nextState) = 0;
  virtual bool RunGlobalScript() = 0;
  // A race starts: the saved race section ("rls") is marked deleted.
  virtual void ClearSavedRace() = 0;
  // Step 8 of a race's loading: the race's HUD is made under the loading screen.
  virtual void PrepareRaceHud() = 0;
  // Step 8 of a race's loading, after the HUD: the player car's model is made for the spawn to
  // take (before the warm-up steps, which draw it).
  virtual void PrepareRaceCar() = 0;
  // The loaded level becomes the one the editor's reload of the current level reads.
  virtual void SetCurrentLevel(const kovo::String& library, const kovo::String& level, int32_t nextState) = 0;

  virtual bool IsContentDownloadWanted() = 0;
  // Step 5 waits while the wanted content is not in place.
  virtual bool IsContentReady() = 0;
  virtual DownloadProgress GetDownloadProgress() = 0;
  virtual bool HasSpaceForDownload() = 0;
  // The retry button: the content manager forgets its error.
  virtual void ClearDownloadError() = 0;

  // The cars a load waits for: the player's current car (empty: none) and, for a race, the
  // current quest's boss and trial cars (empty when the quest has none).
  virtual std::string GetCurrentCarName() = 0;
  virtual std::string GetQuestBossCar() = 0;
  virtual std::string GetQuestTrialCar() = 0;
  // A car's download through the content-pack manager: whether car downloads are enabled, the
  // asset that holds the car, whether it is in place, its progress (transfer active: any copy is
  // queued or running), whether the pack source can be reached, the request, and the retry
  // button of its alert.
  virtual bool AreCarDownloadsEnabled() = 0;
  virtual std::string GetCarAssetName(const std::string& car) = 0;
  virtual bool IsAssetInstalled(const std::string& asset) = 0;
  virtual DownloadProgress GetAssetProgress(const std::string& asset) = 0;
  virtual bool IsContentOnline() = 0;
  virtual void RequestAsset(const std::string& asset) = 0;
  virtual void ClearCarDownloadError() = 0;
};

// The running game's loading services: the game, its hooks, the sound manager, the stream
// manager, the model and animation caches, the texture loader, the garage, the game's online
// manager and its content-pack manager.
class RunningLoadingServices : public LoadingServices {
 public:
  // The game's online manager has run its start-up's first step (Init); a process that never made
  // one has nothing to wait for.
  bool IsOnlineReady() override;
  // Content downloads and their feedback run once the online features can be used.
  bool IsContentDownloadWanted() override;
  // The content-pack manager: ready while no copy is queued or running; the running copy's
  // progress and the free space it needs; the retry forgets the failed copy.
  bool IsContentReady() override;
  DownloadProgress GetDownloadProgress() override;
  bool HasSpaceForDownload() override;
  void ClearDownloadError() override;
  // The inventory's current car; the current quest's "bossCar" and "carTry".
  std::string GetCurrentCarName() override;
  std::string GetQuestBossCar() override;
  std::string GetQuestTrialCar() override;
  // The content-pack manager: enabled with the online side's asset manager; a car's pack is
  // "car_" and its name; a downloaded pack is installed when asked for again.
  bool AreCarDownloadsEnabled() override;
  std::string GetCarAssetName(const std::string& car) override;
  bool IsAssetInstalled(const std::string& asset) override;
  DownloadProgress GetAssetProgress(const std::string& asset) override;
  bool IsContentOnline() override;
  void RequestAsset(const std::string& asset) override;
  void ClearCarDownloadError() override;
  uint64_t NowMs() override;
  // The member names of the game's profile's quest-progress record (none without a profile).
  std::vector<std::string> GetProgressKeys() override;
  // The game tracking manager.
  void TrackLoadingTime(int32_t id, bool start) override;
  // The game's quest manager loads the quests from the online configuration.
  void LoadQuests() override;
  // The libraries the quest manager names for its current quest's race (the empty names left out).
  std::vector<std::string> GetRaceLibraryNames() override;
  // The libraries the quest manager names for the menus.
  std::vector<std::string> GetMenuLibraryNames() override;
  int32_t GetPurgeCountdown() override;
  bool HasSaveFile() override;
  orlet::EntityFactory* GetEntityFactory() override;
  GameStatePtr CreateNextState(int32_t nextState) override;
  std::vector<std::string> ListLibraryFiles() override;
  std::string GetText(const std::string& id) override;
  // The state has logged the failure and takes a race to the garage; nothing else answers it.
  void OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) override;
  GameStatePtr CreateGarageLoadingState() override;
  void ReleaseGarage() override;
  void CreateGarage() override;
  void ReleaseGarageCars() override;
  void PauseSoundGroup(const char* group, uint32_t fadeMs) override;
  std::string GetEngineSoundGroup() override;
  void StopAllSounds() override;
  // The animations' keys, every model's geometry, then the models and the animations themselves.
  void PurgeModelCaches() override;
  void RebuildWorldManagers() override;
  void PrepareModels() override;
  bool PreloadStreamingTextures(const std::vector<kovo::video::TextureStreamingEntry>& list, size_t* cursor,
                                uint32_t budgetMs) override;
  // The car shown: the current quest's trial car, else the player's current car (an owned
  // one), else the tuning's default car, else the garage's first car, each as the garage has
  // it; the main menu's garage selects it, a race's garage takes it as the displayed car.
  void PrepareGarage(int32_t nextState) override;
  bool RunGlobalScript() override;
  void ClearSavedRace() override;
  void PrepareRaceHud() override;
  void PrepareRaceCar() override;
  void SetCurrentLevel(const kovo::String& library, const kovo::String& level, int32_t nextState) override;
};

class GS_Loading : public GameState {
 public:
  static constexpr int32_t kNextSplash = 0;
  static constexpr int32_t kNextMainMenu = 1;
  static constexpr int32_t kNextGamePlay = 2;
  static constexpr int32_t kLastStep = 10;
  // From this step on every technique of the level is loaded: the render techniques are warmed
  // up at its frames, ahead of the one that hands over to the race.
  static constexpr int32_t kWarmUpStep = 9;
  // The fill of the last loading frame (alpha in the top byte).
  static constexpr uint32_t kOpaqueBlack = 0xFF000000u;
  static constexpr uint64_t kWaitAfterCreationMs = 1501;
  static constexpr uint32_t kSliceMs = 600;
  static constexpr int32_t kStartCountdown = 10;
  static constexpr int32_t kHintCount = 30;
  // The libraries every race reads besides its own.
  static constexpr const char* kSharedLibraries[] = {"special", "materials", "libraries", "dlc",
                                                     "intro",   "shared",    "traffic",   "ui"};

  // Files by name (services stay owned by the caller).
  GS_Loading(LoadingServices* services, const kovo::String& library, const kovo::String& level, int32_t nextState);
  // A level held in memory (the editor's): the state owns the block and reads it as the level
  // file; the libraries are library (may be empty: the shared ones).
  GS_Loading(LoadingServices* services, std::unique_ptr<kovo::stream::MemoryStream> levelStream,
             const kovo::String& library, int32_t nextState);
  // The editor's level with the files it sent beside it (libraries, the streaming table): those
  // take the place of files of the same name.
  GS_Loading(LoadingServices* services, std::unique_ptr<kovo::stream::MemoryStream> levelStream,
             std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> companions, const kovo::String& library,
             int32_t nextState);
  ~GS_Loading() override;

  void SetNextState(int32_t nextState) { nextState_ = nextState; }
  int32_t GetNextState() const { return nextState_; }

  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  bool OnInput(const InputActionEvent& event) override {
    (void)event;
    return false;
  }
  const char* GetName() const override { return kStateLoading; }

  int32_t GetStep() const { return step_; }
  bool HasFailed() const { return failed_; }
  int32_t GetFailedStep() const { return failedStep_; }
  // The hint shown (1 to 30), 0 before it.
  int32_t GetHintNumber() const { return hintNumber_; }
  GameLevel* GetLevel() const { return level_.get(); }
  // The libraries step 5 read, in order.
  const std::vector<std::string>& GetLoadedLibraries() const { return loadedLibraries_; }
  // The level's texture streaming list ("<level>_streaming.data") step 8 read.
  const std::vector<kovo::video::TextureStreamingEntry>& GetStreamingList() const { return streamingList_; }
  // The quest-progress keys name the two tutorial quests (read at step 4).
  bool HasFirstTutorialQuest() const { return hasFirstTutorialQuest_; }
  bool HasSecondTutorialQuest() const { return hasSecondTutorialQuest_; }
  // The state step 2 built ahead of its push (the main menu when a save exists), null when none.
  const GameStatePtr& GetPreparedState() const { return prepared_; }
  bool IsAlertShown() const { return alertShown_; }
  // The download alert's retry press while this state lives: the next alert waits 30 s from now.
  void OnRetryDownload();
  // The car download alert's retry press: the car's error is forgotten and a new alert allowed.
  void OnRetryCarDownload();
  static constexpr uint64_t kAlertSpacingMs = 30000;
  static constexpr uint64_t kFeedbackSpacingMs = 2000;

 private:
  bool RunStep();
  bool LoadLibrariesAndLevel();
  void Fail(const std::string& what);
  void ShowHint();
  void PushNextState();
  void ReadStreamingList();
  void HideEntities();
  // The download feedback before each step; false when an alert just opened (the update ends).
  bool UpdateDownloadFeedback();
  void ReadTutorialFlags();
  // Whether the car's asset is in place; otherwise its download is shown and asked for (the
  // step waits). The boss car's alert leaves the alert spacing as it was, and its progress is
  // shown while an alert is open.
  bool IsCarInPlace(const std::string& car, bool boss);
  void ShowCarAlert();
  // A companion file by name, rewound; null when the editor sent none.
  kovo::stream::MemoryStream* FindCompanion(const std::string& name);

  LoadingServices* services_;
  kovo::String library_;
  kovo::String levelName_;
  std::unique_ptr<kovo::stream::MemoryStream> levelStream_;
  int32_t nextState_;
  int32_t step_ = 0;
  int32_t ticks_ = 0;
  int32_t startCountdown_ = kStartCountdown;
  uint32_t cursor_ = 0;
  uint64_t createdMs_ = 0;
  bool hintDue_ = true;
  // The last frame's warm-up was drawn.
  bool lastFrameWarmedUp_ = false;
  // The hint numbers 1 to 30 in random order, built with the first hint; -1 before.
  std::vector<uint8_t> hintOrder_;
  int32_t hintPosition_ = -1;
  int32_t hintNumber_ = 0;
  bool failed_ = false;
  int32_t failedStep_ = -1;
  std::unique_ptr<GameLevel> level_;
  std::vector<std::string> loadedLibraries_;
  std::vector<kovo::video::TextureStreamingEntry> streamingList_;
  size_t streamingCursor_ = 0;
  std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> companions_;
  bool hasFirstTutorialQuest_ = false;
  bool hasSecondTutorialQuest_ = false;
  // A first start turned this loading of the garage into the tutorial race.
  bool tutorialRace_ = false;
  GameStatePtr prepared_;
  bool alertShown_ = false;
  bool alertEverShown_ = false;
  uint64_t lastErrorAlertMs_ = 0;
  bool feedbackEverShown_ = false;
  uint64_t lastProgressMs_ = 0;
  // The alert's button holds this weakly: a press after the state has gone reaches nothing of it.
  std::shared_ptr<GS_Loading*> alertTarget_;
};

}  // namespace kovo::states
