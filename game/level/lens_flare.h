#pragma once

// Sun flares: 2D sprites drawn along the line from the flare's screen position through the screen
// centre. A LensFlareEntity points to a LensFlareDef listing its elements; the level hands every
// flare entity to the LensFlareMgr, which tests each flare's visibility against the physics world
// every tenth update, fades visible flares in and draws them after the scene.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/level/game_entity.h"

namespace kovo {
class Sprite;
}  // namespace kovo

namespace kovo::video {
class Painter;
}  // namespace kovo::video

// One sprite of a flare.
struct LensFlareElement {
  kovo::Sprite* sprite = nullptr;
  int32_t frame = 0;
  int32_t blending = 0;  // sprite render mode
  float distance = 0.0f;
  float scale = 1.0f;
};

// The element records ("LensFlareElement") are plain entities whose parameters the definition
// reads.
class LensFlareElementRecord : public GameEntity {
 public:
  KOVO_TYPE(LensFlareElementRecord, GameEntity)
  explicit LensFlareElementRecord(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
};

class LensFlareDef : public GameEntity {
 public:
  KOVO_TYPE(LensFlareDef, GameEntity)

  // Sprite render modes of the blending texts.
  static constexpr int32_t kModeAdditive = 4;
  static constexpr int32_t kModeMultiply = 3;
  static constexpr int32_t kModeNormal = 0;

  explicit LensFlareDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads "FollowsCamera" and the element records of "Elements" in order. An element whose
  // "Sprite" names no known sprite, no frame number, or a frame past the sprite's frames is left
  // out (logged with the record).
  void Init() override;

  bool FollowsCamera() const { return followsCamera_; }
  const std::vector<LensFlareElement>& GetElements() const { return elements_; }

  // "Additive" 4, "Multiply" 3, anything else 0 (ASCII case ignored).
  static int32_t BlendingMode(const kovo::String& text);
  // Splits "name frame" into the name and the frame; false without a frame number.
  static bool ParseSpriteText(const kovo::String& text, kovo::String* name, int32_t* frame);

 private:
  std::vector<LensFlareElement> elements_;
  bool followsCamera_ = false;
};

class LensFlareEntity : public GameEntity {
 public:
  KOVO_TYPE(LensFlareEntity, GameEntity)

  static constexpr float kDefaultMaxDistanceSquared = 10000.0f;

  explicit LensFlareEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}
  // Leaves the flare manager.
  ~LensFlareEntity() override;

  // "Enable", "MinDist" (squared) and "FlareDef" (a definition record, else none).
  void Init() override;
  void Start() override;
  // Re-reads "Enable" and "MinDist" when the editor changes one of them.
  void OnParamChanged(const kovo::String& name) override;

  const LensFlareDef* GetDefinition() const { return definition_; }
  void SetFlareEnabled(bool on) { flareEnabled_ = on; }
  bool IsFlareEnabled() const { return flareEnabled_; }
  void SetInView(bool on) { inView_ = on; }
  void SetFlareVisible(bool on) { visible_ = on; }
  bool IsFlareVisible() const { return visible_; }
  // In view and visible.
  bool IsShown() const { return inView_ && visible_; }
  float GetMaxDistanceSquared() const { return maxDistanceSquared_; }
  void SetAttached(bool attached) { attached_ = attached; }
  bool IsAttached() const { return attached_; }
  // The flare's position relative to the camera when its definition follows the camera.
  void SetOffset(const kovo::math::Vec3& offset) { offset_ = offset; }
  const kovo::math::Vec3& GetOffset() const { return offset_; }

 private:
  void ReadLiveParams();

  const LensFlareDef* definition_ = nullptr;
  kovo::math::Vec3 offset_;
  float maxDistanceSquared_ = kDefaultMaxDistanceSquared;
  bool flareEnabled_ = true;
  bool visible_ = false;
  bool inView_ = true;
  bool attached_ = false;
};

class LensFlareMgr {
 public:
  static constexpr uint32_t kTestInterval = 10;
  static constexpr uint32_t kFadeMs = 500;
  // The physics group and mask of the visibility rays.
  static constexpr uint16_t kRayFilter = 1024;
  // Below this an element is too faint to draw.
  static constexpr float kMinIntensity = 1.0f / 256.0f;

  struct Flare {
    LensFlareEntity* entity = nullptr;
    // Eases towards 1 while the flare is drawn; restarts from 0 whenever a test finds it hidden.
    kovo::EasedValue fade{0.0f, 0.0f, 0.0f, static_cast<int32_t>(kFadeMs), 0, false};
  };
  // One element as the last Draw placed it: screen position, scale, colour and render mode.
  struct DrawnElement {
    const LensFlareEntity* flare = nullptr;
    float x = 0.0f, y = 0.0f, scale = 0.0f;
    uint32_t colour = 0;
    int32_t mode = 0;
  };

  // The instance is the current one while it lives.
  LensFlareMgr();
  ~LensFlareMgr();
  LensFlareMgr(const LensFlareMgr&) = delete;
  LensFlareMgr& operator=(const LensFlareMgr&) = delete;
  static LensFlareMgr* GetInstance();

  // Listed once, its fade at 0 and its visible byte cleared.
  void AddFlare(LensFlareEntity* entity);
  void RemoveFlare(LensFlareEntity* entity);
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsEnabled() const { return enabled_; }
  // Draws into painter (not owned; null draws nothing).
  void SetPainter(kovo::video::Painter* painter) { painter_ = painter; }
  kovo::video::Painter* GetPainter() const { return painter_; }

  // Every tenth call: the sort and the visibility test with the level's camera and physics.
  void Update(uint32_t frameMs);
  // While enabled: the shown flares' elements through the painter.
  void Draw();
  // Each listed flare's elements once through the painter, far outside the screen, in their own
  // render modes (whether enabled or not): a software rasteriser builds a draw's code for its
  // blending and its sprite page's texture at the first draw, which a loading pays instead of
  // the frame the sun first comes into view. Returns the elements drawn.
  int WarmUp();

  const std::vector<Flare>& GetFlares() const { return flares_; }
  int32_t GetVisibleCount() const { return visibleCount_; }
  const std::vector<DrawnElement>& GetLastDrawn() const { return drawn_; }

 private:
  std::vector<Flare> flares_;
  std::vector<DrawnElement> drawn_;
  kovo::video::Painter* painter_ = nullptr;
  uint32_t updateCounter_ = 0;
  uint32_t lastFrameMs_ = 0;
  int32_t visibleCount_ = 0;
  bool enabled_ = false;
};
