/*
 * Keeps the debug switches in one process-wide State and reaches them by their menu names. A name
 * leads to a DebugFlag value, to the nitro drift exit switch or to a streaming setting that the
 * hooks hold. ToggleItem changes the value and then calls Apply, which hands the level and input
 * settings to the hooks; SetEnabled, Reset and writes through GetFlags do not, so they wait for
 * the next Apply. Load and Save walk the same menu list and build the stored keys from its names,
 * so a renamed item no longer finds its saved value.
 */
#include "game/app/debug_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/local_store.h"
#include "libs/orlet/record_db.h"

namespace {

// The position in the table is the DebugFlag value and the name is what menu items are looked up
// by, so a new flag goes to the same place in the enum and here.
struct FlagItem {
  const char* name;
  bool startValue;
};

// In the order of DebugFlag.
constexpr FlagItem kFlagItems[kDebugFlagCount] = {
    {"Track2D", false},
    {"Track3d", false},
    {"Car Names", false},
    {"RPM Widget", false},
    {"Speed Widget", false},
    {"Fov Widget", false},
    {"Skid Info", false},
    {"Show FlatSpin", false},
    {"Show Helpers", false},
    {"Show Current Camera Def", false},
    {"Show Current Crash Def", false},
    {"Show Collisions", false},
    {"Show only FPS", true},
    {"Show FPS", true},
    {"Show Profiling GRAPHS", false},
    {"Show road reflection", false},
    {"Show paraboloid reflection", false},
    {"Show shadowmap", false},
    {"Show LUT", false},
    {"Enable motion blur", true},
    {"Enable Occlusion culling", true},
    {"Enable road reflection", true},
    {"Enable paraboloid reflection", true},
    {"Auto accelerate", true},
    {"Show Flares", true},
    {"Enable Custom PostFX", true},
    {"Infinite Nitro", false},
    {"Countdown", true},
    {"Play alone", false},
    {"Spectator", false},
    {"Wreck", true},
    {"Flat Spin", true},
    {"Enable Particles", true},
    {"Race manager", false},
    {"Render Chunks Info", false},
    {"Use Empty Track", false},
    {"Use Preferred Chunks", false},
    {"Render Camera Points", false},
    {"Render Paths", false},
    {"Render Steering Points", false},
    {"Render Light Point", false},
    {"Render AI Raycasts", false},
};

constexpr const char* kNitroDriftExitName = "Nitro drift exit";
constexpr const char* kTextureStreamingName = "Enable Texture streaming";
constexpr const char* kGeometryStreamingName = "Enable Geometry streaming";

// The debug menu in order; " " is a separator line.
constexpr const char* kMenuItems[] = {
    "Auto accelerate", "Nitro drift exit", "Flat Spin", " ", "Play alone", "Countdown", "Wreck",
    "Infinite Nitro", " ", "RPM Widget", "Speed Widget", "Fov Widget", "Skid Info", "Show Barrel Roll",
    "Show FlatSpin", "Show Helpers", " ", "Car Names", "RacerList", "Track2D", "Track3D", "Race Manager",
    " ", "Show FPS", "Show Profiling GRAPHS", "Show LUT", "Show Flares", "Show Collisions",
    "Show Time Gadget", "Show Current Camera Def", "Show Current Crash Def", " ", "Enable PostFX AA",
    "Enable Particles", "Enable Texture streaming", "Enable Geometry streaming", "Enable Occlusion culling",
    " ", "Enable motion blur", " ", "Enable road reflection", "Show road reflection", " ",
    "Enable paraboloid reflection", "Show paraboloid reflection", " ", "Show shadowmap", " ",
    "Simulation steps 4", " ", "Enable Player/AI collisions", "Enable AI/AI collisions",
    "Enable Traffic/AI collisions", " ", "Spectator", "Enable Avoid Racers", "Enable Avoid Traffic",
    "Enable Drifting", " ", "Render Chunks Info", "Use Empty Track", "Use Preferred Chunks",
    "Invulnerability Flickering", " ", "Render Camera Points", "Render Paths", "Render Steering Points",
    "Render Light Point", " ", "Render AI Raycasts", " ", "Use Test Level Design",
};

// The hooks pointer starts out pointing at a member of the same object, so a State must not be
// copied or moved; GetState keeps the one instance in static storage.
struct State {
  DebugFlags flags;
  bool enabled = false;
  bool nitroDriftExit = true;
  DebugSettingsHooks defaultHooks;
  DebugSettingsHooks* hooks = &defaultHooks;

  State() { Reset(); }
  void Reset() {
    for (uint32_t i = 0; i < kDebugFlagCount; ++i) flags.values[i] = kFlagItems[i].startValue;
    enabled = false;
    nitroDriftExit = true;
  }
};

State& GetState() {
  static State state;
  return state;
}

// The flag index of a name, or kDebugFlagCount.
uint32_t FindFlag(const kovo::String& name) {
  for (uint32_t i = 0; i < kDebugFlagCount; ++i) {
    if (name == kFlagItems[i].name) return i;
  }
  return kDebugFlagCount;
}

kovo::String KeyOf(const char* name) {
  std::string key(DebugSettings::kKeyPrefix);
  key += name;
  return kovo::String(std::string_view(key));
}

bool IsSeparator(const char* name) {
  return name[0] == ' ' && name[1] == '\0';
}

}  // namespace

DebugFlags* DebugSettings::GetFlags() { return &GetState().flags; }
bool DebugSettings::IsEnabled() { return GetState().enabled; }
void DebugSettings::SetEnabled(bool enabled) { GetState().enabled = enabled; }
bool DebugSettings::GetNitroDriftExit() { return GetState().nitroDriftExit; }

// Only the pointer is kept, so the hooks object must live until it is replaced. Null brings back
// the default hooks, which lets the other methods call through the pointer without a test.
void DebugSettings::SetHooks(DebugSettingsHooks* hooks) {
  State& state = GetState();
  state.hooks = hooks != nullptr ? hooks : &state.defaultHooks;
}

// The hooks stay installed, and the streaming settings they hold are not reset.
void DebugSettings::Reset() { GetState().Reset(); }

void DebugSettings::GetItemNames(std::vector<kovo::String>& names) {
  names.clear();
  for (const char* item : kMenuItems) names.emplace_back(item);
}

// A name with no value behind it reads as false, as an empty one does. Streaming settings are
// asked of the hooks on each call, so there is no second copy to keep in step.
bool DebugSettings::GetItem(const kovo::String& name) {
  if (name.IsEmpty()) return false;
  State& state = GetState();
  const uint32_t flag = FindFlag(name);
  if (flag < kDebugFlagCount) return state.flags.values[flag];
  if (name == kNitroDriftExitName) return state.nitroDriftExit;
  if (name == kTextureStreamingName) return state.hooks->IsTextureStreamingEnabled();
  if (name == kGeometryStreamingName) return state.hooks->IsGeometryStreamingEnabled();
  return false;
}

void DebugSettings::ToggleItem(const kovo::String& name) {
  State& state = GetState();
  DebugFlags& flags = state.flags;
  // The two FPS switches are coupled. From the start values, both true, one toggle here leaves
  // both false and the next turns on "Show FPS" alone.
  if (name == "Show FPS") {
    flags[kDebugShowFps] = !flags[kDebugShowFps];
    flags[kDebugShowOnlyFps] = false;
  } else if (name == "Show only FPS") {
    // The old value goes to "Show FPS" and its opposite to this switch, so exactly one of the two
    // is on afterwards, whatever they were before.
    const bool onlyFps = flags[kDebugShowOnlyFps];
    flags[kDebugShowOnlyFps] = !onlyFps;
    flags[kDebugShowFps] = onlyFps;
  } else if (name == kTextureStreamingName) {
    state.hooks->SetTextureStreamingEnabled(!state.hooks->IsTextureStreamingEnabled());
  } else if (name == kGeometryStreamingName) {
    state.hooks->SetGeometryStreamingEnabled(!state.hooks->IsGeometryStreamingEnabled());
  } else if (name == kNitroDriftExitName) {
    state.nitroDriftExit = !state.nitroDriftExit;
  } else if (!name.IsEmpty()) {
    const uint32_t flag = FindFlag(name);
    if (flag < kDebugFlagCount) flags.values[flag] = !flags.values[flag];
  }
  Apply();
}

void DebugSettings::Apply() {
  State& state = GetState();
  const DebugFlags& flags = state.flags;
  // Collision drawing needs the enabled switch as well as its own flag; with enabled off the flag
  // keeps its value but the hook receives false.
  state.hooks->ApplyLevelSettings(flags[kDebugEnableOcclusionCulling], state.enabled && flags[kDebugShowCollisions]);
  state.hooks->ApplyPlayerInput(flags[kDebugAutoAccelerate]);
}

bool DebugSettings::Load() {
  LocalStore* store = LocalStore::GetInstance();
  if (store == nullptr) return false;
  // This result is what Load returns. The section is walked in either case, and items without a
  // key in it keep their current values.
  const bool present = store->LoadDebugSettings();
  const orlet::RecordDB& section = store->GetDebugSettings();
  for (const char* item : kMenuItems) {
    if (IsSeparator(item)) continue;
    const kovo::String key = KeyOf(item);
    if (!section.Has(key)) continue;
    const kovo::String name(item);
    const bool current = GetItem(name);
    // Goes through ToggleItem rather than writing the value, so streaming changes reach the hooks
    // and the FPS coupling holds. Toggling is right only when the values differ, hence the
    // comparison.
    if (section.Get(key).GetBool(current) != current) ToggleItem(name);
  }
  if (section.Has(kEnabledKey)) SetEnabled(section.Get(kEnabledKey).GetBool(IsEnabled()));
  // Needed even after the toggles above, which call Apply themselves: the enabled switch is read
  // after them, and there may have been no toggle at all.
  Apply();
  return present;
}

bool DebugSettings::Save() {
  LocalStore* store = LocalStore::GetInstance();
  if (store == nullptr) return false;
  orlet::RecordDB& section = store->GetDebugSettings();
  auto setBool = [&section](const kovo::String& key, bool value) {
    const orlet::RecordDB::Value stored = orlet::RecordDB::Value::MakeBool(value);
    // A key that holds another type (a file edited by hand) is replaced.
    if (section.Set(key, stored).IsNone()) {
      section.Remove(key);
      section.Set(key, stored);
    }
  };
  for (const char* item : kMenuItems) {
    // GetItem supplies the value, so streaming settings are saved as the hooks report them at this
    // moment.
    if (!IsSeparator(item)) setBool(KeyOf(item), GetItem(kovo::String(item)));
  }
  setBool(kovo::String(kEnabledKey), IsEnabled());
  return store->SaveDebugSettings();
}

namespace DebugText {

void Print(int context, const char* text) {
  (void)context;
  (void)text;
}

void Draw(const char* text, float x, float y, float size, int font) {
  (void)text, (void)x, (void)y, (void)size, (void)font;
}

void Measure(const char* text, uint32_t* width, uint32_t* height) {
  (void)text;
  // Both sizes are set to zero so that a caller never reads an unset value; either pointer may be
  // null.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
}

}  // namespace DebugText

void ApplyCollisionDrawer(kovo::physics::PhysicsWorld* world, kovo::video::Painter* painter,
                          kovo::scene::Camera* camera, bool draw,
                          std::unique_ptr<kovo::physics::PhysicsDebugLineView>* drawer) {
  if (world != nullptr && draw && painter != nullptr && camera != nullptr) {
    // Made on first need and reused by later calls, which therefore do not pass their painter and
    // camera to it. The sink is set on each call, so a different world receives the drawer too.
    if (*drawer == nullptr) *drawer = std::make_unique<kovo::physics::PhysicsDebugLineView>(painter, camera);
    world->SetDebugSink(drawer->get());
    return;
  }
  // The world must let go of the drawer before the reset below destroys it, or it would keep a
  // dangling pointer. A null world skips this step, but the drawer is still freed.
  if (world != nullptr) world->SetDebugSink(nullptr);
  drawer->reset();
}
