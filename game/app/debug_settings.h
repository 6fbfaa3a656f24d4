#pragma once

// The developers' debug items: gameplay aids, overlays and rendering switches, toggled by name
// from the debug screen and kept in the "debugSettings" section of the local store under
// "Debug: " + item name, with the master switch under "Debug: Enabled".

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ext/physics_debug_line_view.h"

// Indices of the flag record, in its fixed order.
enum DebugFlag : uint32_t {
  kDebugTrack2D,
  kDebugTrack3d,
  kDebugCarNames,
  kDebugRpmWidget,
  kDebugSpeedWidget,
  kDebugFovWidget,
  kDebugSkidInfo,
  kDebugShowFlatSpin,
  kDebugShowHelpers,
  kDebugShowCurrentCameraDef,
  kDebugShowCurrentCrashDef,
  kDebugShowCollisions,
  kDebugShowOnlyFps,
  kDebugShowFps,
  kDebugShowProfilingGraphs,
  kDebugShowRoadReflection,
  kDebugShowParaboloidReflection,
  kDebugShowShadowmap,
  kDebugShowLut,
  kDebugEnableMotionBlur,
  kDebugEnableOcclusionCulling,
  kDebugEnableRoadReflection,
  kDebugEnableParaboloidReflection,
  kDebugAutoAccelerate,
  kDebugShowFlares,
  kDebugEnableCustomPostFx,
  kDebugInfiniteNitro,
  kDebugCountdown,
  kDebugPlayAlone,
  kDebugSpectator,
  kDebugWreck,
  kDebugFlatSpin,
  kDebugEnableParticles,
  kDebugRaceManager,
  kDebugRenderChunksInfo,
  kDebugUseEmptyTrack,
  kDebugUsePreferredChunks,
  kDebugRenderCameraPoints,
  kDebugRenderPaths,
  kDebugRenderSteeringPoints,
  kDebugRenderLightPoint,
  kDebugRenderAiRaycasts,
  kDebugFlagCount,
};

// The flag record read by gameplay, chunk and rendering code.
struct DebugFlags {
  bool values[kDebugFlagCount];

  bool operator[](DebugFlag flag) const { return values[flag]; }
  bool& operator[](DebugFlag flag) { return values[flag]; }
};

// What the debug items reach in the running game. The Game installs one; until then (and for
// every hook it leaves alone) the defaults do nothing and the switches outside the record read
// false.
class DebugSettingsHooks {
 public:
  virtual ~DebugSettingsHooks() = default;

  // The texture loader's streaming switch and the Game's geometry-streaming switch.
  virtual bool IsTextureStreamingEnabled() { return false; }
  virtual void SetTextureStreamingEnabled(bool enabled) { (void)enabled; }
  virtual bool IsGeometryStreamingEnabled() { return false; }
  virtual void SetGeometryStreamingEnabled(bool enabled) { (void)enabled; }

  // With a level loaded: its occlusion culling, and a collision debug drawer attached to its
  // physics world when drawCollisions, detached and deleted otherwise. Without a level: the
  // drawer, if any, is deleted.
  virtual void ApplyLevelSettings(bool occlusionCulling, bool drawCollisions) {
    (void)occlusionCulling;
    (void)drawCollisions;
  }
  // When the player's car input controller exists: its input definition's auto-accelerate flag.
  virtual void ApplyPlayerInput(bool autoAccelerate) { (void)autoAccelerate; }
};

// The process-wide debug items. Main thread only.
class DebugSettings {
 public:
  static constexpr const char* kKeyPrefix = "Debug: ";
  static constexpr const char* kEnabledKey = "Debug: Enabled";
  // The menu's separator line; never stored.
  static constexpr const char* kSeparator = " ";

  static DebugFlags* GetFlags();
  // The master switch, which gates the items that gameplay reads.
  static bool IsEnabled();
  static void SetEnabled(bool enabled);

  // The debug menu's entries in order, separators included.
  static void GetItemNames(std::vector<kovo::String>& names);
  // The item's value; false for a null, unknown or storage-less name. Names ignore letter case.
  static bool GetItem(const kovo::String& name);
  // Flips the item (the two FPS items move together), then Apply.
  static void ToggleItem(const kovo::String& name);
  // Pushes the items that need it into the running game through the hooks.
  static void Apply();

  // Reads the item values from the local store's section; false when there is no store or no
  // section (the values stand as they are). Ends with Apply.
  static bool Load();
  // Writes every item and the master switch, then saves the section; false when not saved.
  static bool Save();

  // The car code's flag for nitro on drift exit, true at start.
  static bool GetNitroDriftExit();

  // Null restores the defaults. The hooks stay owned by the caller.
  static void SetHooks(DebugSettingsHooks* hooks);
  // Every item and the master switch back to their start values.
  static void Reset();
};

// Debug text output of the debug screen and the car's debug graphs. This program draws no debug
// text: printing and drawing do nothing, measuring gives 0 × 0.
namespace DebugText {
void Print(int context, const char* text);
void Draw(const char* text, float x, float y, float size, int font);
void Measure(const char* text, uint32_t* width, uint32_t* height);
}  // namespace DebugText

// The collision drawer of ApplyLevelSettings: with draw, a line view over the painter and camera is
// made (once) and attached to world; without, it is detached and deleted. A null world (no level)
// only deletes it. Its drawing rules are kovo::physics::CollisionLineColor and IsCollisionLineVisible.
void ApplyCollisionDrawer(kovo::physics::PhysicsWorld* world, kovo::video::Painter* painter,
                          kovo::scene::Camera* camera, bool draw,
                          std::unique_ptr<kovo::physics::PhysicsDebugLineView>* drawer);
