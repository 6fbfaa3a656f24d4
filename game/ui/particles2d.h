#pragma once

// Particles2D of "QF.Utils": a display container of the player that plays a GPU particle effect.
// The game keeps only each particle's spawn position and birth time in a ring; the technique
// "gpu_as2dparticles.xml" moves, turns, sizes and colours the particles from the birth time and
// the effect's parameters, which the methods store as material parameters. Per frame the clip
// spawns into the ring, retires the oldest and rewrites the live particles' vertex streams.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/manual_object.h"
#include "engine/video/material.h"

#include "libs/flinta/display_object_container.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASClass;
class Player;
}  // namespace flinta

class Particles2D : public flinta::ASDisplayObjectContainer {
 public:
  // A ring holds at most this many particles: four vertices each must fit 16-bit indices.
  static constexpr int kMaxParticles = 16384;
  static constexpr const char* kTechnique = "gpu_as2dparticles.xml";
  static constexpr const char* kTextureSampler = "s_texture";
  // The window's size in pixels, for the technique's pixel sizes (x, y = width, height).
  static constexpr const char* kScreenParameter = "screen_size";

  struct Particle {
    float x = 0.0f;
    float y = 0.0f;
    float birth = 0.0f;
  };
  enum Blend { kBlendAlpha, kBlendAdditive, kBlendBurn };

  explicit Particles2D(flinta::Player* player);
  // The half-speed rule: the game's normal-speed answer (true outside slow motion) and whether the
  // top state is the pause state. Null restores the game's own.
  using SpeedSource = bool (*)();
  static void SetNormalSpeedSource(SpeedSource source);

  void advance(float seconds) override;
  void display() override;

  // The effect's methods, as the script calls them.
  void PlayEffect(const std::string& name, bool loop, int count);
  void StopEffect();
  void SetTexture(const std::string& name, const char* blendMode);
  void SetGravity(float gravity);
  void SetInitColor(int red, int green, int blue);
  void SetEndColor(int red, int green, int blue);
  void SetAlpha(int start, int end);
  void SetLifeTime(float minimum, float maximum);
  void SetSize(float start, float end);
  void SetStartAngle(float minimum, float maximum);
  void SetStartSpeed(float minimum, float maximum);
  void SetTimeToStart(float start, float end);
  void SetAngularSpeed(float minimum, float maximum);
  void SetInitPosition(float xMinimum, float xMaximum, float yMinimum, float yMaximum);
  void SetInitRotation(float minimum, float maximum);
  void SetScalePerSecond(float x, float y);
  bool bounceOnParentBounds = false;
  bool rotateWithSpeedVector = false;

  // The clip's position in screen pixels: its stage position through the movie's scale to the
  // viewport (a stage smaller than the window is drawn scaled up).
  flinta::Point GetScreenPosition() const;
  // One update with the clip at screen pixel (sx, sy) on a screen of width x height.
  void Step(float seconds, float sx, float sy, float width, float height);

  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetOldestLive() const { return oldestLive_; }
  uint32_t GetSpawned() const { return spawned_; }
  uint32_t GetEmitted() const { return emitted_; }
  uint32_t GetPerCycle() const { return perCycle_; }
  float GetClock() const { return clock_; }
  bool IsPlaying() const { return playing_; }
  bool IsLooping() const { return loop_; }
  Blend GetBlend() const { return blend_; }
  const std::vector<Particle>& GetRing() const { return ring_; }
  // A material parameter as last set (four floats; "time_index" uses three).
  const std::array<float, 4>* GetParameter(const std::string& name) const;
  // The vertex streams of the live particles: positions (x, y, birth), then (index, u, v); six
  // indices per particle.
  const std::vector<float>& GetPositions() const { return positions_; }
  const std::vector<float>& GetCorners() const { return corners_; }
  const std::vector<uint16_t>& GetIndices() const { return indices_; }
  // The bounding box's half size: 1000000 while playing, 0 (empty) when stopped.
  float GetBoundsExtent() const { return playing_ ? 1000000.0f : 0.0f; }
  // The material the geometry draws with (technique, texture, pass blend, parameters).
  const kovo::video::Material& GetMaterial() const { return material_; }
  // The engine geometry, made on the first update with a video driver after PlayEffect; null
  // before that.
  const std::shared_ptr<kovo::scene::ManualObject>& GetGeometry() const { return geometry_; }
  // Draws the live particles now (the display's own draw): the Flash batches queued before it
  // go first.
  void Draw();

 private:
  void SetParameter(const char* name, float a, float b, float c, float d);
  void UpdateColors();
  void UpdateAngularLife();
  void UpdateSize();
  void UpdateSpeedAngle();
  void UpdateAccelRotation();
  void RebuildGeometry();
  void WriteLiveParticles();
  // Makes the engine geometry when PlayEffect asked for it and a driver exists, then copies the
  // vertex streams into it; false without geometry.
  bool UploadGeometry();

  std::string texture_;
  std::string effect_;
  bool loop_ = false;
  bool playing_ = false;
  float gravity_ = 0.0f;
  int startColor_[3] = {0, 0, 0};
  int endColor_[3] = {0, 0, 0};
  int startAlpha_ = 255;
  uint8_t endAlpha_ = 0;
  float lifeMin_ = 1.0f, lifeMax_ = 1.0f;
  float sizeStart_ = 10.0f, sizeEnd_ = 20.0f;
  float angleMin_ = 45.0f, angleMax_ = 135.0f;
  float speedMin_ = 10.0f, speedMax_ = 30.0f;
  float timeToStart_ = 0.0f, timeToEnd_ = 0.0f;
  float angularMin_ = 0.0f, angularMax_ = 0.0f;
  float offsetXMin_ = 0.0f, offsetXMax_ = 0.0f;
  float rotationMin_ = 0.0f, rotationMax_ = 0.0f;
  float offsetYMin_ = 0.0f, offsetYMax_ = 0.0f;
  float scaleX_ = 0.0f, scaleY_ = 0.0f;
  uint32_t capacity_ = 1;
  std::vector<Particle> ring_;
  uint32_t oldestLive_ = 0;
  uint32_t spawned_ = 0;
  uint32_t emitted_ = 0;
  uint32_t perCycle_ = 0;
  float accumulator_ = 0.0f;
  float clock_ = 0.0f;
  float windowStart_ = 0.0f, windowEnd_ = 0.0f;
  Blend blend_ = kBlendAlpha;
  std::map<std::string, std::array<float, 4>> parameters_;
  std::vector<float> positions_;
  std::vector<float> corners_;
  std::vector<uint16_t> indices_;
  kovo::video::Material material_;
  std::shared_ptr<kovo::scene::ManualObject> geometry_;
  bool geometryStale_ = true;
};

flinta::smart_ptr<flinta::ASClass> CreateParticles2DClass(flinta::Player* player);
