#pragma once

// The loaded level: the one object that owns what a race needs besides the entity records. It
// hands the entity database the game's entity factory, keeps the per-frame update and render
// lists, wakes and puts to sleep the auto-activated entities, owns the physics factory and world,
// the level's cameras, the colour-grading stack, the scene manager and scene camera, the level's
// script state, the particle and light managers and the debug statistics pages, steps the world
// (Update) and draws it with shadows, reflections and post effects (Render).
//
// Exactly one level is current at a time: the level makes itself current when it is built and
// stops being current when it is destroyed; entities do nothing with the lists without one. The
// race side (race manager, spawner, score keeper, police chase, HUD), the camera objects and the
// gameplay state live in libraries above this one or join later: the level reaches them through
// the interfaces below, and does without each while it is absent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/stat_server.h"
#include "engine/ext/observer_list.h"
#include "engine/ext/transitions.h"
#include "engine/video/material.h"
#include "engine/video/texture.h"
#include "game/level/color_grading.h"

namespace kovo {
class CameraController;
class CameraManager;
class CameraManagerListener;
class DirectCamera;
}  // namespace kovo

namespace kovo::ext {
class LightMgr;
}  // namespace kovo::ext

namespace kovo::physics {
class PhysicsWorld;
class PhysicsFactory;
class PhysicsDebugLineView;
struct PhysicsContactManifold;
}  // namespace kovo::physics

namespace kovo::scene {
class BoxOccluder;
class Camera;
class SceneMgr;
}  // namespace kovo::scene

namespace kovo::video {
class Driver;
class Painter;
class Material;
class ShaderParameter;
class RenderTarget;
}  // namespace kovo::video

namespace orlet {
class Database;
class RecordClass;
class DataEntity;
}  // namespace orlet

namespace ps {
class ParticleMgr;
struct ParticleRenderParams;
}  // namespace ps

class AutoActivatedEntity;
class GameEntity;
class LensFlareMgr;
class LevelEntityFactory;
class LightEntity;
class LuaVM;
class MaterialEntity;
class RacerEntity;
class ScriptHost;
class PhysicsMaterialRegistry;
class VisibilityZoneMap;
struct PerformanceSettings;
struct InputActionEvent;

// Told when the level's focused car changes (the cameras follow it). The level counts one
// membership per registration.
class FocusListener : public kovo::Observer {
 public:
  virtual void OnFocusChanged(RacerEntity* oldCar, RacerEntity* newCar) = 0;
};

// The level's camera objects: the camera director, the orbit debug camera and the crash camera
// set. The camera code makes them (GameLevel::SetCameraRigMaker) when a level is built; without a
// maker the level has none and only the camera manager's controllers move the scene camera.
class LevelCameraRig {
 public:
  virtual ~LevelCameraRig() = default;
  // The three focus listeners in the order they are registered: orbit camera, crash set, director.
  virtual std::vector<FocusListener*> GetFocusListeners() = 0;
  // The director's listener of the camera manager's controller stack (null: none).
  virtual kovo::CameraManagerListener* GetManagerListener() = 0;
  // The director's step.
  virtual void UpdateDirector(uint32_t stepMs) = 0;
  // The orbit debug camera's step while its mode is 1.
  virtual void UpdateFreeCamera(uint32_t stepMs) = 0;
  virtual void SetCrashCameraMode(int32_t mode) = 0;
  // Puts the controller into the director's slot 0 and enables that slot without a blend.
  virtual void SetDefaultController(kovo::CameraController* controller) = 0;
  // The "CameraCar" entity the factory made.
  virtual void SetCarCameraEntity(GameEntity* entity) = 0;
  // Unregisters and shuts the director down (before the database is cleared).
  virtual void Shutdown() = 0;
};

// The gameplay state as the level reads it (null outside gameplay).
class LevelGameplayView {
 public:
  virtual ~LevelGameplayView() = default;
  // 2 while racing; 7 ends the race.
  virtual int32_t GetSubState() const = 0;
  virtual void SetSubState(int32_t subState) = 0;
  virtual bool HasParticleEffects() const = 0;
};

// What the level asks of the race code above it: the race manager, the racer spawner, the
// takedown slow-motion listener, the entity reference list, the score keeper, the police chase,
// the race HUD, the collision pair filter, the car definitions and the gameplay state. The race
// code installs one (GameLevel::SetRaceLink); without one these steps are skipped.
// Sets a parameter on a pass of a post-effect material only when the pass and the parameter
// exist (techniques come from data and may have fewer passes).
bool SetPostEffectParameter(kovo::video::Material* material, int32_t pass, const char* name,
                            const kovo::video::ShaderParameter& value);

class LevelRaceLink {
 public:
  virtual ~LevelRaceLink() = default;
  virtual void EnableSpawner() = 0;
  virtual void SpawnRace() = 0;
  virtual void ClearSpawner() = 0;
  virtual void PurgeEntityRefs() = 0;
  virtual void ResetScore() = 0;
  virtual void ResetRaceManager() = 0;
  virtual void UpdateRaceManager(uint32_t stepMs) = 0;
  virtual void UpdatePoliceChase(uint32_t stepMs) = 0;
  virtual void UpdateTakedown(uint32_t stepMs) = 0;
  // MainHud::UpdateTimeCombo while the race HUD exists.
  virtual void UpdateHudCombo(uint32_t stepMs) = 0;
  // Whether the race took the touch.
  virtual bool HandleInput(const InputActionEvent& event) = 0;
  // Moves the takedown listener from the old car to the new one.
  virtual void MoveTakedownListener(RacerEntity* oldCar, RacerEntity* newCar) = 0;
  // CarVisualEntity::SetEngineActive of the car.
  virtual void SetCarEngineActive(RacerEntity* car, bool active) { (void)car, (void)active; }
  // The collision pair filter of the physics world, which holds the focused car.
  virtual void InstallPairFilter(kovo::physics::PhysicsWorld* world) = 0;
  virtual void SetPairFilterCar(RacerEntity* car) = 0;
  // The player car definition's value copied at race start; false when the car is not found.
  virtual bool GetPlayerCarValue(uint32_t* value) = 0;
  // The gameplay state, or null.
  virtual LevelGameplayView* GetGameplay() = 0;
  // Whether the entity is a car, and the car's collision with other (null: the static world).
  virtual bool IsCar(GameEntity* entity) = 0;
  virtual void OnCarCollision(GameEntity* car, GameEntity* other, const kovo::physics::PhysicsContactManifold& contact) = 0;
  // The player's licence-plate text from the profile; false without a profile (no plate drawn).
  virtual bool GetLicensePlate(std::string* text) {
    (void)text;
    return false;
  }
};

class GameLevel {
 public:
  // Render-tag and technique names.
  static constexpr const char* kTrackLevelName = "QF_TRACK.borlet";
  static constexpr const char* kWorldLevelName = "QF_WORLD.borlet";
  static constexpr const char* kPlateFontName = "license_plate.ftt";
  // The scene's small-object culling outside the paraboloid pass: radius and distance.
  static constexpr float kSmallObjectCullRadius = 0.5f;
  static constexpr float kSmallObjectCullDistance = 100.0f;
  static constexpr const char* kDayReflectionTag = "RoadReflectionsDay";
  static constexpr const char* kNightReflectionTag = "RoadReflectionsNight";
  static constexpr const char* kPixelatedCode = "5KOPHANE";
  // The application setting of the car viewer, which draws over a transparent screen.
  static constexpr const char* kCarViewerSetting = "car_viewer";
  static constexpr const char* kDebuggerChunkName = "debugger_test_func";
  static constexpr int32_t kFogBlendMs = 2000;
  // The entity arrays start empty and grow to this many entries first.
  static constexpr uint32_t kFirstListCapacity = 16;

  // Post-effect technique slots.
  enum PostEffect : uint32_t { kPostHdr, kPostRadialBlur, kPostCustom, kPostFxaa, kPostPixelated, kPostEffectCount };

  // The accumulated times, all in milliseconds; a negative interval is never added.
  struct Accumulators {
    int64_t physicsMs = 0;
    uint32_t physicsSteps = 0;
    int64_t entityUpdateMs = 0;
    int64_t lateUpdateMs = 0;
    int64_t renderMs = 0;
  };

  // Makes the level current and builds what it owns from the game's performance settings (null:
  // the defaults). Without a video driver the post-effect techniques stay empty.
  explicit GameLevel(const PerformanceSettings* settings = nullptr);
  // Tears down in reverse; from its start the physics accessors answer null.
  virtual ~GameLevel();
  GameLevel(const GameLevel&) = delete;
  GameLevel& operator=(const GameLevel&) = delete;

  // The current level, or null between levels.
  static GameLevel* GetCurrent();
  // Makes level current (null: none). A level that is destroyed while current stops being it.
  static void SetCurrent(GameLevel* level);

  // The camera code's maker of the camera objects, called by every level's constructor (null:
  // none). The race code's link (null: none); not owned.
  using CameraRigMaker = std::unique_ptr<LevelCameraRig> (*)(GameLevel& level);
  static void SetCameraRigMaker(CameraRigMaker maker);
  static void SetRaceLink(LevelRaceLink* link);
  static LevelRaceLink* GetRaceLink();

  // --- Life cycle (called by the game states) ---
  // Runs once: collects the level's special entities, builds the script state and the scene
  // manager, the statistics pages, the spot cookie, the reflection mode.
  void OnLevelLoaded();
  // Runs once; false (logged with the level's name) when the level has no "leveldef": the caller
  // gives the level up.
  bool FinishLoading();
  // Runs once until ResetRace.
  void StartRace();
  void ResetRace();
  bool IsLoaded() const { return loaded_; }
  bool IsLoadingFinished() const { return loadingFinished_; }
  bool IsRaceStarted() const { return raceStarted_; }
  // The database whose entities the level walks (the game's, else one set by a test).
  void SetDatabase(orlet::Database* database) { database_ = database; }
  orlet::Database* GetDatabase() const;
  // The level's name for messages (the level file).
  void SetLevelName(const kovo::String& name) { levelName_ = name; }
  const kovo::String& GetLevelName() const { return levelName_; }

  // --- Frame update ---
  void Update(uint32_t stepMs);
  void UpdateDatabase(uint32_t stepMs);
  void UpdateAutoActivated();
  void RefreshAutoActivated();
  void ApplyActivationLevel(AutoActivatedEntity* entity);
  void DispatchContacts();
  void UpdateEntities();
  void UpdateCameras(uint32_t stepMs);
  void UpdateLensFlares(uint32_t stepMs);
  // The level's flare manager (made when the level is loaded; null before).
  LensFlareMgr* GetLensFlareMgr() const { return lensFlares_.get(); }
  // Offers the occluders of at least 150 pixels on screen to the scene manager for this frame,
  // and takes them back once the scene is drawn.
  void AddOccluders();
  void RemoveOccluders();
  // The sun light ("Lightshaft_light_MAIN", else "_HILLS"), or null; when there is one the flare
  // "FX_LensFlare_MAIN" (else "_HILLS") is moved to it.
  LightEntity* PlaceSunFlare();
  // The sun light alone, flare untouched.
  LightEntity* FindSunLight() const;
  // The HDR technique's light-shaft parameters: directional outside gameplay, radial (with the
  // intensity stepped towards its target) in gameplay.
  void UpdateDirectionalShafts();
  void UpdateRadialShafts(uint32_t frameMs);
  // Frame step 21: the sun flare placed, the flare manager updated and drawn.
  void RenderLensFlares(uint32_t frameMs);
  const Accumulators& GetAccumulators() const { return accumulators_; }
  // The game's pause flag, read at each test of the step (default: Game::IsGamePaused).
  void SetPauseSource(std::function<bool()> source) { pauseSource_ = std::move(source); }
  bool IsPaused() const;
  // The millisecond clock of the accumulators (null: kovo::GetTimeMs).
  using Clock = int64_t (*)();
  void SetClock(Clock clock) { clock_ = clock; }

  // --- Frame rendering ---
  void Render();

  // --- Entity lists ---
  // List membership; listing a listed entity changes nothing but still marks the list dirty,
  // delisting an unlisted one changes nothing.
  virtual void SetEntityUpdateListed(GameEntity* entity, bool listed);
  virtual void SetEntityRenderListed(GameEntity* entity, bool listed);
  // The entities the auto-activation pass visits. Adding registers once (a listed entity keeps its
  // level); classifyNow classifies and applies at once, else the entity starts inactive, not
  // rendering and hidden. Removing calls the removal hook and leaves the list.
  virtual void AddAutoActivated(AutoActivatedEntity* entity, bool classifyNow);
  virtual void RemoveAutoActivated(AutoActivatedEntity* entity);
  // Leaves the list without touching the entity: the entity is being destroyed.
  virtual void ForgetAutoActivated(AutoActivatedEntity* entity);
  // Activity of an entity: enabled and wants-update together (a breakable through its own
  // enable). Nothing when the enabled flag already equals active.
  static void SetEntityActive(GameEntity* entity, bool active);
  const std::vector<GameEntity*>& GetUpdateList() const { return updateList_; }
  const std::vector<GameEntity*>& GetRenderList() const { return renderList_; }
  const std::vector<AutoActivatedEntity*>& GetAutoActivated() const { return autoActivated_; }
  const std::vector<GameEntity*>& GetOccluders() const { return occluders_; }
  const std::vector<GameEntity*>& GetChunkLanes() const { return chunkLanes_; }
  bool IsUpdateListDirty() const { return updateListDirty_; }
  bool IsRenderListDirty() const { return renderListDirty_; }

  // --- Focus ---
  void SetFocusedCar(RacerEntity* car);
  RacerEntity* GetFocusedCar() const { return focusedCar_; }
  GameEntity* GetFocusedCarEntity() const { return FocusedCarEntity(); }
  // The car the garage shows (not owned; null for none): with the garage's high-quality
  // reflections and no gameplay, the frame draws its mirror image into the road reflection target.
  void SetGarageCar(RacerEntity* car) { garageCar_ = car; }
  RacerEntity* GetGarageCar() const { return garageCar_; }
  void AddFocusListener(FocusListener* listener);
  void RemoveFocusListener(FocusListener* listener);

  // --- Accessors ---
  // Null when the level has none, and from the start of teardown.
  virtual kovo::physics::PhysicsWorld* GetPhysicsWorld();
  virtual kovo::physics::PhysicsFactory* GetPhysicsFactory();
  // 1 or 2, set when the world is first made (0 before).
  int32_t GetPhysicsMode() const { return physicsMode_; }
  // The scene camera.
  virtual kovo::scene::Camera* GetCamera();
  kovo::scene::SceneMgr* GetSceneMgr() const { return sceneMgr_.get(); }
  kovo::CameraManager* GetCameraManager() const { return cameraManager_.get(); }
  LevelCameraRig* GetCameraRig() const { return cameras_.get(); }
  ColorGradingStack& GetColorGrading() { return colorGrading_; }
  ps::ParticleMgr* GetParticleMgr() const { return particleMgr_.get(); }
  kovo::ext::LightMgr* GetLightMgr() const { return lightMgr_.get(); }
  virtual ScriptHost* GetScriptHost();
  void SetScriptHost(ScriptHost* host) { scriptHost_ = host; }
  LuaVM* GetLuaVM() const;
  GameEntity* GetGlobalParams() const { return globalParams_; }
  // The global tuning record found at load; set directly by tools and tests.
  void SetGlobalParams(GameEntity* params) { globalParams_ = params; }
  GameEntity* GetLevelDesign() const { return levelDesign_; }
  uint32_t GetPlayerCarValue() const { return playerCarValue_; }
  // The render tag of the road-reflection pass.
  virtual uint32_t GetRoadReflectionTag() const;
  const kovo::String& GetRoadReflectionTagName() const { return reflectionTagName_; }
  bool AreReflectionsOn() const { return reflectionsOn_; }
  // The material tier used where an entity names none.
  virtual kovo::String GetDefaultTier() const;
  // Written by the global light every rendered frame.
  void SetGlobalLightPosition(const kovo::math::Vec3& position) { globalLightPosition_ = position; }
  const kovo::math::Vec3& GetGlobalLightPosition() const { return globalLightPosition_; }
  const kovo::video::TexturePtr& GetSpotCookie() const { return spotCookie_; }
  kovo::StatPage& GetUpdatePage() { return pages_[kUpdatePage]; }
  kovo::StatPage& GetRenderPage() { return pages_[kRenderPage]; }

  // --- Material parameters (from the level's scripts) ---
  void SetGlobalShaderUniform(const kovo::String& name, float value);
  void MultiplyGlobalShaderUniform(const kovo::String& name, float factor);
  // Changes nothing: what a reset should restore is not decided.
  void ResetGlobalShaderUniform(const kovo::String& name);

  // --- Smaller operations ---
  void CollectScriptGarbage();
  void SetOcclusionCulling(bool on);
  // The physics world's line view while drawCollisions (made once over the painter and camera),
  // removed and deleted otherwise.
  void ApplyDebugSettings(bool occlusionCulling, bool drawCollisions, kovo::video::Painter* painter);
  // The entities' debug pass of the frame, while the debug settings and their "Track3d" item are
  // on: each render-listed entity's DebugDraw with the painter at the scene camera, then a flush.
  // The painter is the one set here, else the game's 3D painter; without one nothing is drawn.
  void SetDebugPainter(kovo::video::Painter* painter) { debugPainter_ = painter; }
  void DrawEntityDebug();
  // The physics world's debug view of the frame, while collisions are drawn: the view's painter at
  // the scene camera, the world's shapes, then a flush.
  void DrawPhysicsDebug();
  // The next frame draws the licence plate into the game's "LicenseTarget" (once).
  void RequestPlateRefresh() { plateRefreshRequested_ = true; }
  // Forward to the level-design entity; skipped before a race gives one.
  void StartLevelDesign();
  void RestartLevelDesign();
  // The race's gameplay has begun after its start: the level-design entity's "OnStartGameplay".
  void StartLevelDesignGameplay();
  void SetCrashCameraMode(int32_t mode);
  // Forwards a touch to the race manager; whether it took it (false without a race).
  bool HandleInput(const InputActionEvent& event);

  // --- Fog, post effects, reflections ---
  // Fog factor target 1 or 0 over blendMs (0: at once).
  void SetFog(bool on, int32_t blendMs);
  // 0xAARRGGBB; blendMs 0 jumps.
  void SetFogColor(uint32_t colour, int32_t blendMs);
  void SetFogRange(float nearDepth, float farDepth, int32_t blendMs);
  // The level definition's fog, at once.
  virtual void SetFogRange(float nearDepth, float farDepth) { SetFogRange(nearDepth, farDepth, 0); }
  virtual void SetFogColor(uint32_t colour) { SetFogColor(colour, 0); }
  virtual void SetFogEnabled(bool enabled) { SetFog(enabled, 0); }
  // The packed fog colour the driver gets (A8R8G8B8, alpha times the factor) and whether fog is on.
  uint32_t GetPackedFogColor() const;
  bool IsFogOn() const;
  float GetFogFactor() const { return fogFactor_.current; }
  void SetLightShaftIntensity(bool intense);
  float GetLightShaftIntensity() const { return lightShaftIntensity_; }
  // Replaces the custom post effect by a technique of the material's (null: none).
  void SetCustomPostEffect(MaterialEntity* material);
  void SetVignette(float x, float y, const kovo::math::Vec3& colour);
  void SetReflectionMode(bool on, bool day);
  // The texture of that name (through the texture loader) becomes the game's basic reflection
  // texture, which the cars' reflective materials show without the paraboloid map; false
  // (logged, the texture kept) without a game or when it does not load.
  bool LoadBasicReflectionTexture(const kovo::String& name);
  // The garage's and the race's road-reflection target.
  void CreateGarageReflectionTarget();
  void CreateRaceReflectionTarget();
  // The post-effect material of a slot (null when its technique is not loaded).
  kovo::video::Material* GetPostEffect(PostEffect slot) const { return postEffects_[slot].get(); }
  // The HDR technique's file in use.
  const kovo::String& GetHdrFile() const { return hdrFile_; }
  // The materials of the chain the last frame presented through, in order.
  const std::vector<kovo::video::Material*>& GetPostEffectChain() const { return chain_; }
  void SetPostEffectsEnabled(bool on) { postEffectsOn_ = on; }
  void SetPixelatedOverride(bool on) { pixelatedOverride_ = on; }
  // Frames that ran the paraboloid and GPU particle passes.
  uint32_t GetParaboloidPassCount() const { return paraboloidPasses_; }
  uint32_t GetGpuParticlePassCount() const { return gpuParticlePasses_; }
  // Licence plates drawn into the game's target.
  uint32_t GetPlatePassCount() const { return platePasses_; }
  // The game's pixelated flag (the level's own without a game), toggled each time the typed
  // text becomes the code.
  bool IsPixelated() const;
  void SetPixelated(bool on);
  // The text of the native text input (default: none).
  void SetTypedTextSource(std::function<std::string()> source) { typedTextSource_ = std::move(source); }
  // The typed text comes from the game's text input (kovo::text::TextInput), as the running game
  // reads it.
  void UseTextInput();
  // The debug setting "Enable Custom PostFX".
  void SetCustomPostEffectAllowed(bool allowed) { customPostEffectAllowed_ = allowed; }
  // Frames whose particles were drawn.
  uint32_t GetParticleFrames() const { return particleFrames_; }

  // --- Frame helpers (the products are those of column vectors: M p) ---
  // Bias (scale 0.5, offset 0.5) x the scale of x by aspect (screen width / height) x the shadow
  // camera's view-projection.
  static kovo::math::Matrix4 ComputeLightTextureMatrix(const kovo::math::Matrix4& viewProjection, float aspect);
  // Bias x the camera's view-projection.
  static kovo::math::Matrix4 ComputeRoadReflectionMatrix(const kovo::math::Matrix4& viewProjection);
  // The on-screen size in pixels of an occluder's bounding sphere: screenHeight x radius /
  // (tan(vfov / 2) x distance), vfov = 2 atan(tan(fov / 2) height / width). -1 when the sphere
  // holds the camera, the screen has no area or the field of view is outside (0, pi).
  static float ComputeOccluderSize(const kovo::math::Vec3& cameraPosition, float fov, float width, float height,
                                   const kovo::math::Vec3& centre, float radius);
  // The radial blur's factor and mask for the frame (updates the smoothed value).
  void UpdateRadialBlur();
  float GetRadialBlurFactor() const { return radialBlurValue_; }
  // The "factor" the last update set on the blur's passes (faded out of gear).
  float GetRadialBlurUniform() const { return radialBlurUniform_; }
  const kovo::math::Quaternion& GetRadialBlurMask() const { return radialBlurMask_; }

  // --- Debugger hook ---
  // Runs text in the level's Lua state as the chunk "debugger_test_func": true with the chunk's
  // first result as text (empty without one), false with Lua's message on a load or run error.
  // The Lua stack is left as it was.
  bool RunDebuggerChunk(const char* text, std::string* reply);

 private:
  enum Page : uint32_t { kEnvironmentPage, kCarsPage, kPropsPage, kRenderPage, kUpdatePage, kPageCount };

  struct FogColorTween {
    kovo::math::Quaternion start{1.0f, 1.0f, 1.0f, 1.0f}, current{1.0f, 1.0f, 1.0f, 1.0f},
        target{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t duration = kFogBlendMs;
    int32_t elapsed = 0;
    bool running = false;
  };
  struct FogRangeTween {
    float start[2] = {10.0f, 50.0f}, current[2] = {10.0f, 50.0f}, target[2] = {10.0f, 50.0f};
    int32_t duration = kFogBlendMs;
    int32_t elapsed = 0;
    bool running = false;
  };
  struct RenderStat {
    void* instance = nullptr;
    kovo::String name;
    uint8_t category = 0;
    uint8_t shown = 0;
    uint32_t cull = 0;
  };

  // The gameplay state's sub-state that ends the race.
  static constexpr int32_t kSubStateRaceEnd = 7;

  void Teardown();
  void LoadPostEffects(const PerformanceSettings& settings);
  void InstallDebuggerHook();
  void ApplyStoredVolumes();
  const char* LevelNameText() const;
  orlet::DataEntity* FindEntityOfClass(const char* className) const;
  // Computes the entity's level against the scene camera and applies it (no countdown).
  void ClassifyNow(AutoActivatedEntity* entity);
  static void SetCarEngineActive(RacerEntity* car, bool active);
  // Sets every float parameter of that name in the passes of every material entity to
  // change (its current first component).
  template <class Change>
  void ForEachMaterialParam(const kovo::String& name, Change change);
  static bool IsContactLive(kovo::physics::PhysicsWorld* world, const kovo::physics::PhysicsContactManifold& contact);
  int64_t NowMs() const;
  void StepFog(int32_t ms);
  void BuildChain();
  // Replaces the HDR technique by the file's unless it is that file already (ASCII case
  // ignored); a file that does not load keeps the loaded one.
  bool SwapHdrTechnique(const char* file);
  bool CreateReflectionTarget(const char* format, int64_t width, int64_t height);
  void SubmitEntities();
  void RenderShadows();
  // The shadow pass's blur target, made once the driver has none of its name.
  void EnsureShadowBlurBuffer(kovo::video::Driver* driver);
  // The full-screen quad of the shadow technique through the game's second painter.
  void DrawShadowQuad();
  void UpdateHdrTechnique(bool gameplay, uint32_t frameMs);
  void FillCategoryPage(kovo::StatPage& page, uint8_t category);
  void RenderRoadReflections();
  // The garage car mirrored across its ground plane into the road reflection target.
  void RenderGarageMirror(LevelGameplayView* gameplay);
  // The focused car's surroundings into the paraboloid target, seen up from above its "Car" node.
  void RenderParaboloidReflection(LevelGameplayView* gameplay);
  // The focused car's model through the GPU particle tag, in gameplay with particle effects.
  void RenderGpuParticles(LevelGameplayView* gameplay);
  // The plate picture and the profile's plate text twice into the game's licence-plate target,
  // through the game's 2D painter; nothing without a profile, the target or the painter.
  void RenderLicensePlate();
  void DrawPlateText(kovo::video::Painter* painter, const std::string& text, float size);
  void UpdatePixelatedCode();
  // The clear colour of the screen's render target: black with this alpha.
  static void SetScreenClearAlpha(float alpha);
  void RenderParticles(uint32_t frameMs);
  void FillRenderPages();
  GameEntity* FocusedCarEntity() const;

  static void AddListed(std::vector<GameEntity*>& list, GameEntity* entity);

  Accumulators accumulators_;
  bool loaded_ = false;
  bool loadingFinished_ = false;
  bool raceStarted_ = false;
  bool tearingDown_ = false;
  kovo::String levelName_;
  orlet::Database* database_ = nullptr;

  std::vector<FocusListener*> focusListeners_;
  bool focusListenersHaveHoles_ = false;
  bool dispatchingFocus_ = false;

  std::unique_ptr<kovo::DirectCamera> defaultCamera_;
  kovo::math::Vec3 globalLightPosition_;
  // The level's Lua state: the installed script host's, else a state of the level's own.
  LuaVM* luaVM_ = nullptr;
  ScriptHost* scriptHost_ = nullptr;
  std::unique_ptr<kovo::scene::SceneMgr> sceneMgr_;
  std::unique_ptr<LensFlareMgr> lensFlares_;
  std::vector<kovo::scene::BoxOccluder*> frameOccluders_;
  std::unique_ptr<kovo::scene::Camera> camera_;

  std::vector<GameEntity*> updateList_;
  std::vector<GameEntity*> renderList_;
  bool updateListDirty_ = false;
  bool renderListDirty_ = false;
  std::vector<GameEntity*> unusedList_;
  std::vector<GameEntity*> occluders_;
  std::vector<GameEntity*> chunkLanes_;
  std::vector<AutoActivatedEntity*> autoActivated_;

  kovo::SmoothedFloat fogFactor_{0.0f, kFogBlendMs};
  FogColorTween fogColor_;
  FogRangeTween fogRange_;
  GameEntity* globalParams_ = nullptr;

  bool postEffectsMaster_ = true;
  bool fxaaOn_ = false;
  bool hdrOn_ = false;
  bool radialBlurOn_ = false;
  bool pixelatedOverride_ = false;
  bool postEffectsOn_ = false;
  std::string lastTypedText_;

  ColorGradingStack colorGrading_;
  RacerEntity* focusedCar_ = nullptr;
  RacerEntity* garageCar_ = nullptr;
  std::unique_ptr<LevelCameraRig> cameras_;
  GameEntity* levelDesign_ = nullptr;
  std::vector<RenderStat> renderStats_;
  kovo::StatPage pages_[kPageCount];
  bool timingRequested_ = false;

  std::unique_ptr<kovo::physics::PhysicsFactory> physicsFactory_;
  kovo::physics::PhysicsWorld* physicsWorld_ = nullptr;
  int32_t physicsMode_ = 0;
  bool physicsModeTwo_ = false;
  std::unique_ptr<kovo::physics::PhysicsDebugLineView> collisionView_;
  kovo::video::Painter* collisionPainter_ = nullptr;
  kovo::video::Painter* debugPainter_ = nullptr;

  kovo::video::TexturePtr spotCookie_;
  uint32_t playerCarValue_ = 0;
  kovo::String reflectionTagName_;
  uint32_t reflectionTagId_ = 0;
  bool reflectionsOn_ = false;
  float lightShaftTarget_ = 1.0f;
  float lightShaftIntensity_ = 1.0f;
  bool plateRefreshRequested_ = false;
  float radialBlurValue_ = 0.0f;
  float radialBlurUniform_ = 0.0f;
  kovo::math::Quaternion radialBlurMask_{1.0f, 0.0f, 0.0f, 0.0f};

  std::unique_ptr<kovo::ext::LightMgr> lightMgr_;
  std::unique_ptr<ps::ParticleMgr> particleMgr_;
  std::unique_ptr<PhysicsMaterialRegistry> surfaceMaterials_;
  std::unique_ptr<kovo::CameraManager> cameraManager_;
  std::unique_ptr<VisibilityZoneMap> zoneMap_;
  std::unique_ptr<kovo::video::Material> postEffects_[kPostEffectCount];
  std::unique_ptr<kovo::video::Material> shadowQuadMaterial_;
  bool shadowQuadFailed_ = false;
  bool shadowBlurBufferFailed_ = false;
  kovo::String hdrFile_;
  std::vector<kovo::video::Material*> chain_;
  bool debuggerHookInstalled_ = false;
  // The device's settings the frame reads.
  bool directionalShafts_ = false;
  bool shadowsOn_ = false;
  bool fogSetting_ = true;
  bool roadReflectionSetting_ = false;
  bool paraboloidSetting_ = false;
  bool paraboloidSkipLogged_ = false;
  uint32_t paraboloidPasses_ = 0;
  uint32_t gpuParticlePasses_ = 0;
  // The licence plate: its size (pixels), its two materials and what failed (logged once).
  int32_t plateSize_ = 256;
  std::unique_ptr<kovo::video::Material> plateMaterial_;
  std::unique_ptr<kovo::video::Material> plateTextMaterial_;
  bool plateMaterialsTried_ = false;
  bool plateSkipLogged_ = false;
  uint32_t platePasses_ = 0;
  bool garageHighQuality_ = false;
  float roadReflectionScale_ = 0.25f;
  bool lensFlareSetting_ = false;
  bool pixelated_ = false;
  bool customPostEffectAllowed_ = false;
  uint32_t particleFrames_ = 0;
  std::function<std::string()> typedTextSource_;
  std::vector<int64_t> renderTimes_;
  std::function<bool()> pauseSource_;
  Clock clock_ = nullptr;
  // Technique files that did not load: not tried again (logged once).
  std::vector<kovo::String> failedTechniques_;
  int32_t disableParticles_ = 0;
  int32_t disableHud_ = 0;
};
