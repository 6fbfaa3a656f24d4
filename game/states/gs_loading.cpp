#include "game/states/gs_loading.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "engine/anim/animation_mgr.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "engine/scene/model_mgr.h"
#include "engine/stream/file_system.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/painter.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/level_records.h"
#include "game/missions/quest_manager.h"
#include "game/profile/player_profile.h"
#include "game/missions/script_component.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/game_online_manager.h"
#include "game/race/global_params.h"
#include "game/race/police_chase.h"
#include "game/tracking/game_tracking_manager.h"
#include "host/resident_heap.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_db.h"

namespace kovo::states {
namespace {

// The overlay's share of the work done when each step runs.
constexpr float kStepPercentage[GS_Loading::kLastStep] = {0.0f, 0.1f, 0.2f, 0.3f, 0.35f, 0.7f, 0.8f, 0.85f, 0.9f, 0.95f};

constexpr uint32_t kMusicFadeMs = 1500;
constexpr const char* kEngineSoundGroup = "sfx_main_engine";
constexpr const char* kFirstTutorialQuest = "quest_T0TU01";
constexpr const char* kSecondTutorialQuest = "quest_T0TU02";
constexpr const char* kFirstTutorialStep = "Tutorial_step_1";
// The loading-time timer of a race, started when its loading begins.
constexpr int32_t kRaceLoadingTimer = 108492;
constexpr const char* kSavedRaceSection = "rls";
constexpr int32_t kGaragePreparationSteps = 4;
// The heap mapped in as the loading's textures are done (about 13 ms of a loading frame, 4,096
// page faults): the race's own blocks and the driver's renewed 1 MiB stream buffer (first at about
// frame 560 of a race) then find resident memory instead of faulting in its pages inside a draw
// (a few dozen are still new there, whether 16 or 30 MiB are mapped in; 8 MiB left most of them).
constexpr size_t kRaceHeapHeadroom = size_t{16} << 20;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

uint64_t RunningLoadingServices::NowMs() { return GetLogicTickMs(); }

bool RunningLoadingServices::IsOnlineReady() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online == nullptr || online->IsInitialized();
}

bool RunningLoadingServices::IsContentDownloadWanted() { return online::GameOnlineManager::CanUseOnlineFeaturesNow(); }

bool RunningLoadingServices::IsContentReady() {
  return (dlc::GameDLCManager::GetInstance().GetStatus() & dlc::GameDLCManager::kStatusReady) != 0;
}

LoadingServices::DownloadProgress RunningLoadingServices::GetDownloadProgress() {
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  const String running = packs.GetRunningPack();
  DownloadProgress progress;
  if (running.IsEmpty()) return progress;
  const dlc::PackProgress copied = packs.GetPackProgress(running);
  progress.done = static_cast<uint64_t>(std::max<int64_t>(copied.downloaded, 0));
  progress.total = static_cast<uint64_t>(std::max<int64_t>(copied.total, 0));
  progress.transferActive = true;
  return progress;
}

bool RunningLoadingServices::HasSpaceForDownload() {
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  const String running = packs.GetRunningPack();
  return running.IsEmpty() || packs.HasSpaceFor(running);
}

void RunningLoadingServices::ClearDownloadError() {
  dlc::GameDLCManager::GetInstance().ResetStatusFlag(dlc::GameDLCManager::kStatusFailed);
}

std::string RunningLoadingServices::GetCurrentCarName() {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCurrentCarName() : std::string();
}

namespace {

const Quest* CurrentQuest() {
  QuestManager* quests = QuestManager::GetInstance();
  return quests != nullptr ? quests->GetCurrentQuest() : nullptr;
}

std::string Text(const kovo::String& text) { return text.IsNull() ? std::string() : text.ToStdString(); }

// The race's draws warmed up under the loading screen: every technique and loaded model
// (Game::WarmUpRenderTechniques) and the level's lens flares, which first show once play is on.
void WarmUpRaceDraws(Game& game) {
  game.WarmUpRenderTechniques(nullptr, 0);
  if (LensFlareMgr* flares = LensFlareMgr::GetInstance()) flares->WarmUp();
}

}  // namespace

std::string RunningLoadingServices::GetQuestBossCar() {
  const Quest* quest = CurrentQuest();
  return quest != nullptr ? Text(quest->bossCar) : std::string();
}

std::string RunningLoadingServices::GetQuestTrialCar() {
  const Quest* quest = CurrentQuest();
  return quest != nullptr ? Text(quest->carTry) : std::string();
}

bool RunningLoadingServices::AreCarDownloadsEnabled() { return dlc::GameDLCManager::GetInstance().IsEnabled(); }

std::string RunningLoadingServices::GetCarAssetName(const std::string& car) {
  return Text(dlc::GameDLCManager::GetCarAssetName(String(car.c_str())));
}

bool RunningLoadingServices::IsAssetInstalled(const std::string& asset) {
  return dlc::GameDLCManager::GetInstance().IsAssetInstalled(String(asset.c_str()));
}

LoadingServices::DownloadProgress RunningLoadingServices::GetAssetProgress(const std::string& asset) {
  dlc::GameDLCManager& packs = dlc::GameDLCManager::GetInstance();
  const dlc::PackProgress copied = packs.GetPackProgress(String(asset.c_str()));
  DownloadProgress progress;
  progress.done = static_cast<uint64_t>(std::max<int64_t>(copied.downloaded, 0));
  progress.total = static_cast<uint64_t>(std::max<int64_t>(copied.total, 0));
  progress.transferActive = packs.IsBusy();
  return progress;
}

bool RunningLoadingServices::IsContentOnline() { return dlc::GameDLCManager::GetInstance().IsOnline(); }

void RunningLoadingServices::RequestAsset(const std::string& asset) {
  dlc::GameDLCManager::GetInstance().RequestAsset(String(asset.c_str()));
}

void RunningLoadingServices::ClearCarDownloadError() { dlc::GameDLCManager::GetInstance().ClearCarError(); }

void RunningLoadingServices::TrackLoadingTime(int32_t id, bool start) {
  tracking::GameTrackingManager::GetInstance().TrackLoadingTime(id, start);
}

void RunningLoadingServices::LoadQuests() {
  if (QuestManager* quests = QuestManager::GetInstance()) quests->Load(0);
}

std::vector<std::string> RunningLoadingServices::GetRaceLibraryNames() {
  QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr || !quests->HasCurrentQuest()) return {};
  std::vector<kovo::String> libraries;
  quests->GetRaceLibraries(&libraries);
  std::vector<std::string> names;
  // A slot whose background names no library gives an empty name, which would match every file.
  std::string listed;
  for (const kovo::String& library : libraries) {
    if (library.IsEmpty()) continue;
    names.push_back(library.ToStdString());
    listed += (listed.empty() ? "" : ", ") + names.back();
  }
  kovo::log::Print("loading: the quest's race reads the libraries %s", listed.c_str());
  return names;
}

std::vector<std::string> RunningLoadingServices::GetProgressKeys() {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetQuestProgress().GetKeys() : std::vector<std::string>();
}

bool RunningLoadingServices::HasSaveFile() {
  const char* documents = GetPlatformDocumentsPath();
  return documents != nullptr && stream::FileExists(String((std::string(documents) + "save.enc").c_str()));
}

orlet::EntityFactory* RunningLoadingServices::GetEntityFactory() { return Game::GetHooks().GetEntityFactory(); }

GameStatePtr RunningLoadingServices::CreateNextState(int32_t nextState) {
  GameHooks& hooks = Game::GetHooks();
  switch (nextState) {
    case GS_Loading::kNextGamePlay:
      return hooks.CreateGamePlayState();
    case GS_Loading::kNextMainMenu:
      return hooks.CreateMainMenuState();
    default:
      return hooks.CreateSplashScreenState();
  }
}

std::vector<std::string> RunningLoadingServices::ListLibraryFiles() {
  std::vector<std::string> files;
  for (const String& name : stream::StreamMgr::GetInstance().List(String("bliborlet"))) files.push_back(name.ToStdString());
  return files;
}

std::string RunningLoadingServices::GetText(const std::string& id) {
  if (TextMgr* texts = TextMgr::GetInstance()) {
    const std::string& text = texts->GetText(String(id.c_str()));
    if (!text.empty() && text[0] != '!') return text;
  }
  return id;
}

void RunningLoadingServices::OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) {
  (void)step, (void)nextState, (void)what;
}

void RunningLoadingServices::ReleaseGarage() { Game::GetHooks().DestroyGarageScene(); }

void RunningLoadingServices::CreateGarage() { Game::GetHooks().CreateGarageScene(); }

void RunningLoadingServices::ReleaseGarageCars() {
  if (cars::Garage* garage = cars::Garage::Get()) garage->ClearDisplay();
}

void RunningLoadingServices::PauseSoundGroup(const char* group, uint32_t fadeMs) {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->PauseGroup(String(group), fadeMs);
}

std::string RunningLoadingServices::GetEngineSoundGroup() {
  // The cars attach their engines to the group the car sounds name; without them the engine group
  // is the default one.
  const kovo::String group = cars::CarSoundPlayer::GetEngineGroupName();
  return !group.IsNull() && !group.IsEmpty() ? group.ToStdString() : std::string(kEngineSoundGroup);
}

std::vector<std::string> RunningLoadingServices::GetMenuLibraryNames() {
  QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr) return {};
  std::vector<kovo::String> libraries;
  quests->GetMenuLibraries(&libraries);
  std::vector<std::string> names;
  for (const kovo::String& library : libraries) {
    if (!library.IsEmpty()) names.push_back(library.ToStdString());
  }
  return names;
}

int32_t RunningLoadingServices::GetPurgeCountdown() {
  Game* game = Game::Get();
  return game != nullptr ? game->GetPurgeCountdown() : 0;
}

void RunningLoadingServices::StopAllSounds() {
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->StopAll(0);
}

void RunningLoadingServices::PurgeModelCaches() {
  // A car model or car sounds prepared for a race that never spawned go with the old world.
  cars::CarVisualEntity::DropPreparedModels();
  cars::CarSoundSet::DropPreparedGenerators();
  const bool animations = anim::AnimationMgr::HasInstance();
  if (animations) anim::AnimationMgr::GetInstance().UnloadAll();
  if (scene::ModelMgr::HasInstance()) {
    scene::ModelMgr& models = scene::ModelMgr::GetInstance();
    models.ReleaseAllGeometry();
    models.Clear();
  }
  if (animations) anim::AnimationMgr::GetInstance().Clear();
}

void RunningLoadingServices::PrepareModels() {
  if (scene::ModelMgr::HasInstance()) scene::ModelMgr::GetInstance().PrepareAll();
}

void RunningLoadingServices::RebuildWorldManagers() {
  if (Game* game = Game::Get()) game->RebuildWorldManagers();
}

bool RunningLoadingServices::PreloadStreamingTextures(const std::vector<video::TextureStreamingEntry>& list, size_t* cursor,
                                               uint32_t budgetMs) {
  if (Game* game = Game::Get()) return game->PreloadStreamingTextures(list, cursor, budgetMs);
  if (!video::TextureLoader::HasInstance()) return true;
  return video::TextureLoader::GetInstance().ApplyStreamingListTimed(list, cursor, budgetMs);
}

namespace {

// A car the garage has, by its car name or its entity name (the inventory keeps either).
cars::CarDefEntity* FindGarageCar(const cars::Garage& garage, const std::string& name) {
  if (name.empty()) return nullptr;
  const String key(name.c_str());
  if (cars::CarDefEntity* car = garage.FindCarDefByCarName(key, true)) return car;
  return garage.FindCarDefByEntityName(key, true);
}

}  // namespace

void RunningLoadingServices::PrepareGarage(int32_t nextState) {
  cars::Garage* garage = cars::Garage::Get();
  if (garage == nullptr) return;
  // The garage's scene is made ready before the menus come, so that the steps below already put
  // the chosen car on its marker: the menu's first frame shows it. A race has no garage scene.
  if (nextState != GS_Loading::kNextGamePlay) garage->OnEnter();
  cars::CarDefEntity* car = FindGarageCar(*garage, GetQuestTrialCar());
  if (car == nullptr) {
    kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
    const std::string current = GetCurrentCarName();
    if (profile != nullptr && profile->GetInventory().FindOwnedCar(current) != nullptr) car = FindGarageCar(*garage, current);
  }
  if (car == nullptr) {
    if (const GlobalParams* params = GlobalParams::GetInstance()) car = FindGarageCar(*garage, Text(params->GetDefaultCar()[0]));
  }
  if (car == nullptr && !garage->GetCars().empty()) car = garage->GetCars().front();
  if (car == nullptr) {
    kovo::log::Debug("loading: the garage has no car to show");
    return;
  }
  if (nextState != GS_Loading::kNextMainMenu) {
    garage->SetCurrentCarDef(car);
    return;
  }
  garage->SetSelectedCarName(car->GetName());
  for (int32_t i = 0; i < kGaragePreparationSteps; ++i) garage->Update(1);
  if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->SetAudioScale(1.0f);
}

bool RunningLoadingServices::RunGlobalScript() {
  LevelDef* definition = LevelDef::GetCurrent();
  if (definition == nullptr) return false;
  if (!definition->RunGlobalScript()) kovo::log::Print("loading: the level's GlobalScript did not run");
  return true;
}

void RunningLoadingServices::ClearSavedRace() {
  orlet::RecordDB table{String(kSavedRaceSection)};
  if (LocalStore* store = LocalStore::GetInstance()) table.SetBasePath(store->GetSettings().GetBasePath());
  LocalStore::MarkDeleted(table);
}

void RunningLoadingServices::PrepareRaceHud() {
  Game* game = Game::Get();
  if (GameRaceServices* race = game != nullptr ? game->GetRaceServices() : nullptr) race->PrepareHud();
}

void RunningLoadingServices::PrepareRaceCar() {
  Game* game = Game::Get();
  if (GameRaceServices* race = game != nullptr ? game->GetRaceServices() : nullptr) race->PreparePlayerCar();
}

void RunningLoadingServices::SetCurrentLevel(const kovo::String& library, const kovo::String& level, int32_t nextState) {
  if (Game* game = Game::Get()) game->SetCurrentLevelName(library, level, nextState);
}

GameStatePtr RunningLoadingServices::CreateGarageLoadingState() {
  return Game::GetHooks().CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", GS_Loading::kNextMainMenu);
}

GS_Loading::GS_Loading(LoadingServices* services, const kovo::String& library, const kovo::String& level,
                       int32_t nextState)
    : services_(services), library_(library), levelName_(level), nextState_(nextState),
      alertTarget_(std::make_shared<GS_Loading*>(this)) {
  createdMs_ = services_->NowMs();
  if (nextState_ == kNextGamePlay) services_->TrackLoadingTime(kRaceLoadingTimer, true);
  FlashUIBridge::Get().OnEnterLoading();
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnEnterLoading();
}

GS_Loading::GS_Loading(LoadingServices* services, std::unique_ptr<kovo::stream::MemoryStream> levelStream,
                       const kovo::String& library, int32_t nextState)
    : services_(services), library_(library), levelStream_(std::move(levelStream)), nextState_(nextState),
      alertTarget_(std::make_shared<GS_Loading*>(this)) {
  createdMs_ = services_->NowMs();
  if (nextState_ == kNextGamePlay) services_->TrackLoadingTime(kRaceLoadingTimer, true);
  FlashUIBridge::Get().OnEnterLoading();
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnEnterLoading();
}

GS_Loading::GS_Loading(LoadingServices* services, std::unique_ptr<kovo::stream::MemoryStream> levelStream,
                       std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> companions,
                       const kovo::String& library, int32_t nextState)
    : GS_Loading(services, std::move(levelStream), library, nextState) {
  companions_ = std::move(companions);
}

GS_Loading::~GS_Loading() {
  // The world this state loaded goes with it: the garage's cars in it first, then the level, then
  // its records.
  const bool hadLevel = level_ != nullptr;
  if (hadLevel) services_->ReleaseGarageCars();
  level_.reset();
  if (hadLevel) {
    if (orlet::Database* database = orlet::Database::GetInstance()) database->Clear();
  }
  if (video::TextureLoader::HasInstance()) video::TextureLoader::GetInstance().PurgeUnused();
}

void GS_Loading::Enter() {
  if (Game* game = Game::Get()) {
    game->SetOneStepPerFrame(true);
    game->SetKeepStepping(true);
    if (InputMap* input = game->GetInputMap()) input->Reset();
  }
  FlashUIBridge::Get().ShowLoadingScreen();
  hintDue_ = true;
}

void GS_Loading::Exit() {
  if (Game* game = Game::Get()) {
    game->SetOneStepPerFrame(false);
    game->SetKeepStepping(false);
  }
  FlashUIBridge::Get().HideLoadingScreen();
}

void GS_Loading::ShowHint() {
  hintDue_ = false;
  if (hintPosition_ < 0) {
    hintOrder_.resize(kHintCount);
    for (int32_t i = 0; i < kHintCount; ++i) hintOrder_[i] = static_cast<uint8_t>(i + 1);
    for (int32_t i = 0; i < kHintCount; ++i) std::swap(hintOrder_[i], hintOrder_[i + std::rand() % (kHintCount - i)]);
    hintPosition_ = 0;
  }
  hintNumber_ = hintOrder_[hintPosition_];
  char id[48];
  std::snprintf(id, sizeof(id), "STR_LOADING_HINT2_%d", hintNumber_);
  FlashUIBridge::Get().SetLoadingText(services_->GetText(id));
}

void GS_Loading::Fail(const std::string& what) {
  failed_ = true;
  failedStep_ = step_;
  kovo::log::Warning("loading: step %d failed: %s", step_, what.c_str());
  services_->OnLoadFailed(step_, nextState_, what);
  level_.reset();
  if (orlet::Database* database = orlet::Database::GetInstance()) database->Clear();
  // A race that cannot load goes to the garage once; a garage that cannot load stays here.
  if (nextState_ == kNextGamePlay) {
    GameStatePtr garage = services_->CreateGarageLoadingState();
    if (garage != nullptr) {
      GameStateStack& stack = GameStateStack::Get();
      Exit();
      GameState* pushed = garage.get();
      stack.Push(std::move(garage));
      if (pushed->IsLoaded()) pushed->Enter();
    }
  }
}

void GS_Loading::UpdateState() {
  if (failed_ || step_ > kLastStep) return;
  if (!services_->IsOnlineReady()) return;
  if (hintDue_ && step_ == 0) ShowHint();
  ++ticks_;
  if (startCountdown_-- >= 2) return;
  if (services_->GetPurgeCountdown() >= 1) {
    startCountdown_ = 100;
    return;
  }
  if (!UpdateDownloadFeedback()) return;
  if (step_ < kLastStep && ticks_ % 10 == 0) FlashUIBridge::Get().SetPercentage(kStepPercentage[step_]);
  const int32_t before = step_;
  if (RunStep() && !failed_) {
    kovo::log::Print("loading: step %d done", before);
    if (step_ == before) ++step_;
    ticks_ = -1;
  }
}

bool GS_Loading::RunStep() {
  switch (step_) {
    case 0:
      services_->PauseSoundGroup("music", kMusicFadeMs);
      services_->PauseSoundGroup("sfx", kMusicFadeMs);
      services_->PauseSoundGroup(services_->GetEngineSoundGroup().c_str(), 0);
      return true;
    case 1:
      // The overlay is on screen a moment before the heavy steps.
      return services_->NowMs() - createdMs_ >= kWaitAfterCreationMs;
    case 2:
      // The world below goes now, top state first, just before the next one is built.
      ReplaceStatesWithTop();
      // With a save the main menu is built ahead of its push; otherwise at the end.
      prepared_.reset();
      if (nextState_ == kNextMainMenu && services_->HasSaveFile()) prepared_ = services_->CreateNextState(kNextMainMenu);
      return true;
    case 3:
      return true;
    case 4: {
      ReadTutorialFlags();
      services_->StopAllSounds();
      level_.reset();
      if (orlet::Database* database = orlet::Database::GetInstance()) database->Clear();
      services_->ReleaseGarage();
      // The caches and managers start afresh once nothing of the old world holds their models,
      // animations, shapes and trails, and before the new garage reads its cars.
      services_->PurgeModelCaches();
      services_->RebuildWorldManagers();
      services_->LoadQuests();
      // The tutorials' overlay and list once the quests are there; the launch tutorials start.
      if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->Init();
      // A first start (the first tutorial step not done) runs the tutorial race whatever was to
      // follow.
      if (const TutorialManager* tutorials = TutorialManager::Get();
          tutorials != nullptr && tutorials->IsTutorialRunning() && nextState_ != kNextGamePlay) {
        kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
        if (profile == nullptr || !profile->GetQuestProgress().IsCompleted(kovo::String(kFirstTutorialStep))) {
          kovo::log::Print("loading: a first start runs the tutorial race");
          nextState_ = kNextGamePlay;
          tutorialRace_ = true;
          prepared_.reset();
        }
      }
      Game* game = Game::Get();
      level_ = std::make_unique<GameLevel>(game != nullptr ? &game->GetPerformanceSettings() : nullptr);
      level_->SetScriptHost(&LevelScriptHost::GetGameHost());
      level_->SetLevelName(levelName_);
      level_->UseTextInput();
      services_->CreateGarage();
      cursor_ = 0;
      return true;
    }
    case 5:
      if (services_->IsContentDownloadWanted() && !services_->IsContentReady()) return false;
      // The player's car, and a race's boss and trial cars, are in place before the libraries
      // that name them are read.
      if (!IsCarInPlace(services_->GetCurrentCarName(), false)) return false;
      if (nextState_ == kNextGamePlay &&
          (!IsCarInPlace(services_->GetQuestBossCar(), true) || !IsCarInPlace(services_->GetQuestTrialCar(), false))) {
        return false;
      }
      if (!LoadLibrariesAndLevel()) return false;
      cursor_ = 0;
      return true;
    case 6: {
      orlet::Database* database = orlet::Database::GetInstance();
      if (database == nullptr || !database->InitStep(cursor_, kSliceMs)) return false;
      cursor_ = 0;
      return true;
    }
    case 7: {
      orlet::Database* database = orlet::Database::GetInstance();
      if (database == nullptr || !database->StartStep(cursor_, kSliceMs)) return false;
      cursor_ = 0;
      if (!level_->FinishLoading()) {
        Fail("level " + levelName_.ToStdString() + " has no level definition");
        return false;
      }
      services_->PrepareModels();
      return true;
    }
    case 8:
      HideEntities();
      if (PoliceChase* chase = PoliceChase::Get()) chase->Reset(false);
      ReadStreamingList();
      streamingCursor_ = 0;
      // The HUD movie's load and start, and the old HUD's release, cost the race's first frame
      // milliseconds: they are done here, under the loading screen.
      if (nextState_ == kNextGamePlay) {
        services_->PrepareRaceHud();
        // The player's car model loads here too, and the warm-up steps that follow draw it.
        services_->PrepareRaceCar();
      }
      return true;
    case 9:
      if (!services_->PreloadStreamingTextures(streamingList_, &streamingCursor_, kSliceMs)) return false;
      // The last loading step a frame of the loading screen ends: the next frame hands over.
      if (nextState_ == kNextGamePlay) host::FaultInHeapHeadroom(kRaceHeapHeadroom);
      return true;
    case kLastStep:
      // With content downloads the next screen waits until the tutorials had their say.
      if (services_->IsContentDownloadWanted() && TutorialManager::Get() != nullptr &&
          !TutorialManager::Get()->WasStartAttempted()) {
        return false;
      }
      PushNextState();
      step_ = kLastStep + 1;
      return true;
    default:
      return false;
  }
}

bool GS_Loading::LoadLibrariesAndLevel() {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) {
    Fail("no entity database");
    return false;
  }
  orlet::EntityFactory* factory = services_->GetEntityFactory();
  std::vector<std::string> wanted;
  // The level's own libraries when it has no quest: named explicitly, so they must be there.
  std::string ownLibrary;
  if (nextState_ == kNextGamePlay) {
    wanted = services_->GetRaceLibraryNames();
    if (wanted.empty()) {
      // A level without a quest (a level in memory, the command line's run): its own libraries.
      kovo::log::Print("loading: no quest libraries; reading %s and the shared ones", library_.c_str());
      if (!library_.IsNull() && !library_.IsEmpty()) {
        ownLibrary = library_.ToStdString();
        wanted.push_back(ownLibrary);
      }
    }
    for (const char* shared : kSharedLibraries) wanted.emplace_back(shared);
    // The race streams its textures again (the menu had them at full quality).
    if (video::TextureLoader::HasInstance()) video::TextureLoader::GetInstance().SetFullQuality(false);
  } else {
    if (!library_.IsNull() && !library_.IsEmpty()) wanted.push_back(library_.ToStdString());
    if (nextState_ == kNextMainMenu) {
      for (std::string& name : services_->GetMenuLibraryNames()) wanted.push_back(std::move(name));
    }
  }
  // Every listed file that contains a wanted name, in name order ("dlc" matches every file with it).
  std::set<std::string> files;
  std::vector<std::string> listed = services_->ListLibraryFiles();
  for (const auto& [name, stream] : companions_) {
    const std::string file = name.ToStdString();
    if (Lower(file).size() >= 9 && Lower(file).compare(Lower(file).size() - 9, 9, "bliborlet") == 0) listed.push_back(file);
  }
  bool ownLibraryFound = false;
  for (const std::string& file : listed) {
    const std::string lower = Lower(file);
    if (!ownLibrary.empty() && lower.find(Lower(ownLibrary)) != std::string::npos) ownLibraryFound = true;
    for (const std::string& name : wanted) {
      if (lower.find(Lower(name)) != std::string::npos) {
        files.insert(file);
        break;
      }
    }
  }
  if (!ownLibrary.empty() && !ownLibraryFound) {
    Fail("no library file matches " + ownLibrary);
    return false;
  }
  if (files.empty()) {
    Fail("no library file matches " + library_.ToStdString());
    return false;
  }
  bool first = true;
  for (const std::string& file : files) {
    bool loaded = false;
    if (stream::MemoryStream* companion = FindCompanion(file)) {
      loaded = first ? database->LoadLibraries(companion, factory, file.c_str())
                     : database->AddLibraries(companion, factory, file.c_str());
    } else {
      loaded = first ? database->LoadLibrariesFile(kovo::String(file.c_str()), factory)
                     : database->AddLibrariesFile(kovo::String(file.c_str()), factory);
    }
    if (!loaded) {
      Fail("libraries " + file + " do not load");
      return false;
    }
    loadedLibraries_.push_back(file);
    first = false;
  }
  bool levelLoaded = false;
  if (levelStream_ != nullptr) {
    levelLoaded = database->LoadLevel(levelStream_.get(), factory, "level in memory");
  } else {
    levelLoaded = database->LoadLevelFile(levelName_, factory);
  }
  if (!levelLoaded) {
    Fail("level " + (levelStream_ != nullptr ? std::string("in memory") : levelName_.ToStdString()) + " does not load");
    return false;
  }
  level_->OnLevelLoaded();
  return true;
}

void GS_Loading::ReadStreamingList() {
  streamingList_.clear();
  std::string name = levelName_.IsNull() ? std::string() : levelName_.ToStdString();
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.empty()) return;
  name += "_streaming.data";
  std::unique_ptr<stream::IStream> opened;
  stream::IStream* in = FindCompanion(name);
  if (in == nullptr) {
    opened.reset(stream::StreamMgr::GetInstance().Open(String(name.c_str())));
    in = opened.get();
  }
  if (in == nullptr) {
    kovo::log::Print("loading: no texture streaming list %s", name.c_str());
    return;
  }
  orlet::RecordDB table;
  if (!table.Read(*in)) {
    kovo::log::Print("loading: texture streaming list %s is damaged; none used", name.c_str());
    return;
  }
  for (const auto& [texture, value] : table) {
    video::TextureStreamingEntry entry;
    if (value.type == orlet::RecordDB::kTypeBlob &&
        video::ParseStreamingRecord(texture, value.GetBlob(), value.GetBlobSize(), &entry)) {
      streamingList_.push_back(entry);
    }
  }
}

void GS_Loading::ShowCarAlert() {
  std::weak_ptr<GS_Loading*> target = alertTarget_;
  LoadingServices* services = services_;
  FlashUIBridge::Get().ShowAlert(services_->GetText("STR_ERROR_DOWNLOADING"), std::string(),
                                 services_->GetText("STR_BTN_RETRY"), [target, services]() {
                                   if (std::shared_ptr<GS_Loading*> state = target.lock()) {
                                     (*state)->OnRetryCarDownload();
                                   } else {
                                     services->ClearCarDownloadError();
                                   }
                                 });
}

bool GS_Loading::IsCarInPlace(const std::string& car, bool boss) {
  if (car.empty() || !services_->AreCarDownloadsEnabled()) return true;
  const std::string asset = services_->GetCarAssetName(car);
  if (asset.empty() || services_->IsAssetInstalled(asset)) return true;
  const uint64_t now = services_->NowMs();
  const LoadingServices::DownloadProgress progress = services_->GetAssetProgress(asset);
  FlashUIBridge& overlay = FlashUIBridge::Get();
  bool showProgress = boss;
  if (!alertShown_) {
    showProgress = true;
    if ((!alertEverShown_ || now - lastErrorAlertMs_ > kAlertSpacingMs) && !progress.transferActive) {
      ShowCarAlert();
      overlay.HideLoadingMessage();
      alertShown_ = true;
      if (!boss) {
        alertEverShown_ = true;
        lastErrorAlertMs_ = now;
      }
    } else if (progress.total > 0) {
      overlay.ShowLoading(services_->GetText("STR_DOWNLOADING_DATA"));
    }
  }
  if (showProgress) overlay.UpdateLoading(progress.done, progress.total, "STR_DOWNLOADING_CAR");
  feedbackEverShown_ = true;
  lastProgressMs_ = now;
  if (services_->IsContentOnline()) services_->RequestAsset(asset);
  return false;
}

void GS_Loading::OnRetryCarDownload() {
  services_->ClearCarDownloadError();
  alertShown_ = false;
}

bool GS_Loading::UpdateDownloadFeedback() {
  if (!services_->IsContentDownloadWanted()) return true;
  // The tutorials open the gate for the download feedback (a tutorial pack is wanted).
  if (TutorialManager::Get() != nullptr && !TutorialManager::Get()->IsDlcGateOpen()) return true;
  const uint64_t now = services_->NowMs();
  if (feedbackEverShown_ && now - lastProgressMs_ < kFeedbackSpacingMs) return true;
  const LoadingServices::DownloadProgress progress = services_->GetDownloadProgress();
  FlashUIBridge& overlay = FlashUIBridge::Get();
  if (!alertShown_) {
    if ((!alertEverShown_ || now - lastErrorAlertMs_ > kAlertSpacingMs) && !progress.transferActive) {
      // One alert at a time; its button reaches this state only while it lives.
      std::weak_ptr<GS_Loading*> target = alertTarget_;
      LoadingServices* services = services_;
      overlay.ShowAlert(services_->GetText("STR_ERROR_DOWNLOADING"), std::string(), services_->GetText("STR_BTN_RETRY"),
                        [target, services]() {
                          if (std::shared_ptr<GS_Loading*> state = target.lock()) {
                            (*state)->OnRetryDownload();
                          } else {
                            services->ClearDownloadError();
                          }
                        });
      overlay.HideLoadingMessage();
      alertShown_ = true;
      alertEverShown_ = true;
      return false;
    }
    if (!services_->HasSpaceForDownload()) {
      overlay.HideLoadingMessage();
    } else if (progress.total > 0) {
      overlay.ShowLoading(services_->GetText("STR_DOWNLOADING_DATA"));
    }
  }
  if (progress.total > 0) overlay.UpdateLoading(progress.done, progress.total, "STR_LOADING_PROGRESSION");
  feedbackEverShown_ = true;
  lastProgressMs_ = now;
  return true;
}

void GS_Loading::OnRetryDownload() {
  lastErrorAlertMs_ = services_->NowMs();
  services_->ClearDownloadError();
  alertShown_ = false;
}

void GS_Loading::HideEntities() {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return;
  // The level's entities wait hidden and disabled until their race or menu shows them.
  for (uint32_t i = 0; i < database->GetEntityCount(); ++i) {
    if (auto* shown = dynamic_cast<orlet::Entity*>(database->GetEntityAt(i))) {
      shown->SetVisible(false);
      shown->SetEnabled(false);
    }
  }
}

void GS_Loading::ReadTutorialFlags() {
  hasFirstTutorialQuest_ = false;
  hasSecondTutorialQuest_ = false;
  for (const std::string& key : services_->GetProgressKeys()) {
    // Keys compare without regard to letter case.
    if (Lower(key) == Lower(kFirstTutorialQuest)) hasFirstTutorialQuest_ = true;
    if (Lower(key) == Lower(kSecondTutorialQuest)) hasSecondTutorialQuest_ = true;
  }
}

stream::MemoryStream* GS_Loading::FindCompanion(const std::string& name) {
  auto it = companions_.find(kovo::String(name.c_str()));
  if (it == companions_.end() || it->second == nullptr) return nullptr;
  it->second->Seek(0);
  return it->second.get();
}

void GS_Loading::PushNextState() {
  FlashUIBridge::Get().HideLoadingMessage();
  if (level_ != nullptr && level_->GetCameraManager() != nullptr) level_->GetCameraManager()->ClearControllers();
  services_->PrepareGarage(nextState_);
  if (!services_->RunGlobalScript()) {
    Fail("level " + levelName_.ToStdString() + " has no level definition for GlobalScript");
    return;
  }
  if (nextState_ == kNextGamePlay) services_->ClearSavedRace();
  services_->SetCurrentLevel(levelStream_ != nullptr ? kovo::String() : library_,
                             levelStream_ != nullptr ? kovo::String() : levelName_, nextState_);
  static const char* const kNextNames[] = {kStateSplashScreen, kStateMainMenu, kStateGamePlay};
  const char* wanted = nextState_ >= 0 && nextState_ <= kNextGamePlay ? kNextNames[nextState_] : "";
  GameStatePtr next;
  // A state built ahead is pushed only when it is the one that follows.
  if (prepared_ != nullptr && std::string(prepared_->GetName()) == wanted) next = std::move(prepared_);
  prepared_.reset();
  if (next == nullptr) next = services_->CreateNextState(nextState_);
  if (next == nullptr) {
    kovo::log::Print("loading: no state for next state %d; an empty state follows", nextState_);
    next = std::make_shared<EmptyGameState>();
  }
  // The tutorial race is what a player meets, whichever level file holds it.
  if (tutorialRace_ && nextState_ == kNextGamePlay) {
    kovo::log::Debug("loading: the tutorial race is played on %s", levelName_.c_str());
    kovo::log::Info("loading: the tutorial race loaded; %s follows", next->GetName());
  } else {
    kovo::log::Info("loading: %s loaded; %s follows",
                    levelStream_ != nullptr ? "the editor's level" : levelName_.c_str(), next->GetName());
  }
  GameStateStack& stack = GameStateStack::Get();
  if (GameState* top = stack.Top()) top->Exit();
  GameState* pushed = next.get();
  stack.Push(std::move(next));
  if (pushed->IsLoaded()) pushed->Enter();
}

void GS_Loading::Draw() {
  Game* game = Game::Get();
  if (step_ < kLastStep) {
    // The game's frame draws the loading overlay onto the screen.
    if (video::Driver* driver = video::GetCurrentDriver()) driver->SetRenderTarget(video::RenderTargetPtr());
    // The rasteriser builds its code for each technique's states at its first draw, which costs a
    // software rasteriser milliseconds a technique: that is paid here, under the loading screen,
    // and not in the frame that hands over to the race (its update pushes the race). Every frame
    // of the step warms them: a draw's states include what the frame's other draws left bound,
    // which the first warm-up cannot know; the later ones cost next to nothing.
    if (game != nullptr && nextState_ == kNextGamePlay && step_ >= kWarmUpStep) {
      WarmUpRaceDraws(*game);
    }
    return;
  }
  // The last frame before the next state: the shader programs of techniques loaded since the
  // warm-up are built under an opaque black screen (the others draw at no cost by now).
  if (game == nullptr) return;
  // The loading's last frame is drawn twice (the game draws a loading frame twice); once is enough.
  if (nextState_ == kNextGamePlay && !lastFrameWarmedUp_) {
    lastFrameWarmedUp_ = true;
    WarmUpRaceDraws(*game);
  }
  if (video::Painter* painter = game->GetPrimitivePainter()) {
    painter->DrawFullScreenQuad(kOpaqueBlack);
    painter->Flush();
  }
}

}  // namespace kovo::states
