/*
 * Carries a level from construction through loading and racing to teardown. The constructor builds
 * the cameras and managers, OnLevelLoaded sorts the database's records and creates the scene
 * manager, FinishLoading applies gravity and volumes, and StartRace starts the level design before
 * spawning. Three file-level pointers hold the current level, the camera maker and the race link,
 * and the link is tested for null before each use. The physics factory and world are made on first
 * request rather than in the constructor. Teardown lets go of raw entity pointers before it clears
 * the database that holds the entities, so a new member that refers to an entity needs a matching
 * step there.
 */
#include "game/level/game_level.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/light_mgr.h"
#include "engine/ext/physics_debug_line_view.h"
#include "engine/ext/physics_world.h"
#include "engine/ps/particle_mgr.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/render_target.h"
#include "engine/video/window.h"
#include "engine/video/texture_loader.h"
#include "engine/video/texture_resource.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/level/lens_flare.h"
#include "engine/ext/sound_mgr.h"
#include "game/app/performance_settings.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/breakable.h"
#include "game/level/chunk_lane.h"
#include "game/level/deco.h"
#include "game/level/game_entity.h"
#include "game/level/level_lua.h"
#include "game/level/level_records.h"
#include "game/level/material_entity.h"
#include "game/level/physics_material.h"
#include "game/level/script_host.h"
#include "game/level/track_chunk.h"
#include "game/level/unbreakable.h"
#include "game/level/visibility_zone.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_class.h"

namespace {

GameLevel* g_currentLevel = nullptr;
// Read once, by the constructor: a maker installed later affects only levels built after it.
GameLevel::CameraRigMaker g_cameraRigMaker = nullptr;
LevelRaceLink* g_raceLink = nullptr;

constexpr float kSceneFov = 0.7853982f;
constexpr float kSceneNear = 0.5f;
constexpr float kSceneFar = 10000.0f;
constexpr uint32_t kParticleAxisRefresh = 7;
constexpr float kParticleMinDepth = 0.3f;
constexpr float kSmallObjectRadius = GameLevel::kSmallObjectCullRadius;
constexpr float kSmallObjectDistance = GameLevel::kSmallObjectCullDistance;
constexpr float kMinScreenSize = 12.0f;
constexpr float kDefaultCameraFov = 0.7853982f;  // 45 degrees
// In per cent, like the sound parameters; ApplyStoredVolumes divides by 100, so this gives 0.5.
constexpr float kDefaultPlayVolume = 50.0f;

// Exact entity names, looked up and hidden by FinishLoading; a name the level does not contain is
// skipped.
constexpr const char* kHiddenNitroDecos[] = {"Nitro1",           "Nitro2",           "Nitro3",
                                             "Nitro_envelope_1", "Nitro_envelope_2", "Nitro_envelope_3"};

// Indexed by the Page enum, so order and length must match it. OnLevelLoaded gives the entries
// before kRenderPage (0 to 2) the category columns and the last two the timing columns.
const char* const kPageNames[] = {"Enviroment", "Cars", "Props", "GameLevelRender", "GameLevelUpdate"};

// The column types of the statistics protocol: 10 an unsigned count, 13 a float.
constexpr uint32_t kColumnCount = 10;
constexpr uint32_t kColumnFloat = 13;

// SetColumnType takes no column argument, so each call has to stay directly behind the AddColumn
// it belongs to. Columns without such a call keep the page's default type.
void AddCategoryColumns(kovo::StatPage& page) {
  page.AddColumn("Object");
  page.AddColumn("Model");
  page.AddColumn("Dips");
  page.SetColumnType(kColumnCount);
  page.AddColumn("TriCount");
  page.SetColumnType(kColumnCount);
  page.AddColumn("CullStatus");
  page.AddColumn("CameraDist");
  page.SetColumnType(kColumnFloat);
  page.AddColumn("Animation");
}

void AddTimingColumns(kovo::StatPage& page) {
  page.AddColumn("Name");
  page.AddColumn("Class");
  page.AddColumn("Update Time (us)");
}

}  // namespace

GameLevel::GameLevel(const PerformanceSettings* settings) {
  // Declared at constructor scope because the reference below may bind to it and is read until the
  // end of the constructor.
  const PerformanceSettings defaults;
  const PerformanceSettings& performance = settings != nullptr ? *settings : defaults;

  // 1. Current level; counters and state bytes start cleared (member initialisers).
  g_currentLevel = this;
  // 2. The entity arrays start empty and grow to kFirstListCapacity first.
  // 3. Fog: factor 0 over 2000 ms, colour (1,1,1,1), range (10, 50) (member initialisers).
  // 4. Switches, reflections, light shafts.
  postEffectsMaster_ = true;
  reflectionTagName_ = kovo::String(kNightReflectionTag);
  // 6. Managers of the scene.
  lightMgr_ = std::make_unique<kovo::ext::LightMgr>();
  particleMgr_ = std::make_unique<ps::ParticleMgr>();
  particleMgr_->SetAxisRefreshInterval(kParticleAxisRefresh);
  particleMgr_->SetMinDepth(kParticleMinDepth);
  surfaceMaterials_ = std::make_unique<PhysicsMaterialRegistry>();
  camera_ = std::make_unique<kovo::scene::Camera>();
  camera_->SetFov(kSceneFov);
  camera_->SetNearPlane(kSceneNear);
  camera_->SetFarPlane(kSceneFar);
  // The manager keeps working on the raw scene camera pointer, so camera_ is made first here and
  // freed after the manager in Teardown.
  cameraManager_ = std::make_unique<kovo::CameraManager>(camera_.get());
  zoneMap_ = std::make_unique<VisibilityZoneMap>();
  // 5. The camera objects (they may use the camera manager, so they come after it here).
  if (g_cameraRigMaker != nullptr) cameras_ = g_cameraRigMaker(*this);
  // 7. Post-effect techniques.
  LoadPostEffects(performance);
  // 8. Debugger hook and debug options.
  InstallDebuggerHook();
  // Both options capture this level, so Teardown removes them again under the same two names; a
  // renamed option has to be changed in both places.
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
    server->AddOption(
        kovo::String("DisableParticles"), [this](bool on) { disableParticles_ = on ? 1 : 0; },
        [this] { return disableParticles_ != 0; }, kovo::StatServer::kGameOption);
    server->AddOption(
        kovo::String("DisableHUD"), [this](bool on) { disableHud_ = on ? 1 : 0; }, [this] { return disableHud_ != 0; },
        kovo::StatServer::kGameOption);
  }
  // 9. Post-effect switches from the device.
  physicsModeTwo_ = performance.PhysicsMode() == 2;
  postEffectsOn_ = performance.PostEffects();
  // With post effects off, the device's FXAA, HDR and radial blur settings are not read at all,
  // even if they are on.
  if (postEffectsOn_) {
    fxaaOn_ = performance.Fxaa();
    hdrOn_ = performance.hdr;
    radialBlurOn_ = performance.RadialBlur();
    pixelatedOverride_ = false;
  }
  // 10. Focus listeners.
  if (cameras_ != nullptr) {
    // Registered in the order the rig returns them, which is also the order in which SetFocusedCar
    // calls them.
    for (FocusListener* listener : cameras_->GetFocusListeners()) AddFocusListener(listener);
  }
}

// Running the teardown in the destructor body makes its order explicit, instead of leaving it to
// the reverse order of the member declarations. Virtual calls made from it resolve to GameLevel's
// own versions.
GameLevel::~GameLevel() { Teardown(); }

// Goes from users to owners: listeners, controllers and lists first, then the database, then the
// managers and the script state, and the physics world and factory last. Moving a step across the
// database Clear can leave a raw entity pointer behind.
void GameLevel::Teardown() {
  // From here on an entity dying in the teardown gets no new world.
  tearingDown_ = true;
  // The rig is still alive here, which RemoveFocusListener needs because it calls RemoveMembership
  // on each listener.
  if (cameras_ != nullptr) {
    for (FocusListener* listener : cameras_->GetFocusListeners()) RemoveFocusListener(listener);
  }
  // The obstacles' pooled bodies go before the physics factory and world.
  Unbreakable::RigidBodyPool::GetInstance().Clear();
  // The cameras and the pair filter hold the focused car and camera entities' controllers: let
  // go of them before the database frees those entities.
  focusedCar_ = nullptr;
  if (g_raceLink != nullptr) {
    g_raceLink->SetPairFilterCar(nullptr);
    g_raceLink->ClearSpawner();
    g_raceLink->PurgeEntityRefs();
  }
  if (cameraManager_ != nullptr) cameraManager_->ClearControllers();
  for (std::unique_ptr<kovo::video::Material>& material : postEffects_) material.reset();
  chain_.clear();
  // The rig shuts down while the camera manager and the entities still exist; the rig object
  // itself is freed only further down.
  if (cameras_ != nullptr) cameras_->Shutdown();
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
    // The handler captures this level. The flag makes sure that a level which installed no handler
    // does not remove one set by somebody else.
    if (debuggerHookInstalled_) server->SetCommandHandler(nullptr);
  }
  // With the lists emptied before the database is cleared, an entity that delists itself while it
  // is destroyed simply finds nothing to remove.
  updateList_.clear();
  renderList_.clear();
  autoActivated_.clear();
  occluders_.clear();
  chunkLanes_.clear();
  // The flare manager holds the flare entities: gone before the database frees them.
  lensFlares_.reset();
  if (orlet::Database* database = GetDatabase()) {
    database->Clear();
    // Takes the Lua state away from the database before the VM is closed below.
    database->SetScriptHost(nullptr);
  }
  globalParams_ = nullptr;
  levelDesign_ = nullptr;
  ChunkLane::ClearPathCache();
  TrackChunkSequencer::ClearRegistry();
  cameraManager_.reset();
  lightMgr_.reset();
  surfaceMaterials_.reset();
  particleMgr_.reset();
  zoneMap_.reset();
  sceneMgr_.reset();
  // Closes the VM only if the host still holds the one this level opened; if the host has moved on
  // to another VM, that one is left running.
  if (scriptHost_ != nullptr && luaVM_ != nullptr && luaVM_ == scriptHost_->GetVM()) scriptHost_->CloseVM();
  luaVM_ = nullptr;
  // Can be freed now because the camera manager, whose controllers were cleared above, no longer
  // exists.
  defaultCamera_.reset();
  camera_.reset();
  cameras_.reset();
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
    server->RemoveOption(kovo::String("DisableParticles"));
    server->RemoveOption(kovo::String("DisableHUD"));
  }
  // Detaches the view before it is destroyed, so the world never draws into a dead sink. The
  // member is read directly because GetPhysicsWorld answers null once tearingDown_ is set.
  if (physicsWorld_ != nullptr && collisionView_ != nullptr) physicsWorld_->SetDebugSink(nullptr);
  collisionView_.reset();
  physicsWorld_ = nullptr;
  if (physicsFactory_ != nullptr) physicsFactory_->DestroyWorld();
  physicsFactory_.reset();
  // Another level may have been made current in the meantime, and it must stay so.
  if (g_currentLevel == this) g_currentLevel = nullptr;
}

GameLevel* GameLevel::GetCurrent() { return g_currentLevel; }
void GameLevel::SetCurrent(GameLevel* level) { g_currentLevel = level; }
void GameLevel::SetCameraRigMaker(CameraRigMaker maker) { g_cameraRigMaker = maker; }
void GameLevel::SetRaceLink(LevelRaceLink* link) { g_raceLink = link; }
LevelRaceLink* GameLevel::GetRaceLink() { return g_raceLink; }

orlet::Database* GameLevel::GetDatabase() const {
  // A database given through SetDatabase takes precedence; the global instance is only the
  // fallback.
  return database_ != nullptr ? database_ : orlet::Database::GetInstance();
}

// --- Life cycle ---

void GameLevel::OnLevelLoaded() {
  // A second call does nothing. loaded_ is set near the end, once the lists, the script state and
  // the scene manager exist.
  if (loaded_) return;
  // Flares are gathered here first because their manager is created only after the walk.
  std::vector<LensFlareEntity*> flares;
  if (orlet::Database* database = GetDatabase()) {
    for (uint32_t i = 0; i < database->GetEntityCount(); ++i) {
      orlet::DataEntity* record = database->GetEntityAt(i);
      const orlet::RecordClass* recordClass = record != nullptr ? record->GetRecordClass() : nullptr;
      if (recordClass == nullptr) continue;
      GameEntity* game = dynamic_cast<GameEntity*>(record);
      if (game == nullptr) continue;
      const kovo::String& name = recordClass->GetName();
      // With several such records the last one in database order wins, whereas FindEntityOfClass
      // returns the first match.
      if (name == "GlobalParams") {
        globalParams_ = game;
      } else if (name == "Occluder") {
        AddListed(occluders_, game);
      } else if (LensFlareEntity* flare = kovo::TypeCast<LensFlareEntity>(game)) {
        flares.push_back(flare);
      } else if (name == "ChunkLane") {
        AddListed(chunkLanes_, game);
      }
    }
  }
  lensFlares_ = std::make_unique<LensFlareMgr>();
  if (Game* game = Game::Get()) lensFlares_->SetPainter(game->GetVertexColourPainter());
  for (LensFlareEntity* flare : flares) lensFlares_->AddFlare(flare);
  // The level's one Lua state is its script host's; a level without a host runs no scripts.
  luaVM_ = scriptHost_ != nullptr ? scriptHost_->OpenVM() : nullptr;
  // Movie event tracks call script functions in the same state.
  if (orlet::Database* database = GetDatabase()) database->SetScriptHost(luaVM_ != nullptr ? luaVM_->GetState() : nullptr);
  sceneMgr_ = std::make_unique<kovo::scene::SceneMgr>();
  sceneMgr_->SetCamera(camera_.get());
  sceneMgr_->SetDistanceCulling(kSmallObjectRadius, kSmallObjectDistance);
  sceneMgr_->SetOcclusionCulling(true);
  sceneMgr_->SetMinScreenSize(kMinScreenSize);
  // Pages 0, 1 and 2 lie below kRenderPage and get the category columns; pages 3 and 4 get the
  // timing columns.
  for (uint32_t page = 0; page < kPageCount; ++page) {
    pages_[page].SetName(kovo::String(kPageNames[page]));
    if (page < kRenderPage) {
      AddCategoryColumns(pages_[page]);
    } else {
      AddTimingColumns(pages_[page]);
    }
  }
  // Without a video driver the texture loader is not asked and the cookie stays null.
  if (kovo::video::GetCurrentDriver() != nullptr) {
    spotCookie_ = kovo::video::TextureLoader::GetInstance().Get(kovo::String("spotcookie.tga"));
  }
  loaded_ = true;
  SetReflectionMode(reflectionsOn_, true);
  // The car viewer shows the frame over what lies behind the window: the screen clears transparent.
  const kovo::Application* application = kovo::GetApplication();
  // Alpha is 0 only when an application exists and has the setting; without an application the
  // screen clears opaque.
  SetScreenClearAlpha(application != nullptr && application->HasSetting(kovo::String(kCarViewerSetting)) ? 0.0f : 1.0f);
}

void GameLevel::SetScreenClearAlpha(float alpha) {
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  kovo::video::Window* window = driver != nullptr ? driver->GetWindow() : nullptr;
  // Without a driver, window or default target the call does nothing and the alpha is not
  // remembered for later.
  if (window == nullptr || window->GetDefaultRenderTarget() == nullptr) return;
  const float colour[4] = {0.0f, 0.0f, 0.0f, alpha};
  window->GetDefaultRenderTarget()->SetClearColor(colour);
}

// The level definition is checked before anything is changed, so a false result leaves the level
// as it was and the call can be repeated. After a success, further calls return true at once
// without repeating the steps.
bool GameLevel::FinishLoading() {
  if (loadingFinished_) return true;
  LevelDef* definition = LevelDef::GetCurrent();
  if (definition == nullptr) {
    kovo::log::Print("GameLevel: level %s has no \"leveldef\"", levelName_.IsNull() ? "?" : levelName_.c_str());
    return false;
  }
  if (orlet::Database* database = GetDatabase()) {
    for (const char* name : kHiddenNitroDecos) {
      // A name that is not found, or an object that is not an orlet::Entity, gives null in the
      // cast and is passed over.
      if (orlet::Entity* deco = dynamic_cast<orlet::Entity*>(database->FindEntityByName(kovo::String(name)))) {
        deco->SetVisible(false);
      }
    }
  }
  // This may be the call that creates the world, since GetPhysicsWorld makes it on demand.
  kovo::physics::PhysicsWorld* world = GetPhysicsWorld();
  if (world != nullptr) {
    if (g_raceLink != nullptr) g_raceLink->InstallPairFilter(world);
    float gravity = 0.0f;
    // The value is used as the z component with its sign unchanged: -9.8 in the record gives the
    // vector (0, 0, -9.8).
    if (globalParams_ != nullptr && globalParams_->GetParamFloat(kovo::String("Gravity"), gravity)) {
      world->SetGravity(kovo::math::Vec3(0.0f, 0.0f, gravity));
    } else {
      kovo::log::Print("GameLevel: no \"Gravity\" in \"GlobalParams\"; the world keeps its gravity");
    }
  }
  if (cameras_ != nullptr && cameraManager_ != nullptr) {
    // Added without a duplicate test; loadingFinished_ is what keeps this from happening twice.
    if (kovo::CameraManagerListener* listener = cameras_->GetManagerListener()) {
      cameraManager_->GetListeners().Add(listener);
    }
  }
  ApplyStoredVolumes();
  loadingFinished_ = true;
  return true;
}

void GameLevel::StartRace() {
  if (raceStarted_) return;
  // Set before the work starts, so a nested call from one of the steps below returns at once.
  raceStarted_ = true;
  if (g_raceLink != nullptr) g_raceLink->EnableSpawner();
  DebugSettings::Apply();
  levelDesign_ = nullptr;
  if (LevelDef* definition = LevelDef::GetCurrent()) {
    // A race event that is missing or not a GameEntity leaves this null. That is logged, but the
    // race still starts, without a level design.
    levelDesign_ = dynamic_cast<GameEntity*>(definition->defaultRaceEvent);
  }
  if (levelDesign_ == nullptr) kovo::log::Print("GameLevel: level %s has no level-design entity", LevelNameText());
  playerCarValue_ = 0;
  if (g_raceLink != nullptr && !g_raceLink->GetPlayerCarValue(&playerCarValue_)) {
    kovo::log::Print("GameLevel: the player's car definition was not found");
    // Cleared again because the failed call was handed the address of the member and may have
    // written to it.
    playerCarValue_ = 0;
  }
  // The level design starts before the racers are spawned; the score and the race manager are
  // reset only after the spawn.
  StartLevelDesign();
  if (g_raceLink != nullptr) {
    g_raceLink->SpawnRace();
    g_raceLink->ResetScore();
    g_raceLink->ResetRaceManager();
  }
  // Checked after spawning, so a controller activated by the steps above is kept. The fallback is
  // a direct camera owned by the level, because the manager and the rig receive only a raw
  // pointer.
  if (cameraManager_ != nullptr && cameraManager_->GetActiveController() == nullptr) {
    defaultCamera_ = std::make_unique<kovo::DirectCamera>(kovo::math::Vec3(), kovo::math::Quaternion(),
                                                          kDefaultCameraFov);
    if (cameras_ != nullptr) {
      cameras_->SetDefaultController(defaultCamera_.get());
    } else {
      cameraManager_->PushController(defaultCamera_.get(), 0);
    }
  }
}

// The focus goes first, while the car is still there: this switches its engine off, moves the
// takedown listener away and tells the focus listeners before the spawner is cleared.
void GameLevel::ResetRace() {
  SetFocusedCar(nullptr);
  raceStarted_ = false;
  levelDesign_ = nullptr;
  if (g_raceLink != nullptr) g_raceLink->ClearSpawner();
}

// --- Entity lists ---

void GameLevel::AddListed(std::vector<GameEntity*>& list, GameEntity* entity) {
  // The linear search keeps every entity at most once in the list. Appending then asks for room
  // for 16 entries, later 32, 64 and so on.
  if (std::find(list.begin(), list.end(), entity) != list.end()) return;
  // Grow from nothing to a first block, then double.
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(kFirstListCapacity, list.capacity() * 2));
  list.push_back(entity);
}

// Removal keeps the order of the remaining entries and does not set the dirty flag. Both
// directions can invalidate iterators into updateList_, so code that calls entities while walking
// the list must not rely on them.
void GameLevel::SetEntityUpdateListed(GameEntity* entity, bool listed) {
  if (entity == nullptr) return;
  if (listed) {
    AddListed(updateList_, entity);
    updateListDirty_ = true;
  } else {
    updateList_.erase(std::remove(updateList_.begin(), updateList_.end(), entity), updateList_.end());
  }
}

void GameLevel::SetEntityRenderListed(GameEntity* entity, bool listed) {
  if (entity == nullptr) return;
  if (listed) {
    AddListed(renderList_, entity);
    renderListDirty_ = true;
  } else {
    renderList_.erase(std::remove(renderList_.begin(), renderList_.end(), entity), renderList_.end());
  }
}

void GameLevel::AddAutoActivated(AutoActivatedEntity* entity, bool classifyNow) {
  if (entity == nullptr) return;
  // A listed entity returns here, before its activation, rendering or visibility is touched.
  if (std::find(autoActivated_.begin(), autoActivated_.end(), entity) != autoActivated_.end()) return;
  if (classifyNow) {
    // Without a usable camera this changes nothing, and the entity is listed in the state it
    // arrived in.
    ClassifyNow(entity);
  } else {
    SetEntityActive(entity, false);
    entity->SetRenderEnabled(false);
    entity->SetVisible(false);
  }
  autoActivated_.push_back(entity);
}

void GameLevel::RemoveAutoActivated(AutoActivatedEntity* entity) {
  const auto found = std::find(autoActivated_.begin(), autoActivated_.end(), entity);
  if (entity == nullptr || found == autoActivated_.end()) return;
  entity->OnRemovedFromLevel();
  // Searched again because the removal hook runs in between and may change the list, which would
  // invalidate the earlier iterator.
  autoActivated_.erase(std::find(autoActivated_.begin(), autoActivated_.end(), entity));
}

// Only compares the pointer and never follows it, so it can be called from an entity's destructor;
// an unlisted entity changes nothing.
void GameLevel::ForgetAutoActivated(AutoActivatedEntity* entity) {
  autoActivated_.erase(std::remove(autoActivated_.begin(), autoActivated_.end(), entity), autoActivated_.end());
}

void GameLevel::SetEntityActive(GameEntity* entity, bool active) {
  // When the enabled flag already matches, the update setting is left alone too, even if the two
  // differ.
  if (entity == nullptr || entity->HasFlag(orlet::DataEntity::FlagEnabled) == active) return;
  entity->SetEnabled(active);
  // A breakable decides for itself whether it wants updates (a template never does, a broken
  // one stops when it has finished).
  if (kovo::TypeCast<Breakable>(entity) != nullptr) return;
  entity->SetUpdateEnabled(active);
}

// --- Focus ---

void GameLevel::SetFocusedCar(RacerEntity* car) {
  RacerEntity* const old = focusedCar_;
  // Focusing the same car again skips the takedown and engine hand-over, but the listeners below
  // are still called, with old and new equal.
  if (car != old) {
    if (g_raceLink != nullptr) g_raceLink->MoveTakedownListener(old, car);
    SetCarEngineActive(old, false);
    SetCarEngineActive(car, true);
  }
  if (g_raceLink != nullptr) g_raceLink->SetPairFilterCar(car);
  // Stored before the listeners run, so a listener that asks GetFocusedCar already gets the new
  // car.
  focusedCar_ = car;
  // Walk by index up to the count at the start: listeners added meanwhile are first called at
  // the next change, removed ones leave a hole squeezed out afterwards.
  const bool outer = !dispatchingFocus_;
  dispatchingFocus_ = true;
  const size_t count = focusListeners_.size();
  for (size_t i = 0; i < count && i < focusListeners_.size(); ++i) {
    // A null entry is a listener that was removed during this dispatch.
    if (FocusListener* listener = focusListeners_[i]) listener->OnFocusChanged(old, car);
  }
  // A nested call, made by a listener that changes the focus itself, must not compact the list:
  // the outer walk still counts on its indexes. Only the outermost call clears the flag and
  // squeezes out the holes.
  if (!outer) return;
  dispatchingFocus_ = false;
  if (focusListenersHaveHoles_) {
    focusListeners_.erase(std::remove(focusListeners_.begin(), focusListeners_.end(), nullptr), focusListeners_.end());
    focusListenersHaveHoles_ = false;
  }
}

void GameLevel::AddFocusListener(FocusListener* listener) {
  if (listener == nullptr) return;
  // Registering twice is ignored, so each listener holds one membership, matched by the single
  // RemoveMembership on removal.
  if (std::find(focusListeners_.begin(), focusListeners_.end(), listener) != focusListeners_.end()) return;
  focusListeners_.push_back(listener);
  listener->AddMembership();
}

void GameLevel::RemoveFocusListener(FocusListener* listener) {
  const auto found = std::find(focusListeners_.begin(), focusListeners_.end(), listener);
  if (listener == nullptr || found == focusListeners_.end()) return;
  // Erasing during a dispatch would shift later entries under the walk. With A, B and C, if A
  // removed itself at index 0, B would move to 0 and the next step, index 1, would call C and miss
  // B. A null keeps every index in place.
  if (dispatchingFocus_) {
    *found = nullptr;
    focusListenersHaveHoles_ = true;
  } else {
    focusListeners_.erase(found);
  }
  listener->RemoveMembership();
}

// --- Accessors ---

kovo::physics::PhysicsFactory* GameLevel::GetPhysicsFactory() {
  if (tearingDown_) return nullptr;
  // Made on first request; the level owns the factory, while the world it hands out is kept only
  // as a raw pointer.
  if (physicsFactory_ == nullptr) physicsFactory_ = std::make_unique<kovo::physics::PhysicsFactory>();
  return physicsFactory_.get();
}

kovo::physics::PhysicsWorld* GameLevel::GetPhysicsWorld() {
  if (tearingDown_) return nullptr;
  // If the factory has no world yet, the pointer stays null and the next call asks again. Once a
  // world is found, its substep count is set a single time, to 1 or 2.
  if (physicsWorld_ == nullptr) {
    kovo::physics::PhysicsFactory* factory = GetPhysicsFactory();
    physicsWorld_ = factory != nullptr ? factory->GetWorld() : nullptr;
    if (physicsWorld_ != nullptr) {
      // The mode is the world's substep count.
      physicsMode_ = physicsModeTwo_ ? 2 : 1;
      physicsWorld_->SetSubsteps(static_cast<uint32_t>(physicsMode_));
    }
  }
  return physicsWorld_;
}

kovo::scene::Camera* GameLevel::GetCamera() { return camera_.get(); }

ScriptHost* GameLevel::GetScriptHost() { return scriptHost_; }

LuaVM* GameLevel::GetLuaVM() const { return luaVM_; }

uint32_t GameLevel::GetRoadReflectionTag() const { return reflectionTagId_; }

kovo::String GameLevel::GetDefaultTier() const { return kovo::String("T1"); }

// --- Material parameters ---

void GameLevel::SetGlobalShaderUniform(const kovo::String& name, float value) {
  ForEachMaterialParam(name, [value](float) { return value; });
}

// Works on the current value and keeps no original, so calls accumulate: a factor of 0.5 applied
// twice leaves a quarter.
void GameLevel::MultiplyGlobalShaderUniform(const kovo::String& name, float factor) {
  ForEachMaterialParam(name, [factor](float current) { return current * factor; });
}

void GameLevel::ResetGlobalShaderUniform(const kovo::String& name) { (void)name; }

// --- Smaller operations ---

void GameLevel::CollectScriptGarbage() {
  if (luaVM_ != nullptr) luaVM_->CollectGarbage();
}

void GameLevel::SetOcclusionCulling(bool on) {
  // Before OnLevelLoaded there is no scene manager, so the request is dropped, and loading then
  // switches occlusion culling on.
  if (sceneMgr_ != nullptr) sceneMgr_->SetOcclusionCulling(on);
}

void GameLevel::StartLevelDesign() {
  if (RaceEventEntity* design = kovo::TypeCast<RaceEventEntity>(levelDesign_)) design->OnStart();
}

void GameLevel::StartLevelDesignGameplay() {
  if (RaceEventEntity* design = kovo::TypeCast<RaceEventEntity>(levelDesign_)) design->OnStartGameplay();
}

void GameLevel::RestartLevelDesign() {
  if (levelDesign_ == nullptr) return;
  // The design is started again before the gameplay state, if there is one, is moved to the
  // race-end sub-state.
  StartLevelDesign();
  if (g_raceLink != nullptr) {
    if (LevelGameplayView* gameplay = g_raceLink->GetGameplay()) gameplay->SetSubState(kSubStateRaceEnd);
  }
}

void GameLevel::SetCrashCameraMode(int32_t mode) {
  if (cameras_ != nullptr) cameras_->SetCrashCameraMode(mode);
}

bool GameLevel::HandleInput(const InputActionEvent& event) {
  return g_raceLink != nullptr && g_raceLink->HandleInput(event);
}

void GameLevel::ApplyDebugSettings(bool occlusionCulling, bool drawCollisions, kovo::video::Painter* painter) {
  // Null while collision drawing is off, even when the caller passes a painter.
  collisionPainter_ = drawCollisions ? painter : nullptr;
  SetOcclusionCulling(occlusionCulling);
  ApplyCollisionDrawer(GetPhysicsWorld(), painter, camera_.get(), drawCollisions, &collisionView_);
}

// --- Helpers ---

orlet::DataEntity* GameLevel::FindEntityOfClass(const char* className) const {
  orlet::Database* database = GetDatabase();
  if (database == nullptr) return nullptr;
  for (uint32_t i = 0; i < database->GetEntityCount(); ++i) {
    orlet::DataEntity* entity = database->GetEntityAt(i);
    const orlet::RecordClass* recordClass = entity != nullptr ? entity->GetRecordClass() : nullptr;
    // Compares the class name exactly and returns the first match in database order.
    if (recordClass != nullptr && recordClass->GetName() == className) return entity;
  }
  return nullptr;
}

const char* GameLevel::LevelNameText() const { return levelName_.IsNull() ? "?" : levelName_.c_str(); }

// Resolves each volume in layers: a built-in default, then the level's sound parameters, then the
// player's stored settings. The parameters are percentages and the stored values are fractions. A
// music parameter of 80 becomes 0.8, and a stored value of 0.3 then replaces it.
void GameLevel::ApplyStoredVolumes() {
  // The defaults are the play volumes of the global sound parameters, in percent.
  float musicVolume = 100.0f, sfxVolume = 100.0f;
  orlet::DataEntity* soundParams = FindEntityOfClass("GlobalSoundParams");
  if (soundParams == nullptr) {
    kovo::log::Print("GameLevel: level %s has no \"GlobalSoundParams\"; the volumes default to 1.0", LevelNameText());
  } else {
    // The sound parameters' own default is 50 per cent.
    musicVolume = sfxVolume = kDefaultPlayVolume;
    soundParams->GetParamFloat(kovo::String("MusicVolume"), musicVolume);
    soundParams->GetParamFloat(kovo::String("SfxVolume"), sfxVolume);
  }
  // Voice has no level parameter of its own and starts from the effects volume; only the stored
  // settings can set it apart.
  float music = musicVolume / 100.0f, sound = sfxVolume / 100.0f, voice = sfxVolume / 100.0f;
  if (LocalStore* store = LocalStore::GetInstance()) {
    const orlet::RecordDB& settings = store->GetSettings();
    // The value computed so far is passed as the fallback of the lookup.
    music = settings.Get(kovo::String("MusicVolume")).GetFloat(music);
    sound = settings.Get(kovo::String("SoundVolume")).GetFloat(sound);
    voice = settings.Get(kovo::String("VoiceOverVolume")).GetFloat(voice);
  }
  if (kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance()) {
    sounds->SetGroupVolume(kovo::String("music"), music, 0);
    sounds->SetGroupVolume(kovo::String("sfx"), sound, 0);
    sounds->SetGroupVolume(kovo::String("voice"), voice, 0);
  }
}

void GameLevel::ClassifyNow(AutoActivatedEntity* entity) {
  const float fov = camera_ != nullptr ? camera_->GetFov() : 0.0f;
  // Written as a negated range so that NaN is rejected too. A missing camera gives 0 and returns
  // here, which is what makes the camera_ access on the next line valid.
  if (!(fov > 0.0f && fov < kovo::math::kPi)) return;
  const float distance = (entity->GetPosition() - camera_->GetPosition()).Length();
  entity->SetActivationClass(ClassifyActivation(entity->GetActivationRadius(), distance, fov));
  ApplyActivationLevel(entity);
}

void GameLevel::SetCarEngineActive(RacerEntity* car, bool active) {
  // Accepts a null car, so SetFocusedCar can pass the old and the new one without testing either.
  if (car != nullptr && g_raceLink != nullptr) g_raceLink->SetCarEngineActive(car, active);
}

// Visits each pass of each material entity and writes the result straight into the material's
// parameter memory. The change therefore stays until something overwrites it.
template <class Change>
void GameLevel::ForEachMaterialParam(const kovo::String& name, Change change) {
  orlet::Database* database = GetDatabase();
  if (database == nullptr) return;
  for (uint32_t i = 0; i < database->GetEntityCount(); ++i) {
    MaterialEntity* material = dynamic_cast<MaterialEntity*>(database->GetEntityAt(i));
    if (material == nullptr) continue;
    // Loads the passes on demand, so a material not used so far receives the change as well; the
    // first call can therefore be slow.
    if (!material->ArePassesLoaded()) material->LoadPasses();
    kovo::video::Material& passes = material->GetMaterial();
    for (uint32_t pass = 0; pass < passes.GetPassCount(); ++pass) {
      const int32_t index = passes.FindParameter(pass, name);
      if (index < 0) continue;
      const kovo::video::ShaderParameter* decl = passes.GetParameterDecl(pass, index);
      // The type has to be checked before the data is read as a float below: parameters of the
      // same name but another type are left unchanged.
      if (decl == nullptr || decl->GetType() != kovo::video::kUniformFloat) continue;
      float* value = reinterpret_cast<float*>(passes.GetParameterData(pass, index));
      if (value != nullptr) *value = change(*value);
    }
  }
}

// --- Debugger hook ---

void GameLevel::InstallDebuggerHook() {
  kovo::Application* application = kovo::GetApplication();
  kovo::StatServer* server = kovo::StatServer::GetInstance();
  // Whoever reaches the statistics server may run text in the level's state: only while the
  // server runs.
  if (server == nullptr || application == nullptr || !application->HasSetting(kovo::Application::kServerSetting)) {
    return;
  }
  // Installed from the constructor, before a script state exists. A command that arrives before
  // OnLevelLoaded gets "error: no script state".
  server->SetCommandHandler([this](const kovo::String& command) {
    std::string reply;
    const bool ok = RunDebuggerChunk(command.IsNull() ? "" : command.c_str(), &reply);
    return ok ? kovo::String(reply.c_str()) : kovo::String("error: " + reply);
  });
  debuggerHookInstalled_ = true;
}

bool GameLevel::RunDebuggerChunk(const char* text, std::string* reply) {
  // Null before loading, for a level without a script host, and after Teardown has dropped the VM.
  lua_State* state = luaVM_ != nullptr ? luaVM_->GetState() : nullptr;
  if (state == nullptr) {
    reply->assign("no script state");
    return false;
  }
  return RunChunkForReply(state, text, kDebuggerChunkName, reply);
}
